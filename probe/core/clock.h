// Clock measurement: register snapshot, multiplier decoding, core clock, performance rating.
#pragma once

#include "probe/core/state.h"

namespace torvek::probe {

void SnapshotClockMsrs(ProbeState& s);
void DecodeMultiplier(ProbeState& s);
void MeasureClock(ProbeState& s);
float ComputePrRating(const ProbeState& s);

}  // namespace torvek::probe
