#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/emulated.h"
#include "probe/core/cpuid.h"
#include "probe/core/system.h"
#include "probe/identify/passes.h"
#include "probe_test_util.h"

namespace torvek::probe {
namespace {

std::string Leaf(uint32_t leaf, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return test::Leaf(leaf, {a, b, c, d});
}

// Leaf 0 for a vendor text of 12 characters.
std::string Vendor(const char* v) {
    uint32_t r[3];
    std::memcpy(r, v, 12);
    return Leaf(0, 1, r[0], r[2], r[1]);
}

// Extended leaves 0x80000002-4 holding a 48-byte brand string.
std::string Brand(const std::string& text) {
    return test::BrandLeaves(test::Brand(text));
}

constexpr const char* kIntel = "GenuineIntel";
constexpr const char* kAmd = "AuthenticAMD";

std::unique_ptr<ProbeState> Probe(const std::string& leaves, const std::string& header = "") {
    return test::LoadedProbeFromText(header + "cpu 0\n" + leaves);
}

TEST(Cpuid, AmdLevel2SizeWithTheSpitfireException) {
    struct Case {
        uint32_t signature;
        uint32_t ecx;
        int expectedKb;
    } cases[] = {
        {0x630, 0x00010000, 64},   // family 6 model 3 stepping 0 reports 1 KByte: it has 64
        {0x631, 0x00010000, 1},    // any other stepping keeps what the leaf says
        {0x642, 0x01004220, 256},  // bits 31..16 of ECX
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        auto s = Probe(Vendor(kAmd) + Leaf(1, c.signature, 0, 0, 0) +
                       Leaf(0x80000000, 0x80000006, 0, 0, 0) + Leaf(0x80000006, 0, 0, c.ecx, 0));
        EXPECT_EQ(s->cache.l2SizeKb, c.expectedKb);
    }
}

TEST(Cpuid, Level2SizeNeedsAmdAndLeaf6) {
    auto intel =
        Probe(Vendor(kIntel) + Leaf(1, 0x630, 0, 0, 0) + Leaf(0x80000000, 0x80000006, 0, 0, 0) +
              Leaf(0x80000006, 0, 0, 0x01004220, 0));
    EXPECT_EQ(intel->cache.l2SizeKb, 0);
    auto shortAmd =
        Probe(Vendor(kAmd) + Leaf(1, 0x642, 0, 0, 0) + Leaf(0x80000000, 0x80000005, 0, 0, 0) +
              Leaf(0x80000006, 0, 0, 0x01004220, 0));
    EXPECT_EQ(shortAmd->cache.l2SizeKb, 0);
}

TEST(Cpuid, BrandStringLosesOnlyTrailingBlanks) {
    struct Case {
        std::string brand;
        std::string kept;  // the 48 bytes read as a C string
    } cases[] = {
        {std::string(14, ' ') + "Intel(R) Pentium(R) 4 CPU 1.60GHz",
         std::string(14, ' ') + "Intel(R) Pentium(R) 4 CPU 1.60GHz"},
        {"AMD Athlon(tm) Processor" + std::string(24, ' '), "AMD Athlon(tm) Processor"},
        // Ends in a NUL: the blanks before it stay.
        {"AMD Athlon(tm)   ", "AMD Athlon(tm)   "},
        // All blanks: index 0 is never examined.
        {std::string(48, ' '), " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brand);
        auto s = Probe(Vendor(kIntel) + Leaf(1, 0xF24, 0, 0, 0) +
                       Leaf(0x80000000, 0x80000004, 0, 0, 0) + Brand(c.brand));
        const std::string kept(reinterpret_cast<const char*>(s->raw.brand.data()),
                               strnlen(reinterpret_cast<const char*>(s->raw.brand.data()), 48));
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(Cpuid, ExtendedLeavesNeedTheirCount) {
    // Extended maximum without 0x80 in bits 31..24: nothing extended is read.
    auto bogus =
        Probe(Vendor(kAmd) + Leaf(1, 0x642, 0, 0, 0) + Leaf(0x80000000, 0x00000008, 0, 0, 0) +
              Leaf(0x80000001, 0x742, 0, 0, 0xFFFFFFFF) + Brand("AMD Athlon"));
    EXPECT_EQ(bogus->raw.ext1Edx, 0u);
    EXPECT_EQ(bogus->raw.brand[0], 0);
    EXPECT_EQ(bogus->extFlags.ThreeDNow, 0);
    // Three extended leaves: leaf 0x80000001 but no brand string.
    auto three =
        Probe(Vendor(kAmd) + Leaf(1, 0x642, 0, 0, 0) + Leaf(0x80000000, 0x80000003, 0, 0, 0) +
              Leaf(0x80000001, 0x742, 0, 0, 0x80000000) + Brand("AMD Athlon"));
    EXPECT_EQ(three->extFlags.ThreeDNow, kYes);
    EXPECT_EQ(three->step.ExtFamily, 7);
    EXPECT_EQ(three->raw.brand[0], 0);
}

TEST(Cpuid, StepFieldsFromLeaf1AndExtendedLeaf) {
    auto s = Probe(Vendor(kAmd) + Leaf(1, 0x00020FF0, 0, 0, 0) +
                   Leaf(0x80000000, 0x80000001, 0, 0, 0) + Leaf(0x80000001, 0x00020FF1, 0, 0, 0));
    EXPECT_EQ(s->step.Stepping, 0);
    EXPECT_EQ(s->step.Model, 15);
    EXPECT_EQ(s->step.Family, 15);
    EXPECT_EQ(s->step.ExtStepping, 1);
}

TEST(Cpuid, HyperThreadingOnK8OnlyWithExtendedModel2) {
    for (uint32_t extModel : {1u, 2u}) {
        SCOPED_TRACE(extModel);
        const uint32_t sig = extModel << 16 | 0xFB1;
        auto s = Probe(Vendor(kAmd) + Leaf(1, sig, 0, 0, 1u << 28) +
                       Leaf(0x80000000, 0x80000001, 0, 0, 0) + Leaf(0x80000001, sig, 0, 0, 0));
        const int16_t expected = extModel == 2 ? kYes : kNo;
        EXPECT_EQ(s->stdFlags.HTT, expected);
        EXPECT_EQ(s->stdFlags.HttOrThermal, expected);
    }
}

TEST(Cpuid, AmdIgnoresIntelOnlyBits) {
    const uint32_t edx = 1u << 18 | 1u << 21 | 1u << 22 | 1u << 27 | 1u << 29 | 1u << 31 | 1u << 28;
    auto s = Probe(Vendor(kAmd) + Leaf(1, 0x6A0, 0, 0xFFFFFFFF, edx) +
                   Leaf(0x80000000, 0x80000001, 0, 0, 0) +
                   Leaf(0x80000001, 0x7A0, 0, 0xFFFFFFFF, 1u << 20));
    const StdFlagsRecord& f = s->stdFlags;
    for (int16_t flag : {f.PSN, f.DS, f.ACPI, f.SS, f.TM, f.PBE, f.HTT, f.HttOrThermal, f.MONITOR,
                         f.DSCPL, f.EIST, f.TM2, f.CNXTID, f.CX16, f.XTPR}) {
        EXPECT_EQ(flag, kNo);
    }
    EXPECT_EQ(f.SSE3, kYes);         // ECX bit 0 counts for any vendor
    EXPECT_EQ(s->extFlags.NX, kNo);  // family 6: not above 6
    EXPECT_EQ(s->extFlags.XD, kNo);
    EXPECT_EQ(s->extFlags.ExtEcx20, kNo);
}

TEST(Cpuid, IntelOnlyBitsOnIntel) {
    const uint32_t edx = 1u << 18 | 1u << 21 | 1u << 22 | 1u << 27 | 1u << 29 | 1u << 31;
    auto s = Probe(
        Vendor(kIntel) + Leaf(1, 0xF41, 0, 1u << 3 | 1u << 13, edx) +
        Leaf(0x80000000, 0x80000001, 0, 0, 0) +
        Leaf(0x80000001, 0, 0, 1u << 20, 1u << 11 | 1u << 20 | 1u << 29 | 1u << 22 | 1u << 31));
    const StdFlagsRecord& f = s->stdFlags;
    for (int16_t flag :
         {f.PSN, f.DS, f.ACPI, f.SS, f.TM, f.PBE, f.MONITOR, f.CX16, f.HttOrThermal}) {
        EXPECT_EQ(flag, kYes);
    }
    EXPECT_EQ(f.HTT, kNo);
    const ExtFlagsRecord& x = s->extFlags;
    EXPECT_EQ(x.SYSCALL, kYes);
    EXPECT_EQ(x.XD, kYes);
    EXPECT_EQ(x.LM, kYes);
    EXPECT_EQ(x.ExtEcx20, kYes);
    EXPECT_EQ(x.NX, kNo);
    EXPECT_EQ(x.MMXExt, kNo);     // AMD only
    EXPECT_EQ(x.ThreeDNow, kNo);  // AMD only
}

TEST(Cpuid, AmdExtendedFlagsByFamily) {
    const uint32_t xedx = 1u << 19 | 1u << 20 | 1u << 29;
    auto k7 = Probe(Vendor(kAmd) + Leaf(1, 0x6A0, 0, 0, 0) + Leaf(0x80000000, 0x80000001, 0, 0, 0) +
                    Leaf(0x80000001, 0x7A0, 0, 0, xedx));
    EXPECT_EQ(k7->extFlags.MP, kYes);
    EXPECT_EQ(k7->extFlags.LM, kNo);
    EXPECT_EQ(k7->extFlags.NX, kNo);
    auto k8 = Probe(Vendor(kAmd) + Leaf(1, 0xF4A, 0, 0, 0) + Leaf(0x80000000, 0x80000001, 0, 0, 0) +
                    Leaf(0x80000001, 0xF4A, 0, 0, xedx));
    EXPECT_EQ(k8->extFlags.MP, kNo);
    EXPECT_EQ(k8->extFlags.LM, kYes);
    EXPECT_EQ(k8->extFlags.NX, kYes);
}

TEST(Cpuid, BothMmxFlagsAgree) {
    for (const char* vendor : {kIntel, kAmd, "CyrixInstead"}) {
        for (uint32_t edx : {0u, 1u << 23}) {
            auto s = Probe(Vendor(vendor) + Leaf(1, 0x580, 0, 0, edx));
            EXPECT_EQ(s->stdFlags.MMX, s->extFlags.MMX) << vendor;
            EXPECT_EQ(s->stdFlags.MMX, edx ? kYes : kNo) << vendor;
        }
    }
}

TEST(Cpuid, FrequencyControlNeverOnIntel) {
    const std::string ext = Leaf(0x80000000, 0x80000007, 0, 0, 0) + Leaf(0x80000007, 0, 0, 0, 0x6);
    EXPECT_EQ(Probe(Vendor(kIntel) + Leaf(1, 0x6F6, 0, 0, 0) + ext)->stdFlags.FidControl, kNo);
    EXPECT_EQ(Probe(Vendor(kAmd) + Leaf(1, 0xF4A, 0, 0, 0) + ext)->stdFlags.FidControl, kYes);
    EXPECT_EQ(Probe(Vendor("CentaurHauls") + Leaf(1, 0x6A9, 0, 0, 0) + ext)->stdFlags.FidControl,
              kYes);
}

TEST(Cpuid, ThermalSensorSetsHttOrThermal) {
    const std::string ext = Leaf(0x80000000, 0x80000007, 0, 0, 0) + Leaf(0x80000007, 0, 0, 0, 0x1);
    auto amd = Probe(Vendor(kAmd) + Leaf(1, 0xF4A, 0, 0, 0) + ext);
    EXPECT_EQ(amd->stdFlags.HttOrThermal, kYes);
    EXPECT_EQ(amd->stdFlags.HTT, kNo);
    auto other = Probe(Vendor("CyrixInstead") + Leaf(1, 0x520, 0, 0, 1u << 29) + ext);
    EXPECT_EQ(other->stdFlags.HttOrThermal, kNo);
}

TEST(Cpuid, MachineWithoutCpuid) {
    auto s = test::LoadedProbeFromText("no-cpuid\n");
    EXPECT_FALSE(CpuidSupported(*s));
    EXPECT_FALSE(s->isIntel);
    EXPECT_FALSE(s->isAmd);
    EXPECT_EQ(s->raw.leaf1Eax, 0u);
    EXPECT_EQ(s->raw.vendor[0], '\0');
    EXPECT_EQ(s->step.Family, 0);
    const StdFlagsRecord none{};
    EXPECT_EQ(std::memcmp(&s->stdFlags, &none, sizeof none), 0);
}

TEST(Cpuid, OtherVendorGetsOnlyAnyVendorFlags) {
    auto s = Probe(Vendor("CyrixInstead") + Leaf(1, 0x520, 0, 0xFFFFFFFF, 0xFFFFFFFF) +
                   Leaf(0x80000000, 0x80000001, 0, 0, 0) +
                   Leaf(0x80000001, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_FALSE(s->isIntel);
    EXPECT_FALSE(s->isAmd);
    EXPECT_STREQ(s->raw.vendor.data(), "CyrixInstead");
    EXPECT_EQ(s->stdFlags.FPU, kYes);
    EXPECT_EQ(s->stdFlags.SSE3, kYes);
    EXPECT_EQ(s->stdFlags.PSN, kNo);
    EXPECT_EQ(s->stdFlags.HTT, kNo);
    const ExtFlagsRecord& x = s->extFlags;
    EXPECT_EQ(x.MMX, kYes);
    for (int16_t flag :
         {x.SYSCALL, x.MP, x.MMXExt, x.ThreeDNow, x.ThreeDNowExt, x.LM, x.NX, x.XD, x.ExtEcx20}) {
        EXPECT_EQ(flag, kNo);
    }
}

TEST(Cpuid, VendorComparisonIsExact) {
    EXPECT_FALSE(Probe(Vendor("genuineintel") + Leaf(1, 0x6F6, 0, 0, 0))->isIntel);
    EXPECT_FALSE(Probe(Vendor("AuthenticAMd") + Leaf(1, 0xF4A, 0, 0, 0))->isAmd);
}

TEST(Cpuid, FlagsOnlyEverGetSetButFidControlIsRewritten) {
    auto s = Probe(Vendor(kAmd) + Leaf(1, 0xF4A, 0, 0, 1u << 23) +
                   Leaf(0x80000000, 0x80000007, 0, 0, 0) + Leaf(0x80000007, 0, 0, 0, 2));
    ASSERT_EQ(s->stdFlags.MMX, kYes);
    ASSERT_EQ(s->stdFlags.FidControl, kYes);
    auto& machine = static_cast<platform::EmulatedMachine&>(*s->platform);
    machine.currentCpu().leaves[{1, 0}].edx = 0;
    machine.currentCpu().leaves[{0x80000007, 0}].edx = 0;
    AcquireCpuid(*s);
    EXPECT_EQ(s->stdFlags.MMX, kYes);
    EXPECT_EQ(s->stdFlags.FidControl, kNo);
}

const char* kTwoProcessors =
    "cpu 0\n"
    "leaf 00000000 sub 00000000 : 00000002 756e6547 6c65746e 49656e69\n"
    "leaf 00000001 sub 00000000 : 00000681 00000000 00000000 0383fbff\n"
    "cpu 1\n"
    "leaf 00000000 sub 00000000 : 00000002 756e6547 6c65746e 49656e69\n"
    "leaf 00000001 sub 00000000 : 00000683 00000000 00000000 0383fbff\n";

TEST(System, SelectingAProcessorReidentifiesIt) {
    auto s = test::LoadedProbeFromText(kTwoProcessors);
    EXPECT_EQ(ProcessorCount(*s), 2);
    EXPECT_EQ(s->step.Stepping, 1);
    SelectProcessor(*s, 1);
    EXPECT_EQ(s->step.Stepping, 3);
    EXPECT_EQ(s->platform->currentProcessor(), 1);
    // An index of 32 or more, or one naming no processor, is refused: the library stays.
    for (int bad : {2, 32, 33, -1}) {
        SCOPED_TRACE(bad);
        const uint32_t before = s->platform->tickCountMs();
        SelectProcessor(*s, bad);
        EXPECT_EQ(s->platform->currentProcessor(), 1);
        EXPECT_EQ(s->step.Stepping, 3);
        EXPECT_GE(s->platform->tickCountMs() - before, 250u);  // it still waits
    }
    SelectProcessor(*s, 0);
    EXPECT_EQ(s->step.Stepping, 1);
}

TEST(System, CountStopsAtWhatAMaskReachesAndSaysSo) {
    for (int processors : {1, 64, 65, 300}) {
        SCOPED_TRACE(processors);
        std::string text;
        for (int n = 0; n < processors; ++n) {
            text += "cpu " + std::to_string(n) + "\n" +
                    test::Leaf(0, {1, 0x756e6547, 0x6c65746e, 0x49656e69}) +
                    test::Leaf(1, {0x681, static_cast<uint32_t>(n) << 24, 0, 0x0383fbff});
        }
        auto s = test::LoadedProbeFromText(text);
        EXPECT_EQ(s->platform->processorCount(), processors);
        EXPECT_EQ(ProcessorCount(*s), std::min(processors, 64));
        std::ostringstream told;
        TellProcessorsLeftOut(*s, told);
        EXPECT_EQ(told.str(), processors <= 64
                                  ? ""
                                  : "torvek: the machine has " + std::to_string(processors) +
                                        " logical processors; the processor count and selection "
                                        "reach the first 64, " +
                                        std::to_string(processors - 64) + " are left out\n");
    }
}

TEST(System, Windows98HasOneProcessorAndNoSwitch) {
    auto s = test::LoadedProbeFromText(std::string("os-platform 1\nos-version 4.10.2222\n") +
                                       kTwoProcessors);
    EXPECT_FALSE(IsNtFamily(*s));
    EXPECT_EQ(ProcessorCount(*s), 1);
    const uint32_t before = s->platform->tickCountMs();
    SelectProcessor(*s, 1);
    EXPECT_EQ(s->platform->tickCountMs(), before + 1);  // no wait, nothing done
    EXPECT_EQ(s->step.Stepping, 1);
}

TEST(System, FailedVersionQueryIsNotNt) {
    auto s = test::LoadedProbeFromText(std::string("os-version-fails\n") + kTwoProcessors);
    EXPECT_FALSE(IsNtFamily(*s));
    EXPECT_EQ(ProcessorCount(*s), 1);
}

TEST(System, ThirtyTwoBitOnSixtyFourBit) {
    EXPECT_EQ(IsWow64(*test::LoadedProbeFromText("wow64 1\ncpu 0\n")), 1);
    EXPECT_EQ(IsWow64(*test::LoadedProbeFromText("cpu 0\n")), 0);
}

TEST(System, LoadPinsToProcessorZero) {
    auto p = test::EmulatedFromText(kTwoProcessors);
    p->setAffinityMask(2);
    auto s = test::LoadedProbe(std::move(p));
    EXPECT_EQ(s->platform->currentProcessor(), 0);
    EXPECT_EQ(s->step.Stepping, 1);
}

}  // namespace
}  // namespace torvek::probe
