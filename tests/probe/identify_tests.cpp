// The identification pass, and whole passes over real CPUID dumps.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "probe/core/cache.h"
#include "probe/identify/identify.h"
#include "probe_test_util.h"

namespace torvek {
namespace {

using test::Brand;
using test::BrandLeaves;
using test::kAmdLeaf0;
using test::kIntelLeaf0;
using test::Leaf;

const std::array<uint32_t, 4> kCyrixLeaf0 = {1, 0x69727943, 0x64616574, 0x736e4978};

std::string Machine(const std::array<uint32_t, 4>& leaf0, uint32_t signature, uint32_t ebx,
                    uint32_t extSignature, const std::array<uint8_t, 48>& brand) {
    return "cpu 0\n" + Leaf(0, leaf0) + Leaf(1, {signature, ebx, 0, 0}) +
           Leaf(0x80000000, {0x80000004, 0, 0, 0}) + Leaf(0x80000001, {extSignature, 0, 0, 0}) +
           BrandLeaves(brand);
}

// --- pure parts
// -----------------------------------------------------------------------------------

TEST(IntelBrand, KeepingRule) {
    struct Case {
        std::array<uint8_t, 48> brand;
        const char* kept;  // null: the brand string counts as empty
    };
    std::array<uint8_t, 48> high{};
    high.fill(0xA0);
    std::array<uint8_t, 48> full{};
    full.fill('x');
    full[5] = 'I';
    const Case cases[] = {
        {Brand(std::string(14, ' ') + "Intel(R) Pentium(R) 4 CPU 1.60GHz"),
         "Intel(R) Pentium(R) 4 CPU 1.60GHz"},
        {Brand("Intel(R) Xeon(TM) CPU 2.40GHz"), "Intel(R) Xeon(TM) CPU 2.40GHz"},
        {Brand(""), nullptr},
        {high, nullptr},
        {Brand("\x01\x02\x03"), nullptr},
        {Brand("    Mobile Intel Celeron"), "Intel Celeron"},
        {Brand("   Genuine processor"), "Genuine processor"},
    };
    for (const Case& c : cases) {
        const auto kept = probe::KeptIntelBrand(c.brand);
        if (c.kept == nullptr) {
            EXPECT_FALSE(kept.has_value()) << *kept;
        } else {
            ASSERT_TRUE(kept.has_value()) << c.kept;
            EXPECT_EQ(*kept, c.kept);
        }
    }
    // 48 bytes without a terminator: the search and the text stay within them.
    EXPECT_EQ(probe::KeptIntelBrand(full), "I" + std::string(42, 'x'));
}

TEST(ExtendedSignature, ModelAndFamily) {
    EXPECT_EQ(probe::ExtendedFamily(0x01000000), 16);
    EXPECT_EQ(probe::ExtendedFamily(0x0FF00000), 255);
    EXPECT_EQ(probe::ExtendedFamily(0x00020FF0), 0);
    EXPECT_EQ(probe::ExtendedModel(0x00020FF0), 2);
    EXPECT_EQ(probe::ExtendedModel(0x000F0000), 15);
    EXPECT_EQ(probe::ExtendedModel(0xFFF0FFFF), 0);
}

TEST(ProcessorTypes, ByVendorAndTypeBits) {
    EXPECT_STREQ(probe::ProcessorTypeText(true, false, 0x0673), "Original OEM processor");
    EXPECT_STREQ(probe::ProcessorTypeText(true, false, 0x1532), "OverDrive processor");
    EXPECT_STREQ(probe::ProcessorTypeText(true, false, 0x2683), "Dual processor");
    EXPECT_STREQ(probe::ProcessorTypeText(true, false, 0x3683), "Unknown");
    EXPECT_STREQ(probe::ProcessorTypeText(false, true, 0x3662), "Original OEM processor");
    EXPECT_STREQ(probe::ProcessorTypeText(false, false, 0x0543), "Unknown");
}

// --- whole passes
// ---------------------------------------------------------------------------------

TEST(IdentifyProcessor, IntelRightAlignedBrandExtendedFamilyAndBrandIndex) {
    auto s = test::LoadedProbeFromText(
        Machine(kIntelLeaf0, 0x16D8, 0x00000816, 0x01230000,
                Brand(std::string(8, ' ') + "Intel(R) Pentium(R) M processor 1.60GHz")));
    EXPECT_STREQ(s->cpu.Vendor, "GenuineIntel");
    EXPECT_STREQ(s->cpu.BrandString, "Intel(R) Pentium(R) M processor 1.60GHz");
    EXPECT_STREQ(s->cpu.Type, "OverDrive processor");
    EXPECT_EQ(s->step.BrandId, 0x16);
    EXPECT_EQ(s->step.ExtFamily, 0x12);
    EXPECT_EQ(s->step.ExtModel, 3);
    EXPECT_EQ(s->cpu.RevisionMajor, -1);
    EXPECT_STREQ(s->step.Revision, "C0");
    EXPECT_STREQ(s->step.Process, "90nm");

    auto f16 = test::LoadedProbeFromText(Machine(kIntelLeaf0, 0xF41, 0, 0x01000000, Brand("")));
    EXPECT_EQ(f16->step.ExtFamily, 16);
}

TEST(IdentifyProcessor, AllZeroIntelBrandLeavesBrandStringAlone) {
    auto s = test::LoadedProbeFromText(Machine(kIntelLeaf0, 0x543, 0, 0, Brand("")));
    s->brandText.set("earlier");
    probe::IdentifyProcessor(*s);
    EXPECT_STREQ(s->cpu.BrandString, "earlier");

    // Family 15: an empty brand string never gets the engineering-sample mark appended.
    auto p4 = test::LoadedProbeFromText(Machine(kIntelLeaf0, 0xF27, 0, 0, Brand("")));
    p4->brandText.set("earlier");
    probe::IdentifyProcessor(*p4);
    EXPECT_STRNE(p4->cpu.BrandString, "earlier (ES)");
}

TEST(IdentifyProcessor, EngineeringMarkStaysInsideTheBrandRoom) {
    std::array<uint8_t, 48> brand{};
    brand.fill('I');
    // Family 15 model 2 whose register 0x17 reads with bit 49 clear: " (ES)" is appended.
    auto s = test::LoadedProbeFromText(Machine(kIntelLeaf0, 0xF27, 0, 0, brand) +
                                       "msr 00000017 : 00000000 00000000\n");
    EXPECT_EQ(std::string(s->cpu.BrandString), std::string(48, 'I') + " (ES)");
    EXPECT_EQ(s->brandText.room(), 53u);
    // Register 0x17 not readable: an unread register proves nothing, no mark.
    auto unread = test::LoadedProbeFromText(Machine(kIntelLeaf0, 0xF27, 0, 0, brand));
    EXPECT_EQ(std::string(unread->cpu.BrandString), std::string(48, 'I'));
}

TEST(IdentifyProcessor, AmdKeepsTheBrandStringAsReadAndHasNoRevisionRegister) {
    auto s = test::LoadedProbeFromText(
        Machine(kAmdLeaf0, 0x6A0, 0, 0x7A0, Brand("  AMD Athlon(tm) XP 3200+")));
    EXPECT_STREQ(s->cpu.Vendor, "AuthenticAMD");
    EXPECT_STREQ(s->cpu.BrandString, "  AMD Athlon(tm) XP 3200+");
    EXPECT_STREQ(s->cpu.Type, "Original OEM processor");
    EXPECT_EQ(s->cpu.RevisionMajor, -1);
    EXPECT_EQ(s->cpu.RevisionMinor, 0);
    EXPECT_EQ(s->cpu.PlatformId, -1);
    EXPECT_STREQ(s->step.Revision, "A2");
    EXPECT_STREQ(s->step.Process, "130nm");
    EXPECT_STREQ(s->cpu.Package, "Socket A (Socket 462)");
}

TEST(IdentifyProcessor, AmdFamily15RevisionDoesNotComeFromTheLookup) {
    auto s = test::LoadedProbeFromText(
        Machine(kAmdLeaf0, 0xF4A, 0, 0xF4A, Brand("AMD Athlon(tm) 64 Processor 2800+")));
    s->revisionText.set("before");
    probe::IdentifyProcessor(*s);
    EXPECT_STRNE(s->step.Revision, "N/A");
    EXPECT_STREQ(s->step.Process, "130nm");
}

TEST(IdentifyProcessor, OtherVendor) {
    auto s = test::LoadedProbeFromText(Machine(kCyrixLeaf0, 0x543, 0, 0, Brand("Cyrix 6x86")));
    s->nameText.set("earlier name");
    s->packageText.set("earlier package");
    s->brandText.set("earlier brand");
    probe::IdentifyProcessor(*s);
    EXPECT_STREQ(s->cpu.Vendor, "CyrixInstead");
    EXPECT_STREQ(s->cpu.Type, "Unknown");
    EXPECT_EQ(s->cpu.PlatformId, -1);
    EXPECT_EQ(s->cpu.RevisionMajor, -1);
    EXPECT_STREQ(s->step.Revision, "N/A");
    EXPECT_STREQ(s->step.Process, "N/A");
    EXPECT_STREQ(s->speed.BusText, "MHz");
    EXPECT_STREQ(s->cpu.Name, "earlier name");
    EXPECT_STREQ(s->cpu.Package, "earlier package");
    EXPECT_STREQ(s->cpu.BrandString, "earlier brand");
    EXPECT_EQ(probe::L3CacheText(*s), nullptr);
}

// --- real dumps
// -----------------------------------------------------------------------------------

struct Tlb {
    const char* text;
    const char* assoc;
    int count;
};
constexpr Tlb kNone = {"", "", 0};

struct Level1 {
    const char* dataSize;
    const char* dataAssoc;
    int dataLine, dataLinesPerTag;
    const char* codeSize;
    const char* codeAssoc;
    int codeLine, codeLinesPerTag;
    Tlb codeTlb1, codeTlb2, dataTlb1, dataTlb2;
};

struct Level2 {
    const char* size;
    const char* assoc;
    int line, linesPerTag, kbytes;
    Tlb codeTlb1, codeTlb2, dataTlb1, dataTlb2;
};

struct DumpCase {
    bool shipped;  // a profile of machines/ (with registers and clock), else a test fixture
    const char* file;
    Level1 l1;
    Level2 l2;
    const char* l3;  // null: no level-3 text
    const char* ratio;
    const char* package;  // null: named elsewhere
    const char* revision;
    const char* process;
};

// Worked out from each dump's own leaves; sizes, associativity, line sizes agree with its
// expect- lines. The fixtures carry no clock and no registers: the bus clock is 0 ("MHz"), and
// where register 0x17 is read its read fails, leaving platform id 0 from the untouched snapshot
// (a Katmai with platform id 0 sits in "Slot 1").
const DumpCase kDumps[] = {
    {false,
     "intel-f6-m7-s3-pentium3-katmai.cpuid",
     {"16KBytes",
      "4-way set associative",
      32,
      0,
      "16KBytes",
      "4-way set associative",
      32,
      0,
      {"4KByte Pages", "4-way set associative", 32},
      {"4MByte Pages", "fully associative", 2},
      {"4KByte Pages", "4-way set associative", 64},
      {"4MByte Pages", "4-way set associative", 8}},
     {"512KBytes", "4-way set associative", 32, 0, 512, kNone, kNone, kNone, kNone},
     "",
     "1/2 (50%)",
     "Slot 1",
     "C0",
     "250nm"},
    {true,
     "pentium4-northwood.profile",
     {"8KBytes",
      "4-way set associative",
      64,
      0,
      "12KuOps",
      "8-way set associative",
      0,
      0,
      {"4K, 2M or 4MByte Pages", "fully associative", 64},
      kNone,
      {"4K or 4MByte Pages", "fully associative", 64},
      kNone},
     {"512KBytes", "8-way set associative", 64, 0, 512, kNone, kNone, kNone, kNone},
     "",
     "1/1 (100%)",
     "Socket 478",
     "B0",
     "130nm"},
    {false,
     "intel-f6-md-s8-pentium-m-dothan.cpuid",
     {"32KBytes",
      "8-way set associative",
      64,
      0,
      "32KBytes",
      "8-way set associative",
      64,
      0,
      {"4KByte Pages", "4-way set associative", 128},
      {"4MByte Pages", "fully associative", 2},
      {"4KByte Pages", "4-way set associative", 128},
      {"4MByte Pages", "4-way set associative", 8}},
     {"2048KBytes", "8-way set associative", 64, 0, 2048, kNone, kNone, kNone, kNone},
     "",
     "1/1 (100%)",
     "Unknown",
     "C0",
     "90nm"},
    {true,
     "athlonxp-palomino.profile",
     {"64KBytes",
      "2-way set associative",
      64,
      1,
      "64KBytes",
      "2-way set associative",
      64,
      1,
      {"2M or 4MByte pages", "Fully associative", 8},
      {"4KByte pages", "Fully associative", 16},
      {"2M or 4MByte pages", "4-way set associative", 8},
      {"4KByte pages", "Fully associative", 32}},
     {"256KBytes",
      "16-way set associative",
      64,
      1,
      256,
      {"2M or 4MByte pages", "Off", 0},
      {"4KByte pages", "4-way set associative", 256},
      {"2M or 4MByte pages", "Off", 0},
      {"4KByte pages", "4-way set associative", 256}},
     nullptr,
     "1/1 (100%)",
     "Socket A (Socket 462)",
     "A5",
     "180nm"},
    {false,
     "amd-ff-m4-sa-athlon64-clawhammer.cpuid",
     {"64KBytes",
      "2-way set associative",
      64,
      1,
      "64KBytes",
      "2-way set associative",
      64,
      1,
      {"2M or 4MByte pages", "Fully associative", 8},
      {"4KByte pages", "Fully associative", 32},
      {"2M or 4MByte pages", "Fully associative", 8},
      {"4KByte pages", "Fully associative", 32}},
     {"512KBytes",
      "16-way set associative",
      64,
      1,
      512,
      {"2M or 4MByte pages", "Off", 0},
      {"4KByte pages", "4-way set associative", 512},
      {"2M or 4MByte pages", "Off", 0},
      {"4KByte pages", "4-way set associative", 512}},
     nullptr,
     "1/1 (100%)",
     nullptr,
     nullptr,
     "130nm"},
    {false,
     "amd-f5-m8-s0-k6-2-chomper.cpuid",
     {"32KBytes",
      "2-way set associative",
      32,
      2,
      "32KBytes",
      "2-way set associative",
      32,
      2,
      kNone,
      {"4KByte pages", "1-way set associative", 64},
      kNone,
      {"4KByte pages", "2-way set associative", 128}},
     {"0KBytes", "Off", 0, 0, 0, kNone, kNone, kNone, kNone},
     nullptr,
     "1/1 (100%)",
     "Socket 7",
     "A0",
     "250nm"},
    {true,
     "pentium3-coppermine-dual-xp.profile",
     {"16KBytes",
      "4-way set associative",
      32,
      0,
      "16KBytes",
      "4-way set associative",
      32,
      0,
      {"4KByte Pages", "4-way set associative", 32},
      {"4MByte Pages", "fully associative", 2},
      {"4KByte Pages", "4-way set associative", 64},
      {"4MByte Pages", "4-way set associative", 8}},
     {"256KBytes", "8-way set associative", 32, 0, 256, kNone, kNone, kNone, kNone},
     "",
     "1/1 (100%)",
     nullptr,
     "B0",
     "180nm"},
    {true,
     "athlon64-venice.profile",
     {"64KBytes",
      "2-way set associative",
      64,
      1,
      "64KBytes",
      "2-way set associative",
      64,
      1,
      {"2M or 4MByte pages", "Fully associative", 8},
      {"4KByte pages", "Fully associative", 32},
      {"2M or 4MByte pages", "Fully associative", 8},
      {"4KByte pages", "Fully associative", 32}},
     {"512KBytes",
      "16-way set associative",
      64,
      1,
      512,
      {"2M or 4MByte pages", "Off", 0},
      {"4KByte pages", "4-way set associative", 512},
      {"2M or 4MByte pages", "Off", 0},
      {"4KByte pages", "4-way set associative", 512}},
     nullptr,
     "1/1 (100%)",
     nullptr,
     nullptr,
     "90nm"},
};

void ExpectTlb(const CacheEntry& e, const Tlb& want, const std::string& which) {
    EXPECT_STREQ(e.Text, want.text) << which;
    EXPECT_STREQ(e.Assoc, want.assoc) << which;
    EXPECT_EQ(e.Count, want.count) << which;
}

class RealDumps : public testing::TestWithParam<DumpCase> {};

TEST_P(RealDumps, CachesPackageRevisionAndProcess) {
    const DumpCase& c = GetParam();
    const std::string dir = c.shipped ? TORVEK_MACHINES : TORVEK_FIXTURES;
    auto s = test::LoadedProbeFromFile(dir + "/" + c.file);
    const CacheStatRecord& l1 = s->l1;
    EXPECT_STREQ(l1.DataSize, c.l1.dataSize);
    EXPECT_STREQ(l1.Entries[kDataCache].Assoc, c.l1.dataAssoc);
    EXPECT_EQ(l1.DataLineSize, c.l1.dataLine);
    EXPECT_EQ(l1.DataLinesPerTag, c.l1.dataLinesPerTag);
    EXPECT_STREQ(l1.CodeSize, c.l1.codeSize);
    EXPECT_STREQ(l1.Entries[kCodeCache].Assoc, c.l1.codeAssoc);
    EXPECT_EQ(l1.CodeLineSize, c.l1.codeLine);
    EXPECT_EQ(l1.CodeLinesPerTag, c.l1.codeLinesPerTag);
    ExpectTlb(l1.Entries[kCodeTlb1], c.l1.codeTlb1, "L1 code TLB 1");
    ExpectTlb(l1.Entries[kCodeTlb2], c.l1.codeTlb2, "L1 code TLB 2");
    ExpectTlb(l1.Entries[kDataTlb1], c.l1.dataTlb1, "L1 data TLB 1");
    ExpectTlb(l1.Entries[kDataTlb2], c.l1.dataTlb2, "L1 data TLB 2");

    const CacheStatRecord& l2 = s->l2;
    EXPECT_STREQ(l2.DataSize, c.l2.size);
    EXPECT_STREQ(l2.Entries[kDataCache].Assoc, c.l2.assoc);
    EXPECT_EQ(l2.DataLineSize, c.l2.line);
    EXPECT_EQ(l2.DataLinesPerTag, c.l2.linesPerTag);
    EXPECT_EQ(s->cache.l2SizeKb, c.l2.kbytes);
    EXPECT_STREQ(l2.CodeSize, "");
    ExpectTlb(l2.Entries[kCodeTlb1], c.l2.codeTlb1, "L2 code TLB 1");
    ExpectTlb(l2.Entries[kCodeTlb2], c.l2.codeTlb2, "L2 code TLB 2");
    ExpectTlb(l2.Entries[kDataTlb1], c.l2.dataTlb1, "L2 data TLB 1");
    ExpectTlb(l2.Entries[kDataTlb2], c.l2.dataTlb2, "L2 data TLB 2");

    const char* l3 = probe::L3CacheText(*s);
    if (c.l3 == nullptr) {
        EXPECT_EQ(l3, nullptr);
    } else {
        ASSERT_NE(l3, nullptr);
        EXPECT_STREQ(l3, c.l3);
    }
    probe::BuildL2Ratio(*s);
    EXPECT_STREQ(s->l2.Ratio, c.ratio);
    EXPECT_STREQ(s->l1.Ratio, "");

    if (c.package != nullptr) {
        EXPECT_STREQ(s->cpu.Package, c.package);
    }
    if (c.revision != nullptr) {
        EXPECT_STREQ(s->step.Revision, c.revision);
    }
    EXPECT_STREQ(s->step.Process, c.process);
    if (!c.shipped) {
        const int family = s->step.Family, model = s->step.Model;
        const bool reads17 = s->isIntel && ((family == 6 && model >= 5) || family > 6);
        EXPECT_EQ(s->cpu.PlatformId, reads17 ? 0 : -1);
        EXPECT_STREQ(s->speed.BusText, "MHz");
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealDumps, testing::ValuesIn(kDumps), [](const auto& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    for (char& ch : name) {
        if (ch == '-') ch = '_';
    }
    return name;
});

}  // namespace
}  // namespace torvek
