// Multiplier decoding, register snapshots, clock measurement and the performance rating.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/emulated.h"
#include "probe/core/clock.h"
#include "probe/core/driver.h"
#include "probe/core/state.h"
#include "probe_test_util.h"

using namespace torvek;
using namespace torvek::probe;

namespace {

enum class V { Intel, Amd, Other };

platform::MachineProfile bareProfile(double mhz = 0) {
    platform::MachineProfile p;
    p.name = "clock";
    p.clockMhz = mhz;
    p.cpus.resize(1);
    return p;
}

std::unique_ptr<ProbeState> stateFor(platform::MachineProfile p, V vendor, int family, int model,
                                     int stepping, bool fid) {
    auto s = std::make_unique<ProbeState>(std::make_unique<platform::EmulatedMachine>(p));
    s->isIntel = vendor == V::Intel;
    s->isAmd = vendor == V::Amd;
    s->step.Family = static_cast<int16_t>(family);
    s->step.Model = static_cast<int16_t>(model);
    s->step.Stepping = static_cast<int16_t>(stepping);
    s->raw.ext7Edx = fid ? 0x2 : 0;
    return s;
}

struct DecodeCase {
    const char* what;
    V vendor;
    int family, model, stepping;
    bool fid;
    uint32_t aLow, bLow;
    float multiplier, maxMultiplier, minMultiplier;  // -1: left as it was
};

constexpr float kKept = -1;
constexpr float kPrevious = 7.5f;  // the value every case starts from

// Worked out by hand from the ratio tables and bit fields.
const DecodeCase kDecodeCases[] = {
    {"P4 model 2: 0x2C gives 15, range 4-18", V::Intel, 15, 2, 4, false, 0, 0x0F000E12, 15, 18, 4},
    {"P4 model 3 without range fields", V::Intel, 15, 3, 3, false, 0, 0x11000000, 17, kKept, kKept},
    {"P4 model 1, bits 11..8 = 12", V::Intel, 15, 1, 2, false, 0x00000C00, 0, 12, kKept, kKept},
    {"P4 model 6: no change", V::Intel, 15, 6, 5, false, 0xFFFFFFFF, 0xFFFFFFFF, kPrevious, kKept,
     kKept},
    {"P6 model 3, index 2", V::Intel, 6, 3, 3, false, 0x00800000, 0, 4, kKept, kKept},
    {"P6 model 7, index 15", V::Intel, 6, 7, 3, false, 0x03C00000, 0, 6.5, kKept, kKept},
    {"P6 model 8 bit 27, stepping 3: index 17", V::Intel, 6, 8, 3, false, 0x08400000, 0, 11, kKept,
     kKept},
    {"P6 model 8 bit 27, stepping 1: index 1", V::Intel, 6, 8, 1, false, 0x08400000, 0, 3, kKept,
     kKept},
    {"P6 model 9: bits 26..22 directly", V::Intel, 6, 9, 5, false, 0x04000000, 0, 16, kKept, kKept},
    {"P6 model 13: bits 26..22 directly", V::Intel, 6, 13, 8, false, 0x02C00000, 0, 11, kKept,
     kKept},
    {"P6 model 11 bit 27: index 16 of the B table", V::Intel, 6, 11, 1, false, 0x08000000, 0, 9,
     kKept, kKept},
    {"P6 model 11, index 8", V::Intel, 6, 11, 1, false, 0x02000000, 0, 16, kKept, kKept},
    {"P6 model 10: no change", V::Intel, 6, 10, 1, false, 0x02000000, 0, kPrevious, kKept, kKept},
    {"P6 model 14: no change", V::Intel, 6, 14, 8, false, 0x02000000, 0, kPrevious, kKept, kKept},
    {"Pentium: no change", V::Intel, 5, 4, 3, false, 0x02000000, 0, kPrevious, kKept, kKept},
    {"K6-2, index 3", V::Amd, 5, 8, 0, false, 0x00000003, 0, 5.5, kKept, kKept},
    {"K6-2+ model 13, index 2 reads entry 10", V::Amd, 5, 13, 4, false, 0x00000002, 0, 4, kKept,
     kKept},
    {"K6-2+ model 13, index 9 lies beyond the table", V::Amd, 5, 13, 4, false, 0x00000009, 0, 0,
     kKept, kKept},
    {"K7 without FID: index 3 + 16", V::Amd, 6, 4, 2, false, 0x03080000, 0, 20, kKept, kKept},
    {"K7 without FID: index 10", V::Amd, 6, 2, 2, false, 0x0A000000, 0, 8, kKept, kKept},
    {"K7 with FID: FID table entries 16 and 2", V::Amd, 6, 8, 1, true, 0, 0x00020010, 3, 12, 3},
    {"K7 with FID: entry 18 is 4", V::Amd, 6, 10, 0, true, 0, 0x0012000C, 9, 4, 3},
    {"K8 with FID 10: 9, range 4-11", V::Amd, 15, 4, 8, true, 0, 0x000E000A, 9, 11, 4},
    {"K8 with odd FID 11: 9.5", V::Amd, 15, 4, 8, true, 0, 0x0010000B, 9.5, 12, 4},
    {"K8 without FID: bits 29..24 = 12", V::Amd, 15, 4, 8, false, 0x0C000000, 0, 10, kKept, kKept},
    {"AMD family 4: no change", V::Amd, 4, 9, 4, false, 0xFFFFFFFF, 0, kPrevious, kKept, kKept},
    {"Other vendor: no change", V::Other, 6, 8, 1, false, 0x08400000, 0, kPrevious, kKept, kKept},
};

}  // namespace

TEST(DecodeMultiplier, Table) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.what);
        auto s = stateFor(bareProfile(), c.vendor, c.family, c.model, c.stepping, c.fid);
        s->speed.Multiplier = kPrevious;
        s->speed.MaxMultiplier = kKept;
        s->speed.MinMultiplier = kKept;
        s->clock.config.low = c.aLow;
        s->clock.status.low = c.bLow;
        s->driver.lastReadFailed = false;
        DecodeMultiplier(*s);
        EXPECT_EQ(s->speed.Multiplier, c.multiplier);
        EXPECT_EQ(s->speed.MaxMultiplier, c.maxMultiplier);
        EXPECT_EQ(s->speed.MinMultiplier, c.minMultiplier);
    }
}

TEST(DecodeMultiplier, FailedLastReadGivesZero) {
    auto s = stateFor(bareProfile(), V::Amd, 15, 4, 8, true);
    s->speed.Multiplier = kPrevious;
    s->clock.status.low = 0x000E000A;
    s->driver.lastReadFailed = true;
    DecodeMultiplier(*s);
    EXPECT_EQ(s->speed.Multiplier, 0);
}

TEST(ComputePrRating, Table) {
    struct Case {
        V vendor;
        int model, l2;
        float clock, rating;
    };
    // (clock - 1333) / 0.668 + 1500, (clock - 2000) / 0.668 + 2400, (clock - 1833) / 0.833 + 2500
    const Case cases[] = {
        {V::Amd, 8, 256, 1733, 2098.80f},  {V::Amd, 8, 256, 2000, 2400.0f},
        {V::Amd, 8, 256, 2200, 2699.40f},  {V::Amd, 10, 512, 2083, 2800.12f},
        {V::Amd, 10, 256, 2083, 2524.25f},  // 256 KBytes takes the first rule
        {V::Amd, 6, 64, 1400, 0},           // 64 KBytes is not above 64
        {V::Amd, 4, 256, 1400, 0},          // model 5 and below
        {V::Intel, 8, 256, 1733, 0},
    };
    for (const Case& c : cases) {
        auto s = stateFor(bareProfile(), c.vendor, 6, c.model, 0, false);
        s->cache.l2SizeKb = c.l2;
        s->speed.CoreClock = c.clock;
        EXPECT_NEAR(ComputePrRating(*s), c.rating, 0.02) << c.model << " " << c.clock;
    }
    auto k8 = stateFor(bareProfile(), V::Amd, 15, 4, 0, false);
    k8->cache.l2SizeKb = 256;
    k8->speed.CoreClock = 2000;
    EXPECT_EQ(ComputePrRating(*k8), 0);
}

TEST(SnapshotClockMsrs, IntelBaniasReadsPlatformAndRatio) {
    platform::MachineProfile p = bareProfile();
    // Register 0x17: bit 49 set and bits 52..50 = 4 (high half 0x00120000).
    p.cpus[0].msrs[0x17] = 0x0012000000000000ull;
    p.cpus[0].msrs[0x8B] = 0x0000000700000000ull;
    p.cpus[0].msrs[0x2A] = 0x00000000044000C0ull;
    auto s = stateFor(p, V::Intel, 6, 9, 5, false);
    StartDriverAndBus(*s);
    SnapshotClockMsrs(*s);
    EXPECT_TRUE(s->clock.msr17ReadThisPass);
    EXPECT_EQ(s->clock.platformBit49, 1);
    EXPECT_EQ(s->clock.platformIdBits, 4);
    EXPECT_EQ(s->cpu.PlatformId, 4);
    EXPECT_EQ(s->clock.config.low, 0x044000C0u);  // 0x2A, the last read into A
    EXPECT_EQ(s->clock.config.high, 0u);
    EXPECT_EQ(s->clock.status.high, 0x00120000u);  // 0x17 again into B
    EXPECT_FALSE(s->driver.lastReadFailed);
    DecodeMultiplier(*s);
    EXPECT_EQ(s->speed.Multiplier, 17);  // bits 26..22 of 0x044000C0
}

TEST(SnapshotClockMsrs, FailedReadsLeaveSnapshotAndGiveNoMultiplier) {
    // A Pentium III without register 0x2A in the profile: the last read fails.
    platform::MachineProfile p = bareProfile(733);
    p.cpus[0].msrs[0x8B] = 0x0000000800000000ull;
    auto s = stateFor(p, V::Intel, 6, 8, 3, false);
    StartDriverAndBus(*s);
    s->clock.config.low = 0x11111111;
    s->clock.config.high = 0x00040000;  // bits 52..50 = 1 from an earlier pass
    s->speed.Multiplier = 5.5f;
    SnapshotClockMsrs(*s);
    EXPECT_FALSE(s->clock.msr17ReadThisPass);
    EXPECT_EQ(s->clock.platformIdBits, 1);  // the unchanged bits
    EXPECT_EQ(s->cpu.PlatformId, 1);
    EXPECT_EQ(s->clock.config.low, 0u);  // 0x8B was read into A
    EXPECT_EQ(s->clock.config.high, 8u);
    EXPECT_TRUE(s->driver.lastReadFailed);
    DecodeMultiplier(*s);
    MeasureClock(*s);
    EXPECT_EQ(s->speed.Multiplier, 0);
    EXPECT_EQ(s->speed.BusClock, 0);
    EXPECT_NEAR(s->speed.CoreClock, 733, 0.5);
}

TEST(SnapshotClockMsrs, AmdReadsRevisionAndKeepsItOnFailure) {
    platform::MachineProfile p = bareProfile();
    p.cpus[0].msrs[0xC0010015] = 0x0000000060001000ull;
    p.cpus[0].msrs[0xC0010042] = 0x000000000012000Cull;
    p.cpus[0].msrs[0xC001001E] = 0x0000000000000032ull;
    auto s = stateFor(p, V::Amd, 6, 8, 1, true);
    StartDriverAndBus(*s);
    SnapshotClockMsrs(*s);
    EXPECT_EQ(s->clock.config.low, 0x60001000u);
    EXPECT_EQ(s->clock.status.low, 0x0012000Cu);
    EXPECT_EQ(s->clock.manufacturingId, 0x32);
    EXPECT_FALSE(s->clock.msr17ReadThisPass);
    EXPECT_EQ(s->cpu.PlatformId, 0);  // not touched: the pass sets -1 before

    // A K8 whose revision register is missing keeps -1 and ends with a failed read.
    platform::MachineProfile q = bareProfile();
    q.cpus[0].msrs[0xC0010015] = 0x0000000008000000ull;
    q.cpus[0].msrs[0xC0010042] = 0x00000000000E000Aull;
    auto k8 = stateFor(q, V::Amd, 15, 4, 8, true);
    StartDriverAndBus(*k8);
    SnapshotClockMsrs(*k8);
    EXPECT_EQ(k8->clock.manufacturingId, -1);
    EXPECT_EQ(k8->clock.status.low, 0x000E000Au);
    EXPECT_TRUE(k8->driver.lastReadFailed);
}

TEST(SnapshotClockMsrs, Windows98ReadsThroughCallGate) {
    platform::MachineProfile p = bareProfile(450);
    p.version.platformId = 1;
    p.version.major = 4;
    p.version.minor = 10;
    p.cpus[0].msrs[0xC0000087] = 0x0000000000000003ull;
    auto s = stateFor(p, V::Amd, 5, 8, 0, false);
    StartDriverAndBus(*s);
    SnapshotClockMsrs(*s);
    DecodeMultiplier(*s);
    MeasureClock(*s);
    EXPECT_EQ(s->speed.Multiplier, 5.5f);
    EXPECT_NEAR(s->speed.CoreClock, 450, 0.5);
    EXPECT_NEAR(s->speed.BusClock, 450 / 5.5, 0.1);
}

TEST(MeasureClock, EmulatedClockIsTheProfileClock) {
    for (double mhz : {1733.0, 2083.0, 3600.0}) {
        auto s = stateFor(bareProfile(mhz), V::Amd, 6, 8, 1, false);
        s->speed.Multiplier = 13;
        s->cache.l2SizeKb = 256;
        MeasureClock(*s);
        EXPECT_NEAR(s->speed.CoreClock, mhz, mhz * 1e-4);
        EXPECT_NEAR(s->speed.BusClock, mhz / 13, mhz * 1e-4);
        EXPECT_NEAR(s->speed.PrRating, ComputePrRating(*s), 1e-3);
    }
}

TEST(MeasureClock, FamilyFourReportsZero) {
    auto s = stateFor(bareProfile(33), V::Intel, 4, 8, 0, false);
    s->speed.CoreClock = 1;
    s->speed.Multiplier = 2;
    s->speed.BusClock = 3;
    s->speed.PrRating = 4;
    MeasureClock(*s);
    EXPECT_EQ(s->speed.CoreClock, 0);
    EXPECT_EQ(s->speed.Multiplier, 0);
    EXPECT_EQ(s->speed.BusClock, 0);
    EXPECT_EQ(s->speed.PrRating, 4);  // not computed
}

// Whole load of shipped profiles, then the clock steps: values worked out from their registers.
TEST(ClockOnShippedProfiles, IntelMultiplierPlatformAndClock) {
    struct Case {
        const char* file;
        float multiplier, coreClock;
        int platformId, bit49;
    };
    const Case cases[] = {
        // 0x2A low 0x43080000: bits 26..22 = 12; 0x17 high 0x00140000: bits 20..18 = 5.
        {"pentium-m-dothan.profile", 12, 1600, 5, 0},
        // 0x2C low 0x10100010: bits 31..24 = 16, bits 15..8 = 0 (no range); 0x17 high 0x000a0000.
        {"pentium4-northwood.profile", 16, 1600, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto s = test::LoadedProbeFromFile(std::string(TORVEK_MACHINES) + "/" + c.file);
        ASSERT_TRUE(s->isIntel);
        SnapshotClockMsrs(*s);
        DecodeMultiplier(*s);
        MeasureClock(*s);
        EXPECT_TRUE(s->clock.msr17ReadThisPass);
        EXPECT_EQ(s->cpu.PlatformId, c.platformId);
        EXPECT_EQ(s->clock.platformBit49, c.bit49);
        EXPECT_EQ(s->speed.Multiplier, c.multiplier);
        EXPECT_NEAR(s->speed.CoreClock, c.coreClock, 0.01);
        EXPECT_NEAR(s->speed.BusClock, c.coreClock / c.multiplier, 0.01);
    }
}
