// Placeholder until this subject is built.
#include "probe/identify/package.h"

namespace torvek::probe {

void DescribePackageAndBus(ProbeState&, int, int, int, int, int, TextBuffer<23>&, int) {}
std::string RevisionLookup(const ProbeState&, int, int, int) { return "N/A"; }
std::string ProcessLookup(const ProbeState&, int, int, int) { return "N/A"; }

}  // namespace torvek::probe
