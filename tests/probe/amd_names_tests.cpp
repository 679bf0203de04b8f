// AMD naming: families 4 to 6 by model, family 15 by brand identification, revisions, the
// HyperTransport bus text, and processors beyond the tables.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "probe/identify/amd_names.h"
#include "probe/identify/modern.h"
#include "probe_test_util.h"

namespace torvek::probe {
namespace {

TEST(AmdModelName, FamiliesFourToSix) {
    struct Case {
        int family, model, stepping, l2Kb;
        bool mobile;
        const char* name;
    } const cases[] = {
        {5, 0, 0, 0, false, "AMD K5"},
        {5, 2, 4, 0, false, "AMD K5"},
        {5, 6, 2, 0, false, "AMD K6 (Little Foot)"},
        {5, 7, 0, 0, false, "AMD K6 (Little Foot)"},
        {5, 8, 0, 0, false, "AMD K6-2 (Chomper)"},
        {5, 9, 1, 256, false, "AMD K6-III (Sharptooth)"},
        {5, 13, 4, 128, false, "AMD K6-2+"},
        {5, 13, 4, 256, false, "AMD K6-III+"},
        {5, 13, 4, 0, false, "Unknown"},
        {6, 1, 2, 512, false, "AMD Athlon (K7)"},
        {6, 2, 2, 512, false, "AMD Athlon (K75)"},
        {6, 3, 0, 64, false, "AMD Duron (Spitfire)"},
        {6, 4, 4, 256, false, "AMD Athlon (Thunderbird)"},
        {6, 6, 2, 64, false, "AMD Duron (Palomino)"},
        {6, 6, 2, 64, true, "Mobile AMD Duron (Palomino)"},
        {6, 6, 2, 256, false, "AMD AthlonXP (Palomino)"},
        {6, 6, 2, 256, true, "Mobile AMD Athlon 4 (Palomino)"},
        {6, 7, 1, 64, false, "AMD Duron (Morgan)"},
        {6, 7, 1, 64, true, "Mobile AMD Duron (Morgan)"},
        {6, 8, 0, 64, false, "AMD Duron (Applebred 'A')"},
        {6, 8, 0, 256, true, "Mobile AMD AthlonXP (Thoroughbred 'A')"},
        {6, 8, 1, 64, true, "Mobile AMD Duron (Applebred 'B')"},
        {6, 8, 1, 256, false, "AMD AthlonXP (Thoroughbred 'B')"},
        {6, 8, 2, 256, false, "Unknown"},
        {6, 10, 0, 256, false, "AMD AthlonXP (Thorton)"},
        {6, 10, 0, 512, false, "AMD AthlonXP (Barton)"},
        {6, 10, 0, 512, true, "Mobile AMD AthlonXP (Barton)"},
        {6, 5, 0, 256, false, "Unknown"},
        {4, 8, 0, 0, false, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AmdModelName(c.family, c.model, c.stepping, c.l2Kb, c.mobile), c.name)
            << c.family << "/" << c.model << "/" << c.stepping << " L2 " << c.l2Kb;
    }
}

TEST(DecodeK8Brand, TwelveBitIndexOrEightBitGroup) {
    K8Brand b = DecodeK8Brand(4u << 6 | 10u, 0x00000800);
    EXPECT_EQ(b.brandId, 4);
    EXPECT_EQ(b.group, 1);
    EXPECT_EQ(b.brandSub, 0);
    EXPECT_EQ(b.modelNumber, 10);

    b = DecodeK8Brand(14u << 6 | 63u, 0);
    EXPECT_EQ(b.brandId, 14);
    EXPECT_EQ(b.group, 3);
    EXPECT_EQ(b.brandSub, 2);
    EXPECT_EQ(b.modelNumber, 63);

    // Brand table index 0: the 8-bit value gives the group (bits 7..5) and number (bits 4..0).
    b = DecodeK8Brand(0x0000003F, 0x00000881);
    EXPECT_EQ(b.brandId, 4);
    EXPECT_EQ(b.group, 4);
    EXPECT_EQ(b.brandSub, 0);
    EXPECT_EQ(b.modelNumber, 1);
}

struct K8Case {
    int tableIndex, modelNumber, extModel, model;
    const char* name;
    const char* package;  // nullptr: Package stays
};

TEST(K8Name, GroupsCodeNamesAndPackages) {
    const K8Case cases[] = {
        // Worked examples with ModelNumber 10.
        {4, 10, 2, 15, "AMD Athlon 64 3200+ (Venice)", "Socket 939"},
        {8, 10, 0, 4, "Mobile AMD Athlon 64 3200+ (Odessa)", "Socket 754"},
        {12, 10, 0, 5, "AMD Opteron 158 (SledgeHammer)", "Socket 940"},
        {14, 10, 0, 5, "AMD Opteron 158 (SledgeHammer) HE", "Socket 940"},
        {15, 10, 0, 5, "AMD Opteron 158 (SledgeHammer) EE", "Socket 940"},
        {10, 10, 2, 8, "AMD Turion 64 ML-32 (Palermo)", "Socket 754"},
        {11, 10, 2, 12, "AMD Turion 64 MT-32 (Oakville)", "Socket 754"},
        // Turion prefixes only on extended model 2; table M without the low-power suffix.
        {10, 10, 0, 8, "3200+ (Paris)", "Socket 754"},
        {9, 10, 2, 7, "Low-Power Mobile AMD Athlon 64 3200+ (Newark)", "Socket 939"},
        {10, 10, 2, 11, "AMD Turion 64 ML-32 (Manchester)", "Socket 939"},
        // The dual-core names carry no "00+".
        {5, 22, 2, 11, "AMD Athlon 64 X2 44 (Manchester)", "Socket 939"},
        {5, 22, 2, 3, "AMD Athlon 64 X2 44 (Toledo)", "Socket 939"},
        {6, 10, 1, 12, "3200+ (Winchester)", "Socket 754"},
        {4, 10, 2, 5, "AMD Athlon 64  (Unknown)", "Unknown"},
        // Group 8 on model 3 of extended model 0: no row, the prefix alone.
        {32, 10, 0, 3, "AMD Athlon XP ", "Unknown"},
        {34, 4, 1, 12, "AMD Sempron 2800+ (Winchester)", "Socket 754"},
        {34, 10, 2, 12, "AMD Sempron 3400+ (Oakville)", "Socket 754"},
        {33, 10, 2, 15, "Mobile AMD Sempron 3400+ (Venice)", "Socket 939"},
        // Group 9 on extended model 1: the prefix alone; package rule 3.
        {36, 10, 1, 5, "AMD Athlon 64 FX-", "Socket 940"},
        {36, 10, 1, 4, "AMD Athlon 64 FX-", nullptr},
        {36, 10, 0, 5, "AMD Athlon 64 FX-34 (SledgeHammer)", "Socket 940"},
        {36, 10, 0, 7, "AMD Athlon 64 FX-34 (ClawHammer)", "Socket 939"},
        {36, 10, 2, 12, "AMD Athlon 64 FX- (Unknown)", nullptr},
        // Group 7.
        {28, 10, 0, 4, "3200+ (Odessa)", "Socket 754"},
        {29, 10, 0, 8, "Mobile AMD Athlon XP-M 3200+ (Dublin)", "Socket 754"},
        {30, 10, 2, 5, "Low-Power Mobile AMD Athlon XP-M ", "Unknown"},
        // Opterons on later cores.
        {12, 10, 2, 5, "AMD Opteron 158 (Venus)", "Socket 940"},
        {16, 10, 1, 3, "AMD Opteron 258 (Italy)", "Socket 940"},
        {20, 10, 2, 1, "AMD Opteron 858 (Egypt)", "Socket 940"},
        {12, 10, 2, 7, "AMD Opteron 1 (Unknown)", "Socket 940"},
        {12, 10, 3, 5, "AMD Opteron 1", "Socket 940"},
        {40, 10, 2, 1, "AMD Opteron 8xx (Egypt)", "Socket 940"},
        {52, 10, 2, 3, "AMD Opteron 8xx (Unknown)", "Unknown"},
        {44, 10, 2, 3, "AMD Opteron 1xx (Unknown)", "Unknown"},
        {48, 10, 0, 1, "AMD Opteron 2xx (Italy)", nullptr},
        {24, 10, 2, 15, "Unknown (Hammer)", "Unknown"},
        {60, 10, 2, 15, "Unknown (Hammer)", "Unknown"},
    };
    for (const K8Case& c : cases) {
        const K8Brand brand =
            DecodeK8Brand(static_cast<uint32_t>(c.tableIndex << 6 | c.modelNumber), 0);
        const K8NameAndPackage got = K8Name(brand, c.model, c.extModel);
        EXPECT_EQ(got.name, c.name)
            << "index " << c.tableIndex << " ext " << c.extModel << " model " << c.model;
        if (c.package == nullptr) {
            EXPECT_FALSE(got.package.has_value()) << "index " << c.tableIndex;
        } else {
            EXPECT_EQ(got.package.value_or("(unchanged)"), c.package) << "index " << c.tableIndex;
        }
    }
    // All zeros: group 0, the engineering sample.
    const K8NameAndPackage es = K8Name(DecodeK8Brand(0, 0), 4, 0);
    EXPECT_EQ(es.name, "AMD Engineering Sample 0 (Hammer)");
    EXPECT_EQ(es.package.value_or(""), "Unknown");
}

TEST(K8Revision, ByExtendedModelModelAndStepping) {
    struct Case {
        int extModel, model, stepping;
        const char* revision;  // nullptr: unchanged
    } const cases[] = {
        {0, 4, 1, "SH7-B3"},  {0, 5, 8, "SH7-C0"},  {0, 4, 10, "SH7-CG"}, {0, 11, 2, "CH7-CG"},
        {0, 14, 0, "DH7-CG"}, {1, 7, 0, "SH8-D0"},  {1, 8, 2, "CH8-D0"},  {1, 15, 0, "DH8-D0"},
        {2, 1, 0, "SH9-E1"},  {2, 3, 2, "SH9-E6"},  {2, 4, 2, "SH8-E5"},  {2, 7, 0, "SH8-E4"},
        {2, 11, 2, "SH9-E4"}, {2, 12, 0, "DH8-E3"}, {2, 11, 1, "N/A"},    {2, 9, 0, "N/A"},
        {0, 4, 2, nullptr},   {1, 12, 2, nullptr},  {3, 4, 1, nullptr},   {4, 3, 3, nullptr},
    };
    for (const auto& c : cases) {
        const auto got = K8Revision(c.extModel, c.model, c.stepping);
        if (c.revision == nullptr) {
            EXPECT_FALSE(got.has_value()) << c.extModel << "/" << c.model << "/" << c.stepping;
        } else {
            EXPECT_EQ(got.value_or("(unchanged)"), c.revision)
                << c.extModel << "/" << c.model << "/" << c.stepping;
        }
    }
}

TEST(K8Extended, FamilyAndModelFromTheExtendedSignature) {
    EXPECT_EQ(K8ExtFamily(0x00020FF0), 15);
    EXPECT_EQ(K8ExtModel(0x00020FF0), 47);
    EXPECT_EQ(K8ExtFamily(0x01000F00), 31);  // extended family 0x10 is 16
    EXPECT_EQ(K8ExtFamily(0x00A60F12), 25);
    EXPECT_EQ(K8ExtModel(0x00A60F12), 97);
}

TEST(K8BusText, LinkFrequencyFactors) {
    EXPECT_EQ(K8BusText(200.0f, 6u << 8), "1000.00 (HTT)");
    EXPECT_EQ(K8BusText(200.0f, 0u << 8), "200.00 (HTT)");
    EXPECT_EQ(K8BusText(200.0f, 1u << 8), "300.00 (HTT)");
    EXPECT_EQ(K8BusText(200.0f, 3u << 8), "500.00 (HTT)");
    EXPECT_EQ(K8BusText(200.0f, 5u << 8), "800.00 (HTT)");
    EXPECT_EQ(K8BusText(200.0f, 15u << 8), "100.00 (HTT)");
    EXPECT_EQ(K8BusText(200.0f, 0xFF), "200.00 (HTT)");  // a failed read: code 0
    EXPECT_EQ(K8BusText(200.0f, 7u << 8), "");
    EXPECT_EQ(K8BusText(200.0f, std::nullopt), "");  // not the NT family
    // No measured bus clock: no bus speed to show, like every other processor.
    EXPECT_EQ(K8BusText(0.0f, 6u << 8), "MHz");
    EXPECT_EQ(K8BusText(0.0f, std::nullopt), "");
}

TEST(IsBeyondTables, ExtendedFamilyOnAmdAndExtendedModelOnIntel) {
    struct Case {
        bool intel, amd;
        int family;
        uint32_t leaf1Eax;
        bool beyond;
    } const cases[] = {
        {false, true, 15, 0x00020FF0, false},  // Venice
        {false, true, 15, 0x00040F33, false},  // Windsor: extended family 0
        {false, true, 15, 0x00800F11, true},   // Zen
        {false, true, 15, 0x00A60F12, true},   // Zen 4
        {false, true, 6, 0x00F006A0, false},
        {true, false, 6, 0x000006F6, false},  // Conroe: extended model 0
        {true, false, 6, 0x000506E3, true},   // Skylake
        {true, false, 15, 0x00000F43, false},
        {true, false, 15, 0x00010F43, false},
        {false, false, 6, 0x000506E3, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsBeyondTables(c.intel, c.amd, c.family, c.leaf1Eax), c.beyond)
            << std::hex << c.leaf1Eax;
    }
}

TEST(OwnBrandName, TrimmedOrUnknown) {
    auto brand = [](const std::string& text) {
        std::array<uint8_t, 48> b{};
        for (size_t i = 0; i < text.size() && i < 48; ++i) b[i] = static_cast<uint8_t>(text[i]);
        return b;
    };
    EXPECT_EQ(OwnBrandName(brand("AMD Ryzen 5 7600X 6-Core Processor             ")),
              "AMD Ryzen 5 7600X 6-Core Processor");
    EXPECT_EQ(OwnBrandName(brand("      Intel(R) Core(TM) i5-6400T CPU @ 2.20GHz")),
              "Intel(R) Core(TM) i5-6400T CPU @ 2.20GHz");
    EXPECT_EQ(OwnBrandName(brand("")), "Unknown");
    EXPECT_EQ(OwnBrandName(brand("        ")), "Unknown");
    EXPECT_EQ(OwnBrandName(brand(std::string(48, 'X'))), std::string(48, 'X'));
}

std::unique_ptr<ProbeState> Fixture(const std::string& file) {
    return test::LoadedProbeFromFile(std::string(TORVEK_FIXTURES) + "/" + file);
}

TEST(NameAmdK8, TwoRunsGiveTheSameName) {
    auto s = Fixture("amd-ff-m2f-s0-athlon64-venice.cpuid");
    s->speed.BusClock = 200.0f;
    NameAmdK8(*s);
    const std::string first = s->nameText.c_str();
    NameAmdK8(*s);
    EXPECT_EQ(first, "AMD Athlon 64 3200+ (Venice)");
    EXPECT_STREQ(s->nameText.c_str(), first.c_str());
    EXPECT_STREQ(s->packageText.c_str(), "Socket 939");
    EXPECT_STREQ(s->revisionText.c_str(), "DH8-E3");
    EXPECT_EQ(s->step.BrandId, 4);
    EXPECT_EQ(s->step.BrandSub, 0);
    EXPECT_EQ(s->step.ExtFamily, 15);
    EXPECT_EQ(s->step.ExtModel, 47);
}

// The Venice dump with a link register (PCI 0:24.0, register 0x88, frequency code 6).
std::string VeniceWithLink(const char* osPlatformLine) {
    std::ifstream in(std::string(TORVEK_FIXTURES) + "/amd-ff-m2f-s0-athlon64-venice.cpuid");
    std::ostringstream text;
    text << osPlatformLine << in.rdbuf() << "pci 00:18.0 :";
    for (int i = 0; i < 256; ++i) text << (i == 0x89 ? " 06" : " 00");
    text << "\n";
    return text.str();
}

TEST(NameAmdK8, LinkRegisterReadOnTheNtFamily) {
    auto s = test::LoadedProbeFromText(VeniceWithLink("os-platform 2\n"));
    s->speed.BusClock = 200.0f;
    NameAmdK8(*s);
    EXPECT_STREQ(s->busText.c_str(), "1000.00 (HTT)");
}

TEST(NameAmdK8, NoLinkRegisterOutsideTheNtFamily) {
    auto s = test::LoadedProbeFromText(VeniceWithLink("os-platform 1\n"));
    s->speed.BusClock = 200.0f;
    NameAmdK8(*s);
    EXPECT_STREQ(s->busText.c_str(), "");
}

TEST(NameAmdK8, BeyondTheTablesNamedByOwnBrandString) {
    auto s = Fixture("amd-f19-m61-s2-ryzen5-raphael.cpuid");
    s->speed.BusClock = 0.0f;
    NameAmdK8(*s);
    EXPECT_STREQ(s->nameText.c_str(), "AMD Ryzen 5 7600X 6-Core Processor");
    EXPECT_STREQ(s->packageText.c_str(), "Unknown");
    EXPECT_STREQ(s->revisionText.c_str(), "N/A");
    EXPECT_STREQ(s->processText.c_str(), "N/A");
    EXPECT_STREQ(s->busText.c_str(), "MHz");
    EXPECT_EQ(s->step.ExtFamily, 25);
    EXPECT_EQ(s->step.ExtModel, 97);
}

}  // namespace
}  // namespace torvek::probe
