// Package, bus, revision and process.
#pragma once

#include <string>

#include "probe/core/state.h"

namespace torvek::probe {

// "%1.2Lf%s": the bus clock times the factor with two decimals, then the suffix.
std::string FormatBusText(long double busClock, int factor, const char* suffix);

// Sets package and the bus text; the values are the processor's (the text report passes those of
// each processor it describes).
void DescribePackageAndBus(ProbeState& s, int family, int model, int stepping, int brandIndex,
                           TextBuffer<23>& package, int platformId);
// The same with the library's own values: Package of CpuRecord.
void DescribePackageAndBus(ProbeState& s);
std::string RevisionLookup(const ProbeState& s, int family, int model, int stepping);
std::string ProcessLookup(const ProbeState& s, int family, int model, int stepping);

}  // namespace torvek::probe
