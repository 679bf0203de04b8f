// Cache and TLB decoding: Intel leaf-2 descriptors, AMD extended leaves, the level-2 ratio.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/emulated.h"
#include "probe/core/cache.h"
#include "probe_test_util.h"

namespace torvek {
namespace {

using test::Brand;
using test::BrandLeaves;
using test::kAmdLeaf0;
using test::kIntelLeaf0;
using test::Leaf;

using probe::ProbeState;

// An Intel machine with the given signature and leaf-2 registers.
std::string IntelProfile(uint32_t signature, std::array<uint32_t, 4> leaf2) {
    return "cpu 0\n" + Leaf(0, kIntelLeaf0) + Leaf(1, {signature, 0, 0, 0}) + Leaf(2, leaf2);
}

// An AMD machine with the given signature and extended leaves 0x80000005 and 0x80000006.
std::string AmdProfile(uint32_t signature, std::array<uint32_t, 4> ext5,
                       std::array<uint32_t, 4> ext6) {
    return "cpu 0\n" + Leaf(0, kAmdLeaf0) + Leaf(1, {signature, 0, 0, 0}) +
           Leaf(0x80000000, {0x80000006, 0, 0, 0}) + Leaf(0x80000001, {signature, 0, 0, 0}) +
           Leaf(0x80000005, ext5) + Leaf(0x80000006, ext6);
}

struct Tlb {
    std::string text;
    std::string assoc;
    int count;
};

void ExpectTlb(const CacheEntry& e, const Tlb& want, const char* which) {
    EXPECT_EQ(std::string(e.Text), want.text) << which;
    EXPECT_EQ(std::string(e.Assoc), want.assoc) << which;
    EXPECT_EQ(e.Count, want.count) << which;
}

const Tlb kNoTlb = {"", "", 0};

// --- Intel descriptors
// ----------------------------------------------------------------------------

struct IntelCase {
    const char* name;
    uint32_t signature;
    std::array<uint32_t, 4> leaf2;
    const char* dataSize;
    const char* dataAssoc;
    int dataLine;
    const char* codeSize;
    const char* codeAssoc;
    int codeLine;
    Tlb codeTlb1, codeTlb2, dataTlb1, dataTlb2;
    const char* l2Size;
    const char* l2Assoc;
    int l2Line;
    int l2Kb;
    const char* l3;
    int l3Kb;
};

const IntelCase kIntelCases[] = {
    // 0x2C and 0x30 as on a Pentium M, with 0x02 and 0x7D.
    {"PentiumM",
     0x695,
     {0x02302C01, 0, 0, 0x7D},
     "32KBytes",
     "8-way set associative",
     64,
     "32KBytes",
     "8-way set associative",
     64,
     {"4MByte Pages", "fully associative", 2},
     kNoTlb,
     kNoTlb,
     kNoTlb,
     "2048KBytes",
     "8-way set associative",
     64,
     2048,
     "",
     0},
    // Trace cache on family 15: capacity, associativity, line size 0.
    {"Pentium4Trace",
     0xF24,
     {0x665B5001, 0, 0, 0x007B7040},
     "8KBytes",
     "4-way set associative",
     64,
     "12KuOps",
     "8-way set associative",
     0,
     {"4K, 2M or 4MByte Pages", "fully associative", 64},
     kNoTlb,
     {"4K or 4MByte Pages", "fully associative", 64},
     kNoTlb,
     "512KBytes",
     "8-way set associative",
     64,
     512,
     "",
     0},
    // Three instruction TLB descriptors: only the first two are reported.
    {"ThreeCodeTlbs",
     0x686,
     {0xB0500101, 0, 0, 0x0C08},
     "16KBytes",
     "4-way set associative",
     32,
     "16KBytes",
     "4-way set associative",
     32,
     {"4KByte Pages", "4-way set associative", 32},
     {"4K, 2M or 4MByte Pages", "fully associative", 64},
     kNoTlb,
     kNoTlb,
     "0KBytes",
     "",
     0,
     0,
     "",
     0},
    // Level 3 from 0x29; no level-2 descriptor gives "0KBytes".
    {"Level3",
     0xF25,
     {0x00002901, 0, 0, 0},
     "",
     "",
     0,
     "",
     "",
     0,
     kNoTlb,
     kNoTlb,
     kNoTlb,
     kNoTlb,
     "0KBytes",
     "",
     0,
     0,
     "4096KBytes",
     4096},
    // Descriptors in other registers, unknown bytes (0x40, 0xF0) and data TLBs in order.
    {"DataTlbs",
     0x6B1,
     {0x5D040301, 0x000000F0, 0x00004000, 0x00860A00},
     "8KBytes",
     "2-way set associative",
     32,
     "",
     "",
     0,
     kNoTlb,
     kNoTlb,
     {"4KByte Pages", "4-way set associative", 64},
     {"4MByte Pages", "4-way set associative", 8},
     "512KBytes",
     "4-way set associative",
     64,
     512,
     "",
     0},
    // Families 5 and 4 have fixed answers and read no leaf 2.
    {"P54C",
     0x526,
     {0x00000C01, 0, 0, 0},
     "8KBytes",
     "4-way set associative",
     2,
     "8KBytes",
     "4-way set associative",
     2,
     kNoTlb,
     kNoTlb,
     kNoTlb,
     kNoTlb,
     "0KBytes",
     "",
     0,
     0,
     nullptr,
     0},
    {"PentiumMmx",
     0x543,
     {0, 0, 0, 0},
     "16KBytes",
     "4-way set associative",
     2,
     "16KBytes",
     "4-way set associative",
     2,
     kNoTlb,
     kNoTlb,
     kNoTlb,
     kNoTlb,
     "0KBytes",
     "",
     0,
     0,
     nullptr,
     0},
    {"I486Model8",
     0x480,
     {0, 0, 0, 0},
     "8KBytes",
     "N/A",
     1,
     "N/A",
     "",
     0,
     kNoTlb,
     kNoTlb,
     kNoTlb,
     kNoTlb,
     "0KBytes",
     "",
     0,
     0,
     nullptr,
     0},
    {"I486Model4",
     0x441,
     {0, 0, 0, 0},
     "16KBytes",
     "N/A",
     1,
     "N/A",
     "",
     0,
     kNoTlb,
     kNoTlb,
     kNoTlb,
     kNoTlb,
     "0KBytes",
     "",
     0,
     0,
     nullptr,
     0},
};

class IntelDescriptors : public testing::TestWithParam<IntelCase> {};

TEST_P(IntelDescriptors, FillRecords) {
    const IntelCase& c = GetParam();
    auto s = test::LoadedProbeFromText(IntelProfile(c.signature, c.leaf2));
    const CacheStatRecord& l1 = s->l1;
    const CacheStatRecord& l2 = s->l2;
    EXPECT_EQ(std::string(l1.DataSize), c.dataSize);
    EXPECT_EQ(std::string(l1.Entries[kDataCache].Assoc), c.dataAssoc);
    EXPECT_EQ(l1.DataLineSize, c.dataLine);
    EXPECT_EQ(l1.DataLinesPerTag, 0);
    EXPECT_EQ(std::string(l1.CodeSize), c.codeSize);
    EXPECT_EQ(std::string(l1.Entries[kCodeCache].Assoc), c.codeAssoc);
    EXPECT_EQ(l1.CodeLineSize, c.codeLine);
    EXPECT_EQ(l1.CodeLinesPerTag, 0);
    ExpectTlb(l1.Entries[kCodeTlb1], c.codeTlb1, "code TLB 1");
    ExpectTlb(l1.Entries[kCodeTlb2], c.codeTlb2, "code TLB 2");
    ExpectTlb(l1.Entries[kDataTlb1], c.dataTlb1, "data TLB 1");
    ExpectTlb(l1.Entries[kDataTlb2], c.dataTlb2, "data TLB 2");
    EXPECT_EQ(std::string(l2.DataSize), c.l2Size);
    EXPECT_EQ(std::string(l2.Entries[kDataCache].Assoc), c.l2Assoc);
    EXPECT_EQ(l2.DataLineSize, c.l2Line);
    EXPECT_EQ(s->cache.l2SizeKb, c.l2Kb);
    const char* l3 = probe::L3CacheText(*s);
    if (c.l3 == nullptr) {
        EXPECT_EQ(l3, nullptr);
    } else {
        ASSERT_NE(l3, nullptr);
        EXPECT_EQ(std::string(l3), c.l3);
    }
    EXPECT_EQ(s->cache.l3SizeKb, c.l3Kb);
    // No record text is ever null.
    for (const CacheStatRecord* r : {&l1, &l2}) {
        for (const CacheEntry& e : r->Entries) {
            EXPECT_NE(e.Text, nullptr);
            EXPECT_NE(e.Assoc, nullptr);
        }
        EXPECT_NE(r->Ratio, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IntelDescriptors, testing::ValuesIn(kIntelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A machine whose leaf 2 answers a different register set on every execution.
class SequencedLeaf2 : public platform::EmulatedMachine {
  public:
    SequencedLeaf2(platform::MachineProfile p, std::vector<platform::CpuidRegs> answers)
        : EmulatedMachine(std::move(p)), answers_(std::move(answers)) {}
    platform::CpuidRegs cpuid(uint32_t leaf, uint32_t subleaf) override {
        if (leaf != 2) return EmulatedMachine::cpuid(leaf, subleaf);
        const size_t i = std::min(calls++, answers_.size() - 1);
        return answers_[i];
    }
    size_t calls = 0;

  private:
    std::vector<platform::CpuidRegs> answers_;
};

TEST(IntelCaches, Leaf2RunsAsOftenAsItsCountAndKeepsTheLastAnswer) {
    auto parsed = platform::parseProfile(IntelProfile(0x686, {0, 0, 0, 0}), "leaf2");
    ASSERT_TRUE(parsed.profile);
    // The count is 3: the first two answers are overwritten by the third.
    auto machine = std::make_unique<SequencedLeaf2>(
        *parsed.profile,
        std::vector<platform::CpuidRegs>{
            {0x00000A03, 0, 0, 0}, {0x00006603, 0, 0, 0}, {0x00000C03, 0, 0, 0x43}});
    SequencedLeaf2* seen = machine.get();
    auto s = test::LoadedProbe(std::move(machine));
    EXPECT_EQ(seen->calls, 3u);
    EXPECT_STREQ(s->l1.DataSize, "16KBytes");
    EXPECT_EQ(s->l1.DataLineSize, 32);
    EXPECT_STREQ(s->l2.DataSize, "512KBytes");

    // A second decode runs the leaf three more times.
    probe::DecodeIntelCaches(*s, 6);
    EXPECT_EQ(seen->calls, 6u);
}

TEST(IntelCaches, EarlierDescriptorsStayWhenALaterPassFindsNone) {
    auto parsed = platform::parseProfile(IntelProfile(0x686, {0, 0, 0, 0}), "slots");
    ASSERT_TRUE(parsed.profile);
    auto machine = std::make_unique<SequencedLeaf2>(
        *parsed.profile, std::vector<platform::CpuidRegs>{{0x0C030101, 0, 0, 0x82}, {1, 0, 0, 0}});
    auto s = test::LoadedProbe(std::move(machine));
    EXPECT_STREQ(s->l1.DataSize, "16KBytes");
    probe::DecodeIntelCaches(*s, 6);  // leaf 2 now holds no descriptor
    EXPECT_STREQ(s->l1.DataSize, "16KBytes");
    EXPECT_STREQ(s->l1.Entries[kCodeTlb1].Text, "4KByte Pages");
    EXPECT_STREQ(s->l1.Entries[kDataTlb1].Text, "4KByte Pages");
    EXPECT_STREQ(s->l2.DataSize, "256KBytes");
    EXPECT_EQ(s->cache.l2SizeKb, 256);
}

TEST(IntelCaches, LevelThreeTextIsNullOnAmdAndOtherVendors) {
    auto amd = test::LoadedProbeFromText(AmdProfile(0x6A0, {}, {}));
    EXPECT_EQ(probe::L3CacheText(*amd), nullptr);
    auto other = test::LoadedProbeFromText(
        "cpu 0\n" + Leaf(0, {1, 0x69727943, 0x64616574, 0x736e4978}) + Leaf(1, {0x543, 0, 0, 0}));
    EXPECT_EQ(probe::L3CacheText(*other), nullptr);
    EXPECT_STREQ(other->l1.DataSize, "");
    EXPECT_STREQ(other->l2.DataSize, "");
}

// --- AMD extended leaves
// --------------------------------------------------------------------------

TEST(AmdCaches, Level1AndLevel2FromExtendedLeaves) {
    // Level 1: data 64K 2-way, 1 line per tag, 64-byte lines; code 32K fully associative.
    // TLBs: data 2M/4M 8 entries 4-way, data 4K 32 fully; code 2M/4M 16 2-way, code 4K 0 (absent).
    // Level 2: EAX 0x6010F020, EBX 0x20404200, ECX 512 KBytes code 6, 2 lines per tag, 64 bytes.
    auto s = test::LoadedProbeFromText(AmdProfile(0xF4A,
                                                  {0x04080216, 0xFF200000, 0x40020140, 0x20FF0140},
                                                  {0x6010F020, 0x20404200, 0x02006240, 0}));
    const CacheStatRecord& l1 = s->l1;
    EXPECT_STREQ(l1.DataSize, "64KBytes");
    EXPECT_STREQ(l1.Entries[kDataCache].Assoc, "2-way set associative");
    EXPECT_EQ(l1.DataLinesPerTag, 1);
    EXPECT_EQ(l1.DataLineSize, 64);
    EXPECT_STREQ(l1.CodeSize, "32KBytes");
    EXPECT_STREQ(l1.Entries[kCodeCache].Assoc, "Full associative");
    EXPECT_EQ(l1.CodeLinesPerTag, 1);
    EXPECT_EQ(l1.CodeLineSize, 64);
    ExpectTlb(l1.Entries[kDataTlb1], {"2M or 4MByte pages", "4-way set associative", 8}, "d1");
    ExpectTlb(l1.Entries[kDataTlb2], {"4KByte pages", "Fully associative", 32}, "d2");
    ExpectTlb(l1.Entries[kCodeTlb1], {"2M or 4MByte pages", "2-way set associative", 0x16}, "c1");
    ExpectTlb(l1.Entries[kCodeTlb2], kNoTlb, "c2");

    const CacheStatRecord& l2 = s->l2;
    EXPECT_STREQ(l2.DataSize, "512KBytes");
    EXPECT_EQ(s->cache.l2SizeKb, 512);
    EXPECT_STREQ(l2.Entries[kDataCache].Assoc, "8-way set associative");
    EXPECT_EQ(l2.DataLinesPerTag, 2);
    EXPECT_EQ(l2.DataLineSize, 64);
    // Level-2 TLBs on family 15, zero entries included.
    ExpectTlb(l2.Entries[kCodeTlb1], {"2M or 4MByte pages", "Fully associative", 0x020}, "c1");
    ExpectTlb(l2.Entries[kCodeTlb2], {"4KByte pages", "4-way set associative", 0x200}, "c2");
    ExpectTlb(l2.Entries[kDataTlb1], {"2M or 4MByte pages", "8-way set associative", 0x010}, "d1");
    ExpectTlb(l2.Entries[kDataTlb2], {"4KByte pages", "2-way set associative", 0x040}, "d2");
    EXPECT_STREQ(l2.CodeSize, "");
}

TEST(AmdCaches, AssociativityCodes) {
    struct Case {
        uint8_t tlbCode;  // byte 3 of leaf 0x80000005
        const char* tlbText;
        uint8_t cacheCode;  // byte 10
        const char* cacheText;
        unsigned l2Code;  // ECX bits 15..12 of leaf 0x80000006
        const char* l2Text;
    };
    const Case cases[] = {
        {0xFF, "Fully associative", 0xFF, "Fully associative", 0x6, "8-way set associative"},
        {0x00, "Reserved", 0x00, "0-way set associative", 0xF, "Fully associative"},
        {0x01, "1-way set associative", 0x04, "4-way set associative", 0x3, ""},
        {0x10, "16-way set associative", 0x08, "8-way set associative", 0x0, "Off"},
        {0x02, "2-way set associative", 0x02, "2-way set associative", 0x1, "Direct mapped"},
        {0x04, "4-way set associative", 0x10, "16-way set associative", 0x8,
         "16-way set associative"},
        {0x08, "8-way set associative", 0x01, "1-way set associative", 0x2,
         "2-way set associative"},
        {0x08, "8-way set associative", 0x01, "1-way set associative", 0x4,
         "4-way set associative"},
        {0x08, "8-way set associative", 0x01, "1-way set associative", 0xE, ""},
    };
    for (const Case& c : cases) {
        const uint32_t eax = uint32_t{c.tlbCode} << 24 | 0x08 << 16;
        const uint32_t ecx = 0x40000040 | uint32_t{c.cacheCode} << 16;
        auto s = test::LoadedProbeFromText(
            AmdProfile(0x6A0, {eax, 0, ecx, 0}, {0, 0, 0x01000040 | c.l2Code << 12, 0}));
        EXPECT_STREQ(s->l1.Entries[kDataTlb1].Assoc, c.tlbText) << int{c.tlbCode};
        EXPECT_STREQ(s->l1.Entries[kDataCache].Assoc, c.cacheText) << int{c.cacheCode};
        EXPECT_STREQ(s->l2.Entries[kDataCache].Assoc, c.l2Text) << c.l2Code;
        EXPECT_STREQ(s->l2.Entries[kCodeTlb1].Assoc, "Off");  // EAX of 0x80000006 is 0
    }
}

TEST(AmdCaches, Family5HasNoLevel2TlbsAndFamily4Overrides) {
    auto k6 = test::LoadedProbeFromText(
        AmdProfile(0x580, {0, 0x02800140, 0x20020220, 0x20020220}, {0x1234F567, 0, 0, 0}));
    EXPECT_STREQ(k6->l2.Entries[kCodeTlb1].Text, "");
    EXPECT_EQ(k6->l2.Entries[kCodeTlb1].Count, 0);
    EXPECT_STREQ(k6->l1.DataSize, "32KBytes");

    for (uint32_t sig : {0x484u, 0x4F4u}) {
        auto am486 = test::LoadedProbeFromText(
            AmdProfile(sig, {0, 0, 0x40020140, 0x40020140}, {0, 0, 0, 0}));
        EXPECT_STREQ(am486->l1.CodeSize, "N/A");
        EXPECT_STREQ(am486->l1.DataSize, sig == 0x484 ? "16KBytes" : "8KBytes");
        EXPECT_EQ(am486->l1.DataLineSize, 1);
        EXPECT_STREQ(am486->l1.Entries[kDataCache].Assoc, "");
        EXPECT_STREQ(am486->l1.Entries[kCodeCache].Assoc, "2-way set associative");
    }
}

TEST(AmdCaches, SpitfireLevel2Is64KBytes) {
    auto s = test::LoadedProbeFromText(AmdProfile(
        0x630, {0x0408FF08, 0xFF18FF10, 0x40020140, 0x40020140}, {0, 0x41004100, 0x00018140, 0}));
    EXPECT_STREQ(s->l2.DataSize, "64KBytes");
    EXPECT_EQ(s->cache.l2SizeKb, 64);
}

TEST(AmdCaches, MissingLeafGivesZeroKBytes) {
    // Extended maximum 0x80000005: leaf 0x80000006 is never read.
    auto s = test::LoadedProbeFromText("cpu 0\n" + Leaf(0, kAmdLeaf0) + Leaf(1, {0x580, 0, 0, 0}) +
                                       Leaf(0x80000000, {0x80000005, 0, 0, 0}) +
                                       Leaf(0x80000005, {0, 0, 0x20020220, 0x20020220}) +
                                       Leaf(0x80000006, {0, 0, 0x01008140, 0}));
    EXPECT_STREQ(s->l2.DataSize, "0KBytes");
    EXPECT_EQ(s->cache.l2SizeKb, 0);
}

// --- level-2 ratio
// --------------------------------------------------------------------------------

struct RatioCase {
    bool intel, amd;
    int family, model;
    int l2Kb;
    uint32_t clockBLow;
    float multiplier, bus, core;
    const char* ratio;
};

const RatioCase kRatioCases[] = {
    {true, false, 15, 2, 512, 0, 0, 0, 0, "1/1 (100%)"},
    {true, false, 6, 8, 256, 0, 0, 0, 0, "1/1 (100%)"},
    {true, false, 6, 13, 2048, 0, 0, 0, 0, "1/1 (100%)"},
    {true, false, 6, 1, 256, 0, 3.5f, 66.67f, 233.3f, "1/7 (29%)"},
    {true, false, 6, 1, 256, 0, 3.0f, 66.67f, 200.0f, "1/3 (33%)"},
    {true, false, 6, 1, 256, 0, 0, 0, 200.0f, "Unknown"},
    {true, false, 6, 3, 512, 0, 0, 0, 0, "1/2 (50%)"},
    {true, false, 6, 5, 512, 0, 0, 0, 0, "1/2 (50%)"},
    {true, false, 6, 5, 1024, 0, 0, 0, 0, "1/1 (100%)"},
    {true, false, 6, 7, 2048, 0, 0, 0, 0, "1/1 (100%)"},
    {true, false, 6, 6, 128, 0, 0, 0, 0, "1/1 (100%)"},
    {true, false, 6, 4, 0, 0, 0, 0, 0, "Unknown"},
    {true, false, 6, 0, 0, 0, 0, 0, 0, "Unknown"},
    {true, false, 5, 2, 0, 0, 0, 0, 0, "N/A"},
    {false, true, 5, 8, 0, 0, 0, 0, 0, "1/1 (100%)"},
    {false, true, 15, 4, 512, 0, 0, 0, 0, "1/1 (100%)"},
    {false, true, 6, 2, 512, 0x00, 0, 0, 0, "1/2 (50%)"},
    {false, true, 6, 2, 512, 0x10, 0, 0, 0, "2/5 (40%)"},
    {false, true, 6, 1, 512, 0x2F, 0, 0, 0, "1/3 (33%)"},
    {false, true, 6, 1, 512, 0x30, 0, 0, 0, ""},
    {false, true, 6, 10, 512, 0, 0, 0, 0, "1/1 (100%)"},
    {false, true, 6, 3, 64, 0, 0, 0, 0, "1/1 (100%)"},
    {false, true, 6, 5, 0, 0, 0, 0, 0, "Unknown"},
    {false, true, 6, 9, 0, 0, 0, 0, 0, "Unknown"},
    {false, true, 6, 0, 0, 0, 0, 0, 0, "Unknown"},
    {false, true, 6, 11, 0, 0, 0, 0, 0, "Unknown"},
    {false, true, 4, 8, 0, 0, 0, 0, 0, ""},
    {false, false, 6, 8, 0, 0, 0, 0, 0, ""},
};

TEST(Level2Ratio, ByVendorFamilyAndModel) {
    ProbeState s(platform::createEmulatedPlatform(platform::MachineProfile{}));
    for (const RatioCase& c : kRatioCases) {
        s.isIntel = c.intel;
        s.isAmd = c.amd;
        s.step.Family = static_cast<int16_t>(c.family);
        s.step.Model = static_cast<int16_t>(c.model);
        s.cache.l2SizeKb = c.l2Kb;
        s.clock.status.low = c.clockBLow;
        s.speed.Multiplier = c.multiplier;
        s.speed.BusClock = c.bus;
        s.speed.CoreClock = c.core;
        probe::BuildL2Ratio(s);
        EXPECT_STREQ(s.l2.Ratio, c.ratio)
            << c.intel << " family " << c.family << " model " << c.model << " l2 " << c.l2Kb;
    }
}

TEST(Level2Ratio, EveryCallMakesANewTextAndEarlierOnesStayValid) {
    ProbeState s(platform::createEmulatedPlatform(platform::MachineProfile{}));
    s.isIntel = true;
    s.step.Family = 6;
    s.step.Model = 3;
    probe::BuildL2Ratio(s);
    const char* first = s.l2.Ratio;
    s.step.Model = 8;
    probe::BuildL2Ratio(s);
    EXPECT_STREQ(first, "1/2 (50%)");
    EXPECT_STREQ(s.l2.Ratio, "1/1 (100%)");
    probe::BuildL2Ratio(s);
    EXPECT_NE(s.l2.Ratio, first);
    EXPECT_STREQ(s.l1.Ratio, "");
}

}  // namespace
}  // namespace torvek
