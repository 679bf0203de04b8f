// Placeholder until this subject is built.
#include "probe/core/clock.h"

namespace torvek::probe {

void SnapshotClockMsrs(ProbeState&) {}
void DecodeMultiplier(ProbeState&) {}
void MeasureClock(ProbeState&) {}
float ComputePrRating(const ProbeState&) { return 0; }

}  // namespace torvek::probe
