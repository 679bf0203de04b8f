// Cache and TLB decoding.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "probe/core/state.h"

namespace torvek::probe {

// ext5: extended leaf 0x80000005 as 16 bytes (EAX, EBX, ECX, EDX, each least significant byte
// first); ext6: extended leaf 0x80000006 EAX, EBX, ECX as 12 bytes.
void DecodeCacheDescriptors(ProbeState& s, const char* vendor, const std::array<uint8_t, 16>& ext5,
                            const std::array<uint8_t, 12>& ext6, int family);
void DecodeIntelCaches(ProbeState& s, int family);

// The size texts of a processor's caches as the Intel decode gives them for this family and model
// (leaf 2 read on the processor the process runs on), worked out on copies: the library's records
// and decode state stay as they are.
struct IntelCacheSizes {
    std::string l1Data, l1Code, l2, l3;  // l3: empty when there is no level 3
    int l2SizeKb = 0;
    int l3SizeKb = 0;
};
IntelCacheSizes DecodeIntelCachesOf(const ProbeState& s, int family, int model);
void BuildL2Ratio(ProbeState& s);
// The level-3 text, or null when no Intel decode has run.
const char* L3CacheText(const ProbeState& s);

}  // namespace torvek::probe
