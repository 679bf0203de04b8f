// CPUID acquisition, vendor and feature flags.
#pragma once

#include "probe/core/state.h"

namespace torvek::probe {

bool CpuidSupported(ProbeState& s);
// Reads CPUID into the raw state; 1 when it read, 0 when CPUID is missing.
int ReadRawCpuid(ProbeState& s);
void ClassifyVendor(ProbeState& s);
void DecodeFeatureFlags(ProbeState& s);
// ReadRawCpuid, ClassifyVendor, DecodeFeatureFlags, then the cache decoding.
void AcquireCpuid(ProbeState& s);

// Processors newer than the naming tables. The tables end with the K8 and Pentium M / Pentium 4
// generations; every AMD processor since then reports base family 15 with an extended family,
// and Intel family 6 processors since the Core i generation an extended model. Beyond the
// tables: AMD with family 15 and leaf 1 EAX bits 27..20 above 0, or Intel with family 6 and leaf 1
// EAX bits 19..16 above 0 (read from leaf 1: Intel leaves 0x80000001 EAX at 0).
bool IsBeyondTables(bool isIntel, bool isAmd, int family, uint32_t leaf1Eax);
bool IsBeyondTables(const ProbeState& s);

}  // namespace torvek::probe
