#include <gtest/gtest.h>

#include "platform/emulated.h"
#include "platform/profile.h"

namespace torvek::platform {
namespace {

EmulatedMachine Machine(const std::string& text) {
    auto parsed = parseProfile(text, "p");
    EXPECT_FALSE(parsed.error.has_value()) << parsed.error->text();
    return EmulatedMachine(parsed.profile.value_or(MachineProfile{}));
}

const char* kTwoCpus =
    "clock 2000\n"
    "cpu 0\n"
    "leaf 00000001 sub 00000000 : 00000681 00000000 00000000 00000000\n"
    "leaf 00000004 sub 00000000 : 00000001 00000000 00000000 00000000\n"
    "leaf 00000004 sub 00000001 : 00000002 00000000 00000000 00000000\n"
    "cpu 1\n"
    "leaf 00000001 sub 00000000 : 00000683 00000000 00000000 00000000\n";

TEST(EmulatedMachine, AnswersCpuidOfThePinnedProcessor) {
    EmulatedMachine m = Machine(kTwoCpus);
    EXPECT_EQ(m.cpuid(1, 0).eax, 0x681u);
    EXPECT_EQ(m.cpuid(1, 7).eax, 0x681u);  // a leaf without sub-leaves ignores ECX
    EXPECT_EQ(m.cpuid(4, 1).eax, 2u);
    EXPECT_EQ(m.cpuid(4, 2), CpuidRegs{});           // a missing sub-leaf of a leaf that has them
    EXPECT_EQ(m.cpuid(0x80000000, 0), CpuidRegs{});  // an absent leaf answers zeros
    ASSERT_TRUE(m.setAffinityMask(2));
    EXPECT_EQ(m.currentProcessor(), 1);
    EXPECT_EQ(m.cpuid(1, 0).eax, 0x683u);
}

TEST(EmulatedMachine, RefusesMasksNamingNoProcessor) {
    EmulatedMachine m = Machine(kTwoCpus);
    EXPECT_FALSE(m.setAffinityMask(0));
    EXPECT_FALSE(m.setAffinityMask(4));
    EXPECT_FALSE(m.setAffinityMask(uint64_t{1} << 40));
    EXPECT_EQ(m.currentProcessor(), 0);
    EXPECT_EQ(m.affinityMask(), 1u);
}

TEST(EmulatedMachine, RunsOnEveryProcessorAlsoBeyondTheMask) {
    MachineProfile p;
    p.cpus.resize(100);
    for (uint32_t n = 0; n < 100; ++n) p.cpus[n].leaves[{1, 0}] = {0x306F2, n << 24, 0, 0};
    EmulatedMachine m(p);
    EXPECT_EQ(m.processorCount(), 100);
    ASSERT_TRUE(m.runOn(99));
    EXPECT_EQ(m.currentProcessor(), 99);
    EXPECT_EQ(m.cpuid(1, 0).ebx >> 24, 99u);
    EXPECT_EQ(m.affinityMask(), 0u);  // no mask names it
    ASSERT_TRUE(m.runOn(5));
    EXPECT_EQ(m.affinityMask(), uint64_t{1} << 5);
    EXPECT_FALSE(m.runOn(100));
    EXPECT_FALSE(m.runOn(-1));
    EXPECT_EQ(m.currentProcessor(), 5);
    // A mask still reaches only the first 64.
    EXPECT_TRUE(m.setAffinityMask(uint64_t{1} << 63));
    EXPECT_EQ(m.cpuid(1, 0).ebx >> 24, 63u);
}

TEST(EmulatedMachine, VirtualTimeDrivesCountersAndTsc) {
    EmulatedMachine m = Machine(kTwoCpus);
    const uint32_t t0 = m.tickCountMs();
    EXPECT_EQ(m.tickCountMs(), t0 + 1);  // each read advances by 1 ms
    const int64_t c0 = m.performanceCounter();
    const uint64_t tsc0 = m.readTsc();
    m.sleepMs(100);
    EXPECT_EQ(m.performanceCounter() - c0, 100 * m.performanceFrequency() / 1000);
    EXPECT_EQ(m.readTsc() - tsc0, 200'000'000u);  // 100 ms at 2000 MHz
}

TEST(EmulatedMachine, WithoutClockTheTscStandsStill) {
    EmulatedMachine m = Machine("cpu 0\n");
    const uint64_t tsc0 = m.readTsc();
    m.sleepMs(500);
    EXPECT_EQ(m.readTsc(), tsc0);
}

TEST(EmulatedMachine, MachineWithoutCpuid) {
    EmulatedMachine m = Machine("no-cpuid\n");
    EXPECT_FALSE(m.cpuidSupported());
    EXPECT_EQ(m.processorCount(), 1);
}

TEST(EmulatedMachine, CallGateOnlyOnThe9xFamily) {
    const char* msr = "cpu 0\nmsr 0000002a : 00000000 c5140000\nmsr c0010041 : 00000000 00000000\n";
    uint32_t low = 0, high = 0;
    EmulatedMachine nt = Machine(msr);
    EXPECT_FALSE(nt.callGateMsr(false, 0x2A, &low, &high));
    EmulatedMachine w98 = Machine(std::string("os-platform 1\nos-version 4.10.2222\n") + msr);
    ASSERT_TRUE(w98.callGateMsr(false, 0x2A, &low, &high));
    EXPECT_EQ(low, 0xC5140000u);
    EXPECT_FALSE(w98.callGateMsr(false, 0x17, &low, &high));  // not in the profile
    low = 1;
    EXPECT_FALSE(w98.callGateMsr(true, 0x2A, &low, &high));  // only the FID/VID control register
    EXPECT_TRUE(w98.callGateMsr(true, 0xC0010041, &low, &high));
}

}  // namespace
}  // namespace torvek::platform
