// Intel processor naming.
#pragma once

#include "probe/core/state.h"

namespace torvek::probe {

// Sets Name by the Intel name rules (by model when BrandId is 0, else by brand).
void NameIntel(ProbeState& s);
// Rewrites BrandString for family 6 and family 15.
void NameIntelP6(ProbeState& s);

}  // namespace torvek::probe
