// Processors newer than the naming tables. The tables end with the K8 and Pentium M / Pentium 4
// generations; every AMD processor since then reports base family 15 with an extended family,
// and Intel family 6 processors since the Core i generation report an extended model. Their
// base family and model would fall onto rows meant for much older parts, so they are named by
// their own brand string and get no table-derived package, revision, process or multiplier.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "probe/core/state.h"

namespace torvek::probe {

// Beyond the tables: AMD with family 15 and leaf 1 EAX bits 27..20 above 0, or Intel with family
// 6 and leaf 1 EAX bits 19..16 above 0. Read from leaf 1: Intel leaves 0x80000001 EAX at 0.
bool IsBeyondTables(bool isIntel, bool isAmd, int family, uint32_t leaf1Eax);
bool IsBeyondTables(const ProbeState& s);

// The processor's own brand string with the blanks around it removed; "Unknown" when it has none.
std::string OwnBrandName(const std::array<uint8_t, 48>& brand);

// Name from the own brand string, Package "Unknown", Revision and Process "N/A", BusText "MHz".
void NameBeyondTables(ProbeState& s);

}  // namespace torvek::probe
