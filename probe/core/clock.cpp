// Clock measurement: the snapshot of the clock registers, the multiplier decoding, the core clock
// against the performance counter, and the AMD performance rating.
#include "probe/core/clock.h"

#include <array>
#include <cstddef>
#include <span>

#include "platform/registers.h"
#include "probe/core/cpuid.h"
#include "probe/core/driver.h"
#include "probe/core/match.h"

namespace torvek::probe {

namespace {

// --- multiplier tables ---

constexpr std::array<float, 16> kIntelP4Ratios = {16, 17, 18, 19, 20, 21, 22, 23,
                                                  24, 25, 26, 27, 12, 13, 14, 15};
constexpr std::array<float, 32> kIntelP6Ratios = {
    5, 3,  4,  2, 5.5, 3.5,  4.5, 2.5, 3.5, 7, 8, 6,  2, 7.5, 1.5, 6.5,
    9, 11, 12, 2, 9.5, 11.5, 8.5, 2.5, 3.5, 7, 8, 10, 2, 7.5, 1.5, 10.5};
constexpr std::array<float, 32> kIntelP6BRatios = {
    12, 3.5, 3.5, 4,   5.5, 3.5, 11.5, 3.5, 16,  7,   8,  6,  4,  7.5, 3.5, 6.5,
    9,  11,  12,  3.5, 9.5, 3.5, 8.5,  3.5, 3.5, 3.5, 13, 10, 14, 3.5, 15,  10.5};
constexpr std::array<float, 16> kAmdK6Ratios = {4.5, 5, 4, 5.5, 2.5, 3, 6, 3.5,
                                                4.5, 5, 4, 5.5, 2,   3, 6, 3.5};
constexpr std::array<float, 32> kAmdK7Ratios = {
    11, 11.5, 12, 12.5, 5,  5.5,  6,  6.5, 7,  7.5, 8,  8.5,  9,  9.5, 10, 10.5,
    25, 19,   26, 20,   13, 13.5, 14, 21,  15, 22,  16, 16.5, 17, 18,  23, 24};
constexpr std::array<float, 32> kAmdK7FidRatios = [] {
    auto t = kAmdK7Ratios;
    t[16] = 3;
    t[18] = 4;
    return t;
}();

// A table entry, or 0 (no multiplier) for an index outside the table.
float entry(std::span<const float> table, uint32_t index) {
    return index < table.size() ? table[index] : 0.0f;
}

bool hasFidControl(const ProbeState& s) {
    return (s.raw.ext7Edx & 0x2) != 0;
}

// --- rule tables ---

enum class Vendor { Intel, Amd };

bool IsVendor(const ProbeState& s, Vendor vendor) {
    return vendor == Vendor::Intel ? s.isIntel : s.isAmd;
}

// --- snapshot ---

void readConfig(ProbeState& s, uint32_t index) {
    ReadMsr(s, index, &s.clock.config.low, &s.clock.config.high);
}
void readStatus(ProbeState& s, uint32_t index) {
    const bool ok = ReadMsr(s, index, &s.clock.status.low, &s.clock.status.high);
    if (index == platform::kMsrPlatformId && ok && !s.driver.lastReadFailed) {
        s.clock.msr17ReadThisPass = true;
    }
}
// The low half of the manufacturing-identification register. A failed read keeps the value that
// was there.
void readManufacturingId(ProbeState& s) {
    uint32_t low = static_cast<uint32_t>(s.clock.manufacturingId);
    uint32_t high = 0;
    ReadMsr(s, platform::kMsrManufacturingId, &low, &high);
    s.clock.manufacturingId = static_cast<int32_t>(low);
}

void snapIntel6(ProbeState& s) {
    readConfig(s, platform::kMsrBiosSignature);
    readConfig(s, platform::kMsrPowerOnConfig);
    if (s.step.Model == 9 || s.step.Model == 13) readStatus(s, platform::kMsrPlatformId);
}
void snapIntel15(ProbeState& s) {
    readConfig(s, platform::kMsrPowerOnConfig);
    readStatus(s, platform::kMsrP4Frequency);
}
void snapAmd15(ProbeState& s) {
    readConfig(s, platform::kMsrHardwareConfig);
    if (hasFidControl(s)) readStatus(s, platform::kMsrFidVidStatus);
    readManufacturingId(s);
}
void snapAmd5(ProbeState& s) {
    readConfig(s, platform::kMsrK6PowerControl);
}
void snapAmd6(ProbeState& s) {
    readConfig(s, platform::kMsrHardwareConfig);
    if (s.step.Model <= 2) {
        readStatus(s, platform::kMsrK7ClockControl);
    } else if (hasFidControl(s)) {
        readStatus(s, platform::kMsrFidVidStatus);
    }
    if (s.step.Model >= 6) readManufacturingId(s);
}

struct SnapshotRule {
    Vendor vendor;
    Match family, model;
    void (*take)(ProbeState&);
};

// The first row that applies runs.
// clang-format off
constexpr SnapshotRule kSnapshotRules[] = {
    // vendor       family    model    registers read
    {Vendor::Intel, Is({6}),  Any(),   snapIntel6},
    {Vendor::Intel, Is({15}), Any(),   snapIntel15},
    {Vendor::Amd,   Is({15}), Any(),   snapAmd15},
    {Vendor::Amd,   Is({5}),  From(8), snapAmd5},
    {Vendor::Amd,   Is({6}),  Any(),   snapAmd6},
};
// clang-format on

// --- decoding ---
// Each decoding reads the snapshot's registers and sets the multipliers.

void decodeP4Early(const ClockSnapshot& c, SpeedRecord& speed) {
    speed.Multiplier = entry(kIntelP4Ratios, Bits(c.config.low, 11, 8));
}
void decodeP4Late(const ClockSnapshot& c, SpeedRecord& speed) {
    const uint32_t a = Bits(c.status.low, 15, 8);
    const uint32_t b = Bits(c.status.low, 7, 0);
    if (a > 0 && b > 0) {
        speed.MaxMultiplier = static_cast<float>(b);
        speed.MinMultiplier = static_cast<float>(b) - static_cast<float>(a);
    }
    speed.Multiplier = static_cast<float>(Bits(c.status.low, 31, 24));
}
void decodeP6(const ClockSnapshot& c, SpeedRecord& speed) {
    speed.Multiplier = entry(kIntelP6Ratios, Bits(c.config.low, 25, 22));
}
void decodeP6Bit27(const ClockSnapshot& c, SpeedRecord& speed) {
    uint32_t index = Bits(c.config.low, 25, 22);
    if (Bits(c.config.low, 27, 27) == 1) index += 16;
    speed.Multiplier = entry(kIntelP6Ratios, index);
}
void decodeP6Direct(const ClockSnapshot& c, SpeedRecord& speed) {
    speed.Multiplier = static_cast<float>(Bits(c.config.low, 26, 22));
}
void decodeP6Model11(const ClockSnapshot& c, SpeedRecord& speed) {
    uint32_t index = Bits(c.config.low, 25, 22);
    if (Bits(c.config.low, 27, 27) == 1) index += 16;
    speed.Multiplier = entry(kIntelP6BRatios, index);
}
// Family 5 model 13 reads the upper half of the K6 table; its codes 8-15 fall beyond the table
// and give no multiplier (0).
void decodeK6Model13(const ClockSnapshot& c, SpeedRecord& speed) {
    speed.Multiplier = entry(kAmdK6Ratios, Bits(c.config.low, 3, 0) + 8);
}
void decodeK6(const ClockSnapshot& c, SpeedRecord& speed) {
    speed.Multiplier = entry(kAmdK6Ratios, Bits(c.config.low, 3, 0));
}
void decodeK7(const ClockSnapshot& c, SpeedRecord& speed) {
    uint32_t index = Bits(c.config.low, 27, 24);
    if (Bits(c.config.low, 19, 19) == 1) index += 16;
    speed.Multiplier = entry(kAmdK7Ratios, index);
}
void decodeK7Fid(const ClockSnapshot& c, SpeedRecord& speed) {
    speed.Multiplier = entry(kAmdK7FidRatios, Bits(c.status.low, 4, 0));
    speed.MinMultiplier = 3;
    speed.MaxMultiplier = entry(kAmdK7FidRatios, Bits(c.status.low, 20, 16));
}
float k8Ratio(uint32_t fid) {
    return static_cast<float>(fid) / 2.0f + 4.0f;
}
void decodeK8(const ClockSnapshot& c, SpeedRecord& speed) {
    speed.Multiplier = k8Ratio(Bits(c.config.low, 29, 24));
}
void decodeK8Fid(const ClockSnapshot& c, SpeedRecord& speed) {
    speed.Multiplier = k8Ratio(Bits(c.status.low, 5, 0));
    speed.MinMultiplier = 4;
    speed.MaxMultiplier = k8Ratio(Bits(c.status.low, 21, 16));
}

struct DecodeRule {
    Vendor vendor;
    Match family, model, stepping;
    Match fidControl;                                    // 1 with frequency-ID control, 0 without
    void (*decode)(const ClockSnapshot&, SpeedRecord&);  // null: no change
};

// The first row that applies decides; no row: no change.
// clang-format off
constexpr DecodeRule kDecodeRules[] = {
    // vendor       family    model                    stepping  FID control  decoding
    {Vendor::Intel, Is({15}), Is({0, 1}),              Any(),    Any(),       decodeP4Early},
    {Vendor::Intel, Is({15}), Is({2, 3, 4}),           Any(),    Any(),       decodeP4Late},
    {Vendor::Intel, Is({6}),  Is({1, 3, 4, 5, 6, 7}),  Any(),    Any(),       decodeP6},
    {Vendor::Intel, Is({6}),  Is({8}),                 From(3),  Any(),       decodeP6Bit27},
    {Vendor::Intel, Is({6}),  Is({8}),                 Any(),    Any(),       decodeP6},
    {Vendor::Intel, Is({6}),  Is({9, 13}),             Any(),    Any(),       decodeP6Direct},
    {Vendor::Intel, Is({6}),  Is({11}),                Any(),    Any(),       decodeP6Model11},
    {Vendor::Amd,   Is({5}),  Is({13}),                Any(),    Any(),       decodeK6Model13},
    {Vendor::Amd,   Is({5}),  Any(),                   Any(),    Any(),       decodeK6},
    {Vendor::Amd,   Is({6}),  Any(),                   Any(),    Is({0}),     decodeK7},
    {Vendor::Amd,   Is({6}),  Any(),                   Any(),    Is({1}),     decodeK7Fid},
    {Vendor::Amd,   Is({15}), Any(),                   Any(),    Is({0}),     decodeK8},
    {Vendor::Amd,   Is({15}), Any(),                   Any(),    Is({1}),     decodeK8Fid},
    // Intel family 6 models 0, 2, 10, 12 and 14 up, other Intel families: no change.
    {Vendor::Intel, Any(),    Any(),                   Any(),    Any(),       nullptr},
    {Vendor::Amd,   Any(),    Any(),                   Any(),    Any(),       nullptr},
};
// clang-format on

// The measuring window: the tick count must move on by more than this many milliseconds.
constexpr uint32_t kWindowMs = 100;

}  // namespace

void SnapshotClockMsrs(ProbeState& s) {
    s.clock.msr17ReadThisPass = false;
    const int family = s.step.Family;
    if (s.isIntel && ((family == 6 && s.step.Model >= 5) || family > 6)) {
        const bool ok =
            ReadMsr(s, platform::kMsrPlatformId, &s.clock.config.low, &s.clock.config.high);
        if (ok && !s.driver.lastReadFailed) s.clock.msr17ReadThisPass = true;
        // A failed read leaves the register as it was; the identifier comes from those bits all
        // the same.
        s.clock.platformBit49 = static_cast<int>(Bits(s.clock.config.high, 17, 17));
        s.clock.platformIdBits = static_cast<int>(Bits(s.clock.config.high, 20, 18));
        s.cpu.PlatformId = static_cast<int16_t>(s.clock.platformIdBits);
    }
    const SnapshotRule* rule = FirstRow(kSnapshotRules, [&s](const SnapshotRule& r) {
        return IsVendor(s, r.vendor) && r.family(s.step.Family) && r.model(s.step.Model);
    });
    if (rule != nullptr) rule->take(s);
}

void DecodeMultiplier(ProbeState& s) {
    // After a failed read (the snapshot's last, or whichever read came last) there is no value to
    // decode. The register layouts of processors newer than the tables are unknown: nothing either.
    if (s.driver.lastReadFailed || IsBeyondTables(s)) {
        s.speed.Multiplier = 0;
        return;
    }
    const DecodeRule* rule = FirstRow(kDecodeRules, [&s](const DecodeRule& r) {
        return IsVendor(s, r.vendor) && r.family(s.step.Family) && r.model(s.step.Model) &&
               r.stepping(s.step.Stepping) && r.fidControl(hasFidControl(s) ? 1 : 0);
    });
    if (rule != nullptr && rule->decode != nullptr) rule->decode(s.clock, s.speed);
}

void MeasureClock(ProbeState& s) {
    if (s.step.Family == 4) {
        s.speed.CoreClock = 0;
        s.speed.Multiplier = 0;
        s.speed.BusClock = 0;
        return;
    }
    platform::Platform& p = *s.platform;
    p.raisePriority();
    const int64_t frequency = p.performanceFrequency();
    const float k = static_cast<float>(frequency) / 1000000.0f;
    const int64_t c0 = p.performanceCounter();
    const uint32_t t0 = static_cast<uint32_t>(p.readTsc());
    const uint32_t start = p.tickCountMs();
    // Guard against a tick count that never moves: give up after ten windows on the
    // performance counter.
    const int64_t limit = frequency > 0 ? frequency : 0;
    while (p.tickCountMs() - start <= kWindowMs) {
        if (limit > 0 && p.performanceCounter() - c0 > limit) break;
    }
    const int64_t c1 = p.performanceCounter();
    const uint32_t t1 = static_cast<uint32_t>(p.readTsc());
    const int32_t counts = static_cast<int32_t>(static_cast<uint32_t>(c1 - c0));
    // Without a working performance counter there is no clock to report.
    if (frequency > 0 && counts > 0) {
        s.speed.CoreClock = static_cast<float>(t1 - t0) * k / static_cast<float>(counts);
    } else {
        s.speed.CoreClock = 0;
    }
    s.speed.BusClock = s.speed.Multiplier > 0 ? s.speed.CoreClock / s.speed.Multiplier : 0.0f;
    p.restorePriority();
    s.speed.PrRating = ComputePrRating(s);
}

bool HasClockRegisters(const ProbeState& s) {
    return (s.isAmd && s.step.Family >= 5) || (s.isIntel && s.step.Family >= 6);
}

void MeasureSpeed(ProbeState& s) {
    if (HasClockRegisters(s)) SnapshotClockMsrs(s);
    DecodeMultiplier(s);
    MeasureClock(s);
}

float ComputePrRating(const ProbeState& s) {
    float rating = 0;
    if (!s.isAmd || s.step.Family != 6) return rating;
    const float clock = s.speed.CoreClock;
    const int l2 = s.cache.l2SizeKb;
    if (s.step.Model > 5 && l2 > 64 && l2 < 512) {
        if (clock < 2000) rating = (clock - 1333.0f) / 0.668f + 1500.0f;
        if (clock > 1999) rating = (clock - 2000.0f) / 0.668f + 2400.0f;
    } else if (s.step.Model == 10) {
        rating = (clock - 1833.0f) / 0.833f + 2500.0f;
    }
    return rating;
}

}  // namespace torvek::probe
