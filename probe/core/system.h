// Processor count, affinity and system type.
#pragma once

#include "probe/core/state.h"

namespace torvek::probe {

bool IsNtFamily(ProbeState& s);
int IsWow64(ProbeState& s);
int ProcessorCount(ProbeState& s);
// Moves to processor n and re-identifies it (NT family only).
void SelectProcessor(ProbeState& s, int n);

}  // namespace torvek::probe
