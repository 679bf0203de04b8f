// Clock measurement: register snapshot, multiplier decoding, core clock, performance rating.
#pragma once

#include "probe/core/state.h"

namespace torvek::probe {

void SnapshotClockMsrs(ProbeState& s);
void DecodeMultiplier(ProbeState& s);
void MeasureClock(ProbeState& s);
float ComputePrRating(const ProbeState& s);

// AMD family 5 and above, Intel family 6 and above: processors whose clock registers are read.
bool HasClockRegisters(const ProbeState& s);
// A measurement: the clock-register snapshot (on processors that have them), the multiplier and
// the core clock. Loading, SetCPU and a re-measuring RetSpeed run it.
void MeasureSpeed(ProbeState& s);

}  // namespace torvek::probe
