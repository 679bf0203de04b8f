// Clock measurement: the snapshot of the clock registers, the multiplier decoding, the core clock
// against the performance counter, and the AMD performance rating.
#include "probe/core/clock.h"

#include "probe/identify/modern.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

#include "probe/core/driver.h"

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

uint32_t bits(uint32_t v, int hi, int lo) {
    return (v >> lo) & ((hi - lo == 31) ? 0xFFFFFFFFu : ((1u << (hi - lo + 1)) - 1));
}

// A table entry, or 0 (no multiplier) for an index outside the table.
float entry(std::span<const float> table, uint32_t index) {
    return index < table.size() ? table[index] : 0.0f;
}

bool hasFidControl(const ProbeState& s) {
    return (s.raw.ext7Edx & 0x2) != 0;
}

// --- rule tables ---

enum class Vendor { Intel, Amd };

// Which models a row covers: a bit per model 0-31, or every model.
constexpr uint32_t kAnyModel = 0xFFFFFFFFu;
constexpr uint32_t models(std::initializer_list<int> list) {
    uint32_t mask = 0;
    for (int m : list) mask |= 1u << m;
    return mask;
}
constexpr uint32_t modelsFrom(int first) {
    return ~((1u << first) - 1);
}

struct Match {
    Vendor vendor;
    int familyMin, familyMax;
    uint32_t modelMask;
    bool matches(const ProbeState& s) const {
        const bool vendorOk = vendor == Vendor::Intel ? s.isIntel : s.isAmd;
        const int family = s.step.Family;
        const int model = s.step.Model;
        if (!vendorOk || family < familyMin || family > familyMax) return false;
        if (modelMask == kAnyModel) return true;
        return model >= 0 && model < 32 && (modelMask >> model & 1u) != 0;
    }
};

// --- snapshot ---

void readA(ProbeState& s, uint32_t index) {
    ReadMsr(s, index, &s.clock.aLow, &s.clock.aHigh);
}
void readB(ProbeState& s, uint32_t index) {
    const bool ok = ReadMsr(s, index, &s.clock.bLow, &s.clock.bHigh);
    if (index == 0x17 && ok && !s.driver.readFailed) s.clock.msr17ReadThisPass = true;
}
// Register 0xC001001E: its low half is the manufacturing identification. A failed read keeps the
// value that was there.
void readManufacturingId(ProbeState& s) {
    uint32_t low = static_cast<uint32_t>(s.clock.manufacturingId);
    uint32_t high = 0;
    ReadMsr(s, 0xC001001E, &low, &high);
    s.clock.manufacturingId = static_cast<int32_t>(low);
}

void snapIntel6(ProbeState& s) {
    readA(s, 0x8B);
    readA(s, 0x2A);
    if (s.step.Model == 9 || s.step.Model == 13) readB(s, 0x17);
}
void snapIntel15(ProbeState& s) {
    readA(s, 0x2A);
    readB(s, 0x2C);
}
void snapAmd15(ProbeState& s) {
    readA(s, 0xC0010015);
    if (hasFidControl(s)) readB(s, 0xC0010042);
    readManufacturingId(s);
}
void snapAmd5(ProbeState& s) {
    readA(s, 0xC0000087);
}
void snapAmd6(ProbeState& s) {
    readA(s, 0xC0010015);
    if (s.step.Model <= 2) {
        readB(s, 0xC0010011);
    } else if (hasFidControl(s)) {
        readB(s, 0xC0010042);
    }
    if (s.step.Model >= 6) readManufacturingId(s);
}

struct SnapshotRule {
    Match match;
    void (*take)(ProbeState&);
};

// The first row that applies runs.
constexpr std::array<SnapshotRule, 5> kSnapshotRules = {{
    {{Vendor::Intel, 6, 6, kAnyModel}, snapIntel6},
    {{Vendor::Intel, 15, 15, kAnyModel}, snapIntel15},
    {{Vendor::Amd, 15, 15, kAnyModel}, snapAmd15},
    {{Vendor::Amd, 5, 5, modelsFrom(8)}, snapAmd5},
    {{Vendor::Amd, 6, 6, kAnyModel}, snapAmd6},
}};

// --- decoding ---

void decodeP4Early(ProbeState& s) {
    s.speed.Multiplier = entry(kIntelP4Ratios, bits(s.clock.aLow, 11, 8));
}
void decodeP4Late(ProbeState& s) {
    const uint32_t a = bits(s.clock.bLow, 15, 8);
    const uint32_t b = bits(s.clock.bLow, 7, 0);
    if (a > 0 && b > 0) {
        s.speed.MaxMultiplier = static_cast<float>(b);
        s.speed.MinMultiplier = static_cast<float>(b) - static_cast<float>(a);
    }
    s.speed.Multiplier = static_cast<float>(bits(s.clock.bLow, 31, 24));
}
void decodeP6(ProbeState& s) {
    s.speed.Multiplier = entry(kIntelP6Ratios, bits(s.clock.aLow, 25, 22));
}
void decodeP6Model8(ProbeState& s) {
    uint32_t index = bits(s.clock.aLow, 25, 22);
    if (bits(s.clock.aLow, 27, 27) == 1 && s.step.Stepping >= 3) index += 16;
    s.speed.Multiplier = entry(kIntelP6Ratios, index);
}
void decodeP6Direct(ProbeState& s) {
    s.speed.Multiplier = static_cast<float>(bits(s.clock.aLow, 26, 22));
}
void decodeP6Model11(ProbeState& s) {
    uint32_t index = bits(s.clock.aLow, 25, 22);
    if (bits(s.clock.aLow, 27, 27) == 1) index += 16;
    s.speed.Multiplier = entry(kIntelP6BRatios, index);
}
// Family 5 model 13 reads the upper half of the K6 table; its codes 8-15 fall beyond the table
// and give no multiplier (0).
void decodeK6Model13(ProbeState& s) {
    s.speed.Multiplier = entry(kAmdK6Ratios, bits(s.clock.aLow, 3, 0) + 8);
}
void decodeK6(ProbeState& s) {
    s.speed.Multiplier = entry(kAmdK6Ratios, bits(s.clock.aLow, 3, 0));
}
void decodeK7(ProbeState& s) {
    uint32_t index = bits(s.clock.aLow, 27, 24);
    if (bits(s.clock.aLow, 19, 19) == 1) index += 16;
    s.speed.Multiplier = entry(kAmdK7Ratios, index);
}
void decodeK7Fid(ProbeState& s) {
    s.speed.Multiplier = entry(kAmdK7FidRatios, bits(s.clock.bLow, 4, 0));
    s.speed.MinMultiplier = 3;
    s.speed.MaxMultiplier = entry(kAmdK7FidRatios, bits(s.clock.bLow, 20, 16));
}
float k8Ratio(uint32_t fid) {
    return static_cast<float>(fid) / 2.0f + 4.0f;
}
void decodeK8(ProbeState& s) {
    s.speed.Multiplier = k8Ratio(bits(s.clock.aLow, 29, 24));
}
void decodeK8Fid(ProbeState& s) {
    s.speed.Multiplier = k8Ratio(bits(s.clock.bLow, 5, 0));
    s.speed.MinMultiplier = 4;
    s.speed.MaxMultiplier = k8Ratio(bits(s.clock.bLow, 21, 16));
}

enum class Fid { Any, Without, With };

struct DecodeRule {
    Match match;
    Fid fid;
    void (*decode)(ProbeState&);  // null: no change
};

// The first row that applies decides; no row: no change.
constexpr std::array<DecodeRule, 14> kDecodeRules = {{
    {{Vendor::Intel, 15, 15, models({0, 1})}, Fid::Any, decodeP4Early},
    {{Vendor::Intel, 15, 15, models({2, 3, 4})}, Fid::Any, decodeP4Late},
    {{Vendor::Intel, 6, 6, models({1, 3, 4, 5, 6, 7})}, Fid::Any, decodeP6},
    {{Vendor::Intel, 6, 6, models({8})}, Fid::Any, decodeP6Model8},
    {{Vendor::Intel, 6, 6, models({9, 13})}, Fid::Any, decodeP6Direct},
    {{Vendor::Intel, 6, 6, models({11})}, Fid::Any, decodeP6Model11},
    {{Vendor::Amd, 5, 5, models({13})}, Fid::Any, decodeK6Model13},
    {{Vendor::Amd, 5, 5, kAnyModel}, Fid::Any, decodeK6},
    {{Vendor::Amd, 6, 6, kAnyModel}, Fid::Without, decodeK7},
    {{Vendor::Amd, 6, 6, kAnyModel}, Fid::With, decodeK7Fid},
    {{Vendor::Amd, 15, 15, kAnyModel}, Fid::Without, decodeK8},
    {{Vendor::Amd, 15, 15, kAnyModel}, Fid::With, decodeK8Fid},
    // Intel family 6 models 0, 2, 10, 12 and 14 up, other Intel families: no change.
    {{Vendor::Intel, 0, 0x7FFFFFFF, kAnyModel}, Fid::Any, nullptr},
    {{Vendor::Amd, 0, 0x7FFFFFFF, kAnyModel}, Fid::Any, nullptr},
}};

bool fidMatches(Fid fid, const ProbeState& s) {
    switch (fid) {
        case Fid::Any:
            return true;
        case Fid::Without:
            return !hasFidControl(s);
        case Fid::With:
            return hasFidControl(s);
    }
    return false;
}

// The measuring window: the tick count must move on by more than this many milliseconds.
constexpr uint32_t kWindowMs = 100;

}  // namespace

void SnapshotClockMsrs(ProbeState& s) {
    s.clock.msr17ReadThisPass = false;
    const int family = s.step.Family;
    if (s.isIntel && ((family == 6 && s.step.Model >= 5) || family > 6)) {
        const bool ok = ReadMsr(s, 0x17, &s.clock.aLow, &s.clock.aHigh);
        if (ok && !s.driver.readFailed) s.clock.msr17ReadThisPass = true;
        // A failed read leaves A as it was; the identifier comes from those bits all the same.
        s.clock.platformBit49 = static_cast<int>(bits(s.clock.aHigh, 17, 17));
        s.clock.platformIdBits = static_cast<int>(bits(s.clock.aHigh, 20, 18));
        s.cpu.PlatformId = static_cast<int16_t>(s.clock.platformIdBits);
    }
    for (const auto& rule : kSnapshotRules) {
        if (rule.match.matches(s)) {
            rule.take(s);
            break;
        }
    }
}

void DecodeMultiplier(ProbeState& s) {
    // The register layouts of processors newer than the tables are unknown: decode nothing.
    if (s.driver.readFailed || IsBeyondTables(s)) {
        s.speed.Multiplier = 0;
        return;
    }
    for (const auto& rule : kDecodeRules) {
        if (rule.match.matches(s) && fidMatches(rule.fid, s)) {
            if (rule.decode != nullptr) rule.decode(s);
            return;
        }
    }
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
