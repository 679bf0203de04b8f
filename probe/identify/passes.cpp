#include "probe/identify/passes.h"

#include "probe/core/clock.h"
#include "probe/core/cpuid.h"
#include "probe/core/driver.h"
#include "probe/core/system.h"
#include "probe/identify/amd_names.h"
#include "probe/identify/identify.h"
#include "probe/identify/package.h"

namespace torvek::probe {

void InitialisationPass(ProbeState& s) {
    if (IsNtFamily(s)) {
        s.platform->setAffinityMask(1);
        s.platform->sleepMs(10);
    }
    AcquireCpuid(s);
    IdentifyProcessor(s);
}

void RunLoadSequence(ProbeState& s) {
    StartDriverAndBus(s);
    InitialisationPass(s);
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

void RemeasureSpeed(ProbeState& s) {
    MeasureSpeed(s);
    if (s.isAmd && s.step.Family == 15) {
        NameAmdK8(s);
    } else {
        DescribePackageAndBus(s);
    }
}

}  // namespace torvek::probe
