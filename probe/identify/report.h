// The text report "Output.txt".
#pragma once

#include <cstdint>

#include "probe/core/state.h"

namespace torvek::probe {

void WriteTextReport(ProbeState& s, int32_t argument);

}  // namespace torvek::probe
