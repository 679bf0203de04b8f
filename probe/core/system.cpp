#include "probe/core/system.h"

#include <algorithm>

#include "probe/core/cpuid.h"
#include "probe/identify/identify.h"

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

void SelectProcessor(ProbeState& s, int n) {
    if (!IsNtFamily(s)) return;
    // The mask is 32 bits wide: an index outside 0-31 gives a mask the system refuses.
    const uint64_t mask = n >= 0 && n < 32 ? uint64_t{1} << n : 0;
    s.platform->setAffinityMask(mask);
    s.platform->sleepMs(250);
    AcquireCpuid(s);
    IdentifyProcessor(s);
}

}  // namespace torvek::probe
