// Placeholder until this subject is built.
#include "probe/identify/intel_names.h"

namespace torvek::probe {

void NameIntel(ProbeState&) {}
void NameIntelP6(ProbeState&) {}

}  // namespace torvek::probe
