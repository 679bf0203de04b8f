// Cache and TLB decoding.
#pragma once

#include <array>
#include <cstdint>

#include "probe/core/state.h"

namespace torvek::probe {

// ext5: extended leaf 0x80000005 as 16 bytes (EAX, EBX, ECX, EDX, each least significant byte
// first); ext6: extended leaf 0x80000006 EAX, EBX, ECX as 12 bytes.
void DecodeCacheDescriptors(ProbeState& s, const char* vendor, const std::array<uint8_t, 16>& ext5,
                            const std::array<uint8_t, 12>& ext6, int family);
void DecodeIntelCaches(ProbeState& s, int family);
void BuildL2Ratio(ProbeState& s);
// The level-3 text, or null when no Intel decode has run.
const char* L3CacheText(const ProbeState& s);

}  // namespace torvek::probe
