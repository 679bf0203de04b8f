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

}  // namespace torvek::probe
