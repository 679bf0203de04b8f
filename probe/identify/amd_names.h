// AMD processor naming: families 4 to 6 by model, family 15 (K8) by its brand identification.
// The rules are pure functions of plain values; the functions taking ProbeState gather those
// values and write the record fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "probe/core/state.h"

namespace torvek::probe {

// Name of an AMD family 4 to 6 processor.
std::string AmdModelName(int family, int model, int stepping, int l2SizeKb, bool mobile);

// The K8 brand identification, decoded.
struct K8Brand {
    int brandId = 0;   // the brand table index, or the group when the 8-bit value was used
    int brandSub = 0;  // the sub-index
    int group = 0;
    int modelNumber = 0;
};
// ext1Ebx: extended leaf 0x80000001 EBX (bits 11..0 used); leaf1Ebx: leaf 1 EBX (bits 7..0 used).
K8Brand DecodeK8Brand(uint32_t ext1Ebx, uint32_t leaf1Ebx);

struct K8NameAndPackage {
    std::string name;
    std::optional<std::string> package;  // empty: Package stays as it was
};
// Name and Package by brand group; extModel is bits 19..16 of the extended signature.
K8NameAndPackage K8Name(const K8Brand& brand, int model, int extModel);

// Family 15 revision code; empty: Revision stays as it was.
std::optional<std::string> K8Revision(int extModel, int model, int stepping);

// ExtFamily and ExtModel of a family 15 processor from its extended signature.
int K8ExtFamily(uint32_t extSignature);
int K8ExtModel(uint32_t extSignature);

// HyperTransport bus text from register 0x88 of PCI 0:24.0; empty when that register is not
// read (not the NT family) or its link frequency code has no factor.
std::string K8BusText(float busClock, std::optional<uint32_t> linkRegister);

// Family 15: Name, Package, BusText, Revision, BrandId, BrandSub, ExtModel and ExtFamily.
// A processor beyond the tables keeps the decoded BrandId, BrandSub and extended values and is
// named by its own brand string.
void NameAmdK8(ProbeState& s);

}  // namespace torvek::probe
