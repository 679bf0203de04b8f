// AMD processor naming.
#pragma once

#include <string>

#include "probe/core/state.h"

namespace torvek::probe {

// Name of an AMD family 4 to 6 processor.
std::string AmdModelName(int family, int model, int stepping, int l2SizeKb, bool mobile);
// Family 15: Name, Package, BusText, Revision, BrandId, BrandSub, ExtModel and ExtFamily.
void NameAmdK8(ProbeState& s, int l2SizeKb);

}  // namespace torvek::probe
