// Processor count, affinity and system type.
#pragma once

#include <ostream>

#include "probe/core/state.h"

namespace torvek::probe {

bool IsNtFamily(ProbeState& s);
int IsWow64(ProbeState& s);
int ProcessorCount(ProbeState& s);
// At load: tells on `out`, in one line, how many processors of an emulated machine the count
// leaves out (a machine read from a file may have more than a mask reaches).
void TellProcessorsLeftOut(ProbeState& s, std::ostream& out);

}  // namespace torvek::probe
