// Placeholder until this subject is built.
#include "probe/identify/amd_names.h"

namespace torvek::probe {

std::string AmdModelName(int, int, int, int, bool) { return {}; }
void NameAmdK8(ProbeState&, int) {}

}  // namespace torvek::probe
