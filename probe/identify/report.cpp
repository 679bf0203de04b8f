// Placeholder until this subject is built.
#include "probe/identify/report.h"

namespace torvek::probe {

void WriteTextReport(ProbeState&, int32_t) {}

}  // namespace torvek::probe
