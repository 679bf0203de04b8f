// Placeholder until this subject is built.
#include "probe/core/cache.h"

namespace torvek::probe {

void DecodeCacheDescriptors(ProbeState&, const char*, const std::array<uint8_t, 16>&, const std::array<uint8_t, 12>&, int) {}
void DecodeIntelCaches(ProbeState&, int) {}
void BuildL2Ratio(ProbeState&) {}
const char* L3CacheText(const ProbeState& s) { return s.cache.l3Decoded ? s.cache.l3Text.c_str() : nullptr; }

}  // namespace torvek::probe
