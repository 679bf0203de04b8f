// Placeholder until this subject is built.
#include "probe/core/pci.h"

namespace torvek::probe {

void ScanPci(ProbeState&) {}

}  // namespace torvek::probe
