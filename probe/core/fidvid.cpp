// AMD FID/VID control: reading the FID/VID status and starting multiplier and voltage changes
// through the FIDVID_CTL register.
#include "probe/core/fidvid.h"

#include <cmath>

#include "platform/registers.h"
#include "probe/core/clock.h"
#include "probe/core/driver.h"
#include "probe/core/match.h"

namespace torvek::probe {

namespace {

using platform::kMsrFidVidControl;
using platform::kMsrFidVidStatus;
using platform::kMsrHardwareConfig;

constexpr uint32_t kPendingBit = 1u << 31;
constexpr uint32_t kStartChange = 1u << 16;     // family 6: the FID change
constexpr uint32_t kStartVidChange = 1u << 17;  // family 6 only
constexpr uint32_t kFidField = 0x3F;
constexpr uint32_t kVidField = 0x1F00;
constexpr uint32_t kVidCodeMask = 0x1F;

// The wait for the end of a change gives up after this many status reads or this much time,
// whichever comes first; a processor may keep the pending bit while it changes, and a register
// that cannot be read must not hold the caller for ever.
constexpr int kMaxPendingReads = 1000;
constexpr int64_t kMaxPendingMicroseconds = 100'000;

bool Controls(const ProbeState& s) {
    return s.isAmd && s.step.Family >= 6;
}

void UseKeptDevice(ProbeState& s) {
    s.driver.current = s.driver.kept.get();
}

// The stop-grant time-out count: BusClock times the factor, truncated; a clock that does not
// give a count in 32 bits (not measured, out of range) gives 0.
uint32_t StopGrantCount(const ProbeState& s, double factor) {
    const double count = std::trunc(static_cast<double>(s.speed.BusClock) * factor);
    if (!(count >= 0) || count > 4294967295.0) return 0;
    return static_cast<uint32_t>(count);
}

// Reads the status into (low, high) for as long as it reports a change pending, within the bound.
void WaitWhilePending(ProbeState& s, uint32_t& low, uint32_t& high) {
    platform::Platform& p = *s.platform;
    const int64_t frequency = p.performanceFrequency();
    const int64_t start = p.performanceCounter();
    for (int reads = 0; reads < kMaxPendingReads; ++reads) {
        ReadMsr(s, kMsrFidVidStatus, &low, &high);
        if ((low & kPendingBit) == 0) return;
        if (frequency > 0) {
            const int64_t elapsed = p.performanceCounter() - start;
            if (elapsed / frequency * 1'000'000 + elapsed % frequency * 1'000'000 / frequency >=
                kMaxPendingMicroseconds)
                return;
        }
    }
}

// The first steps of both changes: a current BusClock, then the control register into W.
void PrepareChange(ProbeState& s, uint32_t& low, uint32_t& high) {
    DecodeMultiplier(s);
    MeasureClock(s);
    UseKeptDevice(s);
    ReadMsr(s, kMsrFidVidControl, &low, &high);
}

}  // namespace

void RefreshFidVid(ProbeState& s) {
    if (!Controls(s)) return;
    UseKeptDevice(s);
    ReadMsr(s, kMsrFidVidStatus, &s.clock.status.low, &s.clock.status.high);
    const uint32_t low = s.clock.status.low;
    const uint32_t high = s.clock.status.high;
    FidVidRecord& r = s.fidVid;
    if (s.step.Family == 6) {
        r.CurrentFid = static_cast<int32_t>(Bits(low, 4, 0));
        r.MaxFid = static_cast<int32_t>(Bits(low, 20, 16));
        r.StartFid = static_cast<int32_t>(Bits(low, 12, 8));
    } else if (s.step.Family == 15) {
        ReadMsr(s, kMsrHardwareConfig, &s.clock.config.low, &s.clock.config.high);
        r.CurrentFid = static_cast<int32_t>(Bits(low, 5, 0));
        r.MaxFid = static_cast<int32_t>(Bits(low, 21, 16));
        r.StartFid = static_cast<int32_t>(Bits(low, 13, 8));
    } else {
        return;
    }
    r.CurrentVid = static_cast<int32_t>(Bits(high, 4, 0));
    r.MaxVid = static_cast<int32_t>(Bits(high, 20, 16));
    r.StartVid = static_cast<int32_t>(Bits(high, 12, 8));
}

void ChangeFid(ProbeState& s, int32_t code) {
    if (!Controls(s)) return;
    uint32_t low = 0, high = 0;
    PrepareChange(s, low, high);
    high = StopGrantCount(s, 100);
    low |= kStartChange;
    low &= ~kFidField;
    low |= static_cast<uint32_t>(code) & kFidField;
    WriteMsr(s, kMsrFidVidControl, &low, &high);
    WaitWhilePending(s, low, high);
}

void ChangeVid(ProbeState& s, int32_t code) {
    if (!Controls(s)) return;
    uint32_t low = 0, high = 0;
    PrepareChange(s, low, high);
    // Only codes 0 to 31 exist; a larger code must not reach the start bits above the field.
    const uint32_t vid = (static_cast<uint32_t>(code) & kVidCodeMask) << 8;
    if (s.step.Family == 6) {
        high = StopGrantCount(s, 100);
        low &= ~(kStartChange | kStartVidChange);
        low |= kStartVidChange;
        low &= ~kVidField;
        low |= vid;
        WriteMsr(s, kMsrFidVidControl, &low, &high);
    } else if (s.step.Family == 15) {
        high = StopGrantCount(s, 20);
        low |= kStartChange;
        low &= ~kVidField;
        low |= vid;
        WriteMsr(s, kMsrFidVidControl, &low, &high);
        WaitWhilePending(s, low, high);
    }
}

}  // namespace torvek::probe
