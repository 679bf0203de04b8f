// PCI configuration scan.
#pragma once

#include "probe/core/state.h"

namespace torvek::probe {

void ScanPci(ProbeState& s);

}  // namespace torvek::probe
