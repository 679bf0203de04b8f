#include "probe/core/system.h"

namespace torvek::probe {

namespace {
constexpr uint32_t kNtPlatform = 2;
}

bool IsNtFamily(ProbeState& s) {
    const auto version = s.platform->version();
    return version && version->platformId == kNtPlatform;
}

int IsWow64(ProbeState& s) {
    return s.platform->isWow64();
}

int ProcessorCount(ProbeState& s) {
    if (!IsNtFamily(s)) return 1;
    return s.platform->processorCount();
}

}  // namespace torvek::probe
