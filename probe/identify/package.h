// Package, bus, revision and process.
#pragma once

#include <string>

#include "probe/core/state.h"

namespace torvek::probe {

// "%1.2Lf%s": the bus clock times the factor with two decimals, then the suffix.
std::string FormatBusText(long double busClock, int factor, const char* suffix);

void DescribePackageAndBus(ProbeState& s, int family, int model, int stepping, int brandIndex,
                           int l2SizeKb, TextBuffer<23>& package, int platformId);
std::string RevisionLookup(const ProbeState& s, int family, int model, int stepping);
std::string ProcessLookup(const ProbeState& s, int family, int model, int stepping);

}  // namespace torvek::probe
