#include "probe/core/system.h"

#include <algorithm>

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
    // The count names processors a selection can reach: those of the affinity mask. The rest of
    // a larger machine is left out.
    return std::min(s.platform->processorCount(), platform::kMaskProcessors);
}

void TellProcessorsLeftOut(ProbeState& s, std::ostream& out) {
    const int all = s.platform->processorCount();
    if (!s.platform->isEmulated() || all <= platform::kMaskProcessors) return;
    out << "torvek: the machine has " << all << " logical processors; the processor count and "
        << "selection reach the first " << platform::kMaskProcessors << ", "
        << all - platform::kMaskProcessors << " are left out\n";
}

}  // namespace torvek::probe
