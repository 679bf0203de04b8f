// Processors newer than the naming tables. The tables end with the K8 and Pentium M / Pentium 4
// generations; every AMD processor since then reports base family 15 with an extended family,
// and Intel family 6 processors since the Core i generation report an extended model. Their
// base family and model would fall onto rows meant for much older parts, so they are named by
// their own brand string and get no table-derived package, revision, process or multiplier.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "probe/core/cpuid.h"
#include "probe/core/state.h"

namespace torvek::probe {

// The processor's own brand string with the blanks around it removed; "Unknown" when it has none.
std::string OwnBrandName(const std::array<uint8_t, 48>& brand);

// Name from the own brand string, Package "Unknown", Revision and Process "N/A", BusText "MHz".
void NameBeyondTables(ProbeState& s);

}  // namespace torvek::probe
