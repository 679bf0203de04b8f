#include <gtest/gtest.h>

#include <string>

#include "platform/emulated.h"
#include "platform/emulated_fidvid.h"
#include "probe/core/clock.h"
#include "probe/core/fidvid.h"
#include "probe_test_util.h"

namespace torvek::probe {
namespace {

using platform::EmulatedMachine;

constexpr uint32_t kControl = 0xC0010041;
constexpr uint32_t kStatus = 0xC0010042;

const std::string kK8Profile = std::string(TORVEK_MACHINES) + "/athlon64-clawhammer-fidvid.profile";
const std::string kK7Profile =
    std::string(TORVEK_MACHINES) + "/athlonxp-mobile-palomino-fidvid.profile";

EmulatedMachine& Machine(ProbeState& s) {
    return static_cast<EmulatedMachine&>(*s.platform);
}

uint64_t Msr(ProbeState& s, uint32_t index) {
    return Machine(s).currentCpu().msrs.at(index);
}
uint32_t Low(uint64_t v) {
    return static_cast<uint32_t>(v);
}
uint32_t High(uint64_t v) {
    return static_cast<uint32_t>(v >> 32);
}

// A one-processor machine with the given vendor and signature, FID control, and registers.
std::string MachineText(const char* vendorRegs, const char* signature, const std::string& msrs) {
    return std::string("clock 1800\ncpu 0\n") + msrs + "leaf 00000000 sub 00000000 : 00000001 " +
           vendorRegs + "\nleaf 00000001 sub 00000000 : " + signature +
           " 00000000 00000000 078bfbff\n"
           "leaf 80000000 sub 00000000 : 80000007 00000000 00000000 00000000\n"
           "leaf 80000007 sub 00000000 : 00000000 00000000 00000000 00000006\n";
}
constexpr const char* kAmd = "68747541 444d4163 69746e65";
constexpr const char* kIntel = "756e6547 6c65746e 49656e69";

// --- the emulated processor ---------------------------------------------------------------------

TEST(EmulatedFidVid, K8ChangeIsPendingForAFewReadsThenMovesFidVidAndClock) {
    auto p = test::EmulatedFromFile(kK8Profile);
    auto& m = static_cast<EmulatedMachine&>(*p);
    ASSERT_DOUBLE_EQ(m.clockMhz(), 1800.0);
    // FID 0x08 (x8), VID 6, start bit 16.
    ASSERT_TRUE(m.writeMsr(kControl, uint64_t{4000} << 32 | 0x10608));
    uint64_t v = 0;
    for (int i = 0; i < platform::FidVidEmulation::kPendingReads; ++i) {
        ASSERT_TRUE(m.readMsr(kStatus, &v));
        EXPECT_NE(Low(v) & 0x80000000u, 0u) << "read " << i;
        EXPECT_EQ(Low(v) & 0x3F, 0x0Au);  // still the old FID while pending
    }
    ASSERT_TRUE(m.readMsr(kStatus, &v));
    EXPECT_EQ(Low(v), 0x000A0A08u);          // current FID 8; start and maximum FID 0x0A kept
    EXPECT_EQ(High(v), 0x00000206u);         // current VID 6; start VID 2 kept
    EXPECT_DOUBLE_EQ(m.clockMhz(), 1600.0);  // 8 x 200 MHz
    // The start bit does not stay set in the control register.
    ASSERT_TRUE(m.readMsr(kControl, &v));
    EXPECT_EQ(Low(v), 0x608u);
    EXPECT_EQ(High(v), 4000u);
}

TEST(EmulatedFidVid, K7StartsFidAndVidChangesSeparately) {
    auto p = test::EmulatedFromFile(kK7Profile);
    auto& m = static_cast<EmulatedMachine&>(*p);
    uint64_t v = 0;
    // Bit 17 alone: a VID change to 14; the FID field (6) is not applied.
    ASSERT_TRUE(m.writeMsr(kControl, 0x20E06));
    for (int i = 0; i <= platform::FidVidEmulation::kPendingReads; ++i) m.readMsr(kStatus, &v);
    EXPECT_EQ(Low(v), 0x000F0F0Fu);
    EXPECT_EQ(High(v), 0x000C0C0Eu);
    EXPECT_DOUBLE_EQ(m.clockMhz(), 1400.0);
    // Bit 16 alone: a FID change to 6 (x6 on a 133.33 MHz bus).
    ASSERT_TRUE(m.writeMsr(kControl, 0x10C06));
    for (int i = 0; i <= platform::FidVidEmulation::kPendingReads; ++i) m.readMsr(kStatus, &v);
    EXPECT_EQ(Low(v), 0x000F0F06u);
    EXPECT_EQ(High(v), 0x000C0C0Eu);
    EXPECT_NEAR(m.clockMhz(), 800.0, 1e-9);
}

TEST(EmulatedFidVid, WriteWithoutStartBitChangesNothing) {
    auto p = test::EmulatedFromFile(kK8Profile);
    auto& m = static_cast<EmulatedMachine&>(*p);
    ASSERT_TRUE(m.writeMsr(kControl, 0x0608));
    uint64_t v = 0;
    ASSERT_TRUE(m.readMsr(kStatus, &v));
    EXPECT_EQ(v, uint64_t{0x00000200} << 32 | 0x000A0A0A);
    EXPECT_DOUBLE_EQ(m.clockMhz(), 1800.0);
}

// --- RetFIDVID ----------------------------------------------------------------------------------

TEST(FidVid, K7StatusFields) {
    // Family 6: maximum FID 15, start FID 12, current FID 10; VIDs 9 / 11 / 13.
    auto s = test::LoadedProbeFromText(
        MachineText(kAmd, "00000681", "msr c0010042 : 00090b0d 000f0c0a\n"));
    RefreshFidVid(*s);
    EXPECT_EQ(s->fidVid.MaxFid, 15);
    EXPECT_EQ(s->fidVid.StartFid, 12);
    EXPECT_EQ(s->fidVid.CurrentFid, 10);
    EXPECT_EQ(s->fidVid.MaxVid, 9);
    EXPECT_EQ(s->fidVid.StartVid, 11);
    EXPECT_EQ(s->fidVid.CurrentVid, 13);
    EXPECT_EQ(s->clock.status.low, 0x000f0c0au);  // the status stays in snapshot B
}

TEST(FidVid, K8StatusFieldsAreSixBitsWide) {
    auto s = test::LoadedProbeFromText(MachineText(
        kAmd, "00000f4a", "msr c0010015 : 00000000 0a000000\nmsr c0010042 : 00000200 003f2a3e\n"));
    s->clock.config.low = 0;
    RefreshFidVid(*s);
    EXPECT_EQ(s->fidVid.MaxFid, 0x3F);
    EXPECT_EQ(s->fidVid.StartFid, 0x2A);
    EXPECT_EQ(s->fidVid.CurrentFid, 0x3E);
    EXPECT_EQ(s->fidVid.StartVid, 2);
    EXPECT_EQ(s->clock.config.low, 0x0a000000u);  // family 15 also reads 0xC0010015 into snapshot A
}

TEST(FidVid, IntelOnlyCopies) {
    auto s = test::LoadedProbeFromText(
        MachineText(kIntel, "00000f24",
                    "msr c0010041 : 00000000 0000000a\nmsr c0010042 : 00000200 000a0a0a\n"));
    s->fidVid = FidVidRecord{1, 2, 3, 4, 5, 6};
    RefreshFidVid(*s);
    ChangeFid(*s, 4);
    ChangeVid(*s, 4);
    EXPECT_EQ(s->fidVid.MaxFid, 1);
    EXPECT_EQ(s->fidVid.StartVid, 6);
    EXPECT_EQ(Msr(*s, kControl), 0x0000000Au);
    EXPECT_EQ(Msr(*s, kStatus), uint64_t{0x200} << 32 | 0x000a0a0a);
}

// --- SetFID / SetVID ----------------------------------------------------------------------------

TEST(FidVid, K8FidChangeWaitsForTheChangeAndMovesTheClock) {
    auto s = test::LoadedProbeFromFile(kK8Profile);
    ChangeFid(*s, 0x4A);  // only the low six bits count: FID 0x0A
    EXPECT_EQ(Low(Msr(*s, kControl)) & 0x7F, 0x0Au);
    ChangeFid(*s, 0x08);
    // The wait read the status until the change was done.
    EXPECT_EQ(Low(Msr(*s, kStatus)), 0x000A0A08u);
    RefreshFidVid(*s);
    EXPECT_EQ(s->fidVid.CurrentFid, 8);
    EXPECT_DOUBLE_EQ(Machine(*s).clockMhz(), 1600.0);
    DecodeMultiplier(*s);
    MeasureClock(*s);
    EXPECT_NEAR(s->speed.CoreClock, 1600.0, 0.5);
}

TEST(FidVid, K8StopGrantCountsFromA200MhzBus) {
    auto s = test::LoadedProbeFromFile(kK8Profile);
    ChangeFid(*s, 10);
    ASSERT_NEAR(s->speed.BusClock, 200.0, 1e-3);
    EXPECT_EQ(High(Msr(*s, kControl)), 20000u);
    EXPECT_EQ(Low(Msr(*s, kControl)) & 0x3F, 10u);
    ChangeVid(*s, 6);
    EXPECT_EQ(High(Msr(*s, kControl)), 4000u);
    RefreshFidVid(*s);
    EXPECT_EQ(s->fidVid.CurrentVid, 6);
}

TEST(FidVid, VidCodeIsMaskedToFiveBits) {
    // K8: code 0x25 must not set bit 13 or anything above the field; VID 5 is started.
    auto k8 = test::LoadedProbeFromFile(kK8Profile);
    ChangeVid(*k8, 0x25);
    EXPECT_EQ(Low(Msr(*k8, kControl)) & 0xFFFFFF00u, 0x0500u);  // start bit already cleared
    RefreshFidVid(*k8);
    EXPECT_EQ(k8->fidVid.CurrentVid, 5);
    EXPECT_EQ(k8->fidVid.CurrentFid, 0x0A);  // the FID stays
    // K7: code 0x3F would otherwise reach bits 16 and 17 (both changes) and bits above.
    auto k7 = test::LoadedProbeFromFile(kK7Profile);
    ChangeVid(*k7, 0x3F);
    EXPECT_EQ(Low(Msr(*k7, kControl)) & 0xFFFFFF00u, 0x1F00u);
    EXPECT_EQ(High(Msr(*k7, kControl)), 13333u);  // 133.33 MHz x 100
    // Only the VID change was started: after the pending reads the FID is still 15.
    for (int i = 0; i <= platform::FidVidEmulation::kPendingReads; ++i) RefreshFidVid(*k7);
    EXPECT_EQ(k7->fidVid.CurrentVid, 0x1F);
    EXPECT_EQ(k7->fidVid.CurrentFid, 15);
}

TEST(FidVid, K7VidChangeDoesNotWait) {
    auto s = test::LoadedProbeFromFile(kK7Profile);
    ChangeVid(*s, 14);
    EXPECT_NE(Low(Msr(*s, kStatus)) & 0x80000000u, 0u);  // still pending: nobody waited
    ChangeFid(*s, 6);
    EXPECT_EQ(Low(Msr(*s, kStatus)), 0x000F0F06u);
    EXPECT_NEAR(Machine(*s).clockMhz(), 800.0, 1e-6);
}

TEST(FidVid, PendingWaitIsBoundedWhenTheBitNeverClears) {
    // The status register reports a change pending for ever.
    auto s = test::LoadedProbeFromText(
        MachineText(kAmd, "00000f4a",
                    "msr c0010015 : 00000000 0a000000\nmsr c001001e : 00000000 00000000\n"
                    "msr c0010041 : 00000000 0000000a\nmsr c0010042 : 00000200 800a0a0a\n"));
    ChangeFid(*s, 8);
    ChangeVid(*s, 3);
    EXPECT_NE(Low(Msr(*s, kStatus)) & 0x80000000u, 0u);
    // Without a readable status register the wait ends as well.
    auto none = test::LoadedProbeFromText(
        MachineText(kAmd, "00000f4a", "msr c0010041 : 00000000 8000000a\n"));
    ChangeFid(*none, 8);
    ChangeVid(*none, 3);
    SUCCEED();
}

}  // namespace
}  // namespace torvek::probe
