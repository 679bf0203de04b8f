// The identification pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "probe/core/state.h"

namespace torvek::probe {

void IdentifyProcessor(ProbeState& s);

// Extended model: bits 19..16 of the extended signature (extended leaf 0x80000001 EAX).
int ExtendedModel(uint32_t signature);
// Extended family: bits 27..20 of the extended signature, one 8-bit number.
int ExtendedFamily(uint32_t signature);

// Type text of leaf 1 EAX bits 13..12 by vendor kind.
const char* ProcessorTypeText(bool intel, bool amd, uint32_t leaf1Eax);

// The Intel brand string as kept: from its first capital "I" to its end (leading blanks go), or
// empty when none of its 48 bytes is a printable character (32 to 126).
std::optional<std::string> KeptIntelBrand(const std::array<uint8_t, 48>& brand);

}  // namespace torvek::probe
