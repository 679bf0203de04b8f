// Processor count, affinity and system type.
#pragma once

#include "probe/core/state.h"

namespace torvek::probe {

bool IsNtFamily(ProbeState& s);
int IsWow64(ProbeState& s);
int ProcessorCount(ProbeState& s);

}  // namespace torvek::probe
