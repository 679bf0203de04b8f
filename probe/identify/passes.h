// The library's sequences over its probe state: what loading runs, what choosing another
// processor runs, and the re-measure of RetSpeed.
#pragma once

#include "probe/core/state.h"

namespace torvek::probe {

// Pin to processor 0 (NT family), acquire CPUID and identify the processor.
void InitialisationPass(ProbeState& s);
// The whole load: driver and PCI scan, then the initialisation pass.
void RunLoadSequence(ProbeState& s);
// SetCPU: move to processor n and identify it (NT family only).
void SelectProcessor(ProbeState& s, int n);
// RetSpeed with a request: measure again, then renew the texts that follow from the clock.
void RemeasureSpeed(ProbeState& s);

}  // namespace torvek::probe
