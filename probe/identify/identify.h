// The identification pass.
#pragma once

#include "probe/core/state.h"

namespace torvek::probe {

void IdentifyProcessor(ProbeState& s);

}  // namespace torvek::probe
