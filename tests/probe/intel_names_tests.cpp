// Intel naming: name by model, name by brand, the family 6 and family 15 brand-string texts and
// the engineering-sample mark.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "probe/identify/intel_names.h"
#include "probe_test_util.h"

namespace torvek::probe {
namespace {

struct ModelCase {
    int family, model, stepping;
    int l2Kb;
    int l3Kb;
    int platformId;
    const char* name;
};

TEST(IntelNameByModel, FirstMatchingRowGivesTheName) {
    const ModelCase cases[] = {
        {4, 8, 0, 0, 0, 0, "Intel Intel486"},
        {5, 2, 6, 0, 0, 0, "Intel Pentium"},
        {5, 4, 3, 0, 0, 0, "Intel Pentium MMX"},
        {5, 8, 2, 0, 0, 0, "Intel Pentium MMX"},
        {6, 1, 9, 256, 0, 0, "Intel Pentium Pro"},
        {6, 3, 3, 512, 0, 0, "Intel Pentium II (Klamath)"},
        {6, 5, 1, 1024, 0, 0, "Intel Pentium II Xeon"},
        {6, 5, 1, 512, 0, 0, "Intel Pentium II (Deschutes)"},
        {6, 5, 1, 0, 0, 0, "Intel Celeron (Covington)"},
        {6, 5, 1, 128, 0, 0, "Intel Celeron (Covington)"},
        {6, 5, 1, 256, 0, 0, "Intel Genuine processor"},
        {6, 6, 0, 128, 0, 0, "Intel Celeron (Mendocino, Celeron 'A')"},
        {6, 7, 3, 2048, 0, 0, "Intel Pentium III Xeon"},
        {6, 7, 3, 512, 0, 0, "Intel Pentium III (Katmai)"},
        {6, 8, 6, 128, 0, 0, "Intel Celeron (Coppermine)"},
        {6, 8, 3, 256, 0, 0, "Intel Pentium III (Coppermine)"},
        {6, 8, 3, 512, 0, 0, "Intel Genuine processor"},
        {6, 9, 5, 1024, 0, 0, "Intel Pentium M (Banias)"},
        {6, 9, 5, 512, 0, 0, "Intel Celeron M (Banias)"},
        {6, 11, 1, 256, 0, 0, "Intel Celeron (Tualatin)"},
        {6, 11, 4, 256, 0, 0, "Intel Pentium III (Tualatin)"},
        {6, 11, 4, 512, 0, 0, "Intel Pentium III-S (Tualatin)"},
        {6, 13, 8, 2048, 0, 0, "Intel Genuine processor"},
        {15, 1, 3, 256, 0, 0, "Intel Pentium 4 (Willamate)"},
        {15, 1, 3, 128, 0, 0, "Intel Celeron (Willamate)"},
        {15, 2, 4, 512, 0, 0, "Intel Pentium 4 (Northwood)"},
        {15, 2, 5, 512, 2048, 0, "Intel Pentium 4 Xeon (Foster)"},
        {15, 2, 5, 512, 0, 0, "Intel Pentium 4 (Gallatin)"},
        {15, 2, 5, 512, 1024, 0, "Intel Genuine processor"},
        {15, 2, 7, 128, 0, 0, "Intel Celeron (Northwood)"},
        {15, 3, 4, 1024, 0, 0, "Intel Pentium 4 Xeon (Nocona)"},
        {15, 4, 3, 2048, 0, 0, "Intel Pentium 4 Xeon (Irwingdale)"},
        {15, 3, 4, 1024, 0, 2, "Intel Pentium 4 (Prescott)"},
        {15, 4, 3, 2048, 0, 4, "Intel Pentium 4 (Prescott)"},
        {15, 3, 4, 256, 0, 4, "Intel Celeron (Prescott)"},
        {15, 3, 4, 2048, 0, 3, "Mobile Intel Pentium 4-M (Prescott)"},
        {15, 3, 4, 512, 0, 3, "Mobile Intel Celeron (Prescott)"},
        {15, 3, 4, 512, 0, 0, "Intel Genuine processor"},
        {15, 3, 4, 1024, 0, 1, "Intel Genuine processor"},
        {15, 6, 2, 2048, 0, 0, "Intel Genuine processor"},
        {3, 0, 0, 0, 0, 0, "Intel Genuine processor"},
    };
    for (const ModelCase& c : cases) {
        IntelNameInputs in;
        in.family = c.family;
        in.model = c.model;
        in.stepping = c.stepping;
        in.l2SizeKb = c.l2Kb;
        in.l3SizeKb = c.l3Kb;
        in.platformId = c.platformId;
        EXPECT_EQ(IntelNameByModel(in), c.name)
            << c.family << "/" << c.model << "/" << c.stepping << " " << c.l2Kb;
        EXPECT_EQ(IntelName(in), c.name);
    }
}

struct BrandCase {
    int brandId, family, model, stepping, l3Kb;
    const char* name;
};

TEST(IntelNameByBrand, BrandNameAndCodeNameJoined) {
    const BrandCase cases[] = {
        // "(Cascades)" has no leading blank.
        {3, 6, 10, 1, 0, "Intel Pentium III Xeon(Cascades)"},
        {3, 6, 11, 1, 0, "Intel Celeron (Tualatin)"},
        {9, 15, 2, 5, 2048, "Intel Pentium 4 EE (Gallatin)"},
        {9, 15, 2, 4, 0, "Intel Pentium 4 (Northwood)"},
        {9, 15, 2, 4, 1024, "Mobile Intel Celeron (Northwood)"},
        {22, 6, 13, 8, 0, "Intel Pentium M (Dothan)"},
        {18, 6, 9, 5, 0, "Intel Celeron M (Banias)"},
        {20, 6, 9, 5, 0, "Intel Celeron (Banias)"},
        {1, 6, 8, 6, 0, "Intel Celeron (Coppermine)"},
        {2, 6, 8, 3, 0, "Intel Pentium III (Coppermine)"},
        {4, 6, 11, 1, 0, "Intel Pentium III (Tualatin)"},
        {6, 6, 11, 1, 0, "Mobile Intel Pentium III-M (Tualatin)"},
        {7, 15, 2, 7, 0, "Mobile Intel Celeron (Northwood)"},
        {8, 15, 0, 10, 0, "Intel Pentium 4 (Willamate)"},
        {8, 15, 2, 4, 0, "Intel Genuine processor (Northwood)"},
        {8, 15, 1, 2, 0, "Intel Pentium 4 (Willamate)"},
        {10, 15, 1, 3, 0, "Intel Celeron (Willamate)"},
        {11, 15, 0, 7, 0, "Intel Pentium 4 Xeon MP (Foster)"},
        {11, 15, 1, 3, 0, "Intel Pentium 4 Xeon (Foster)"},
        {11, 15, 2, 5, 0, "Intel Pentium 4 Xeon (Gallatin)"},
        {11, 15, 2, 7, 0, "Intel Pentium 4 Xeon (Prestonia)"},
        {12, 15, 2, 4, 0, "Intel Pentium 4 Xeon MP (Prestonia)"},
        {14, 15, 1, 2, 0, "Intel Pentium 4 Xeon (Foster)"},
        {14, 15, 2, 7, 0, "Mobile Intel Pentium 4-M (Prestonia)"},
        {5, 15, 2, 4, 0, "Intel Pentium 4 (Northwood)"},
        {13, 6, 13, 6, 0, "Mobile Genuine Intel processor (Dothan)"},
        {17, 6, 13, 6, 0, "Mobile Genuine Intel processor (Dothan)"},
        // Family 6 models up to 10 take the code-name entry at their own position.
        {2, 6, 7, 3, 0, "Intel Pentium III (Gallatin)"},
        {4, 6, 10, 1, 0, "Intel Pentium III (Unknown)"},
        // Other families up to 10 take the entry at the family's position.
        {1, 5, 8, 0, 0, "Intel Celeron (Northwood)"},
        // No entry: brand indexes 16 and above 23, family 6 models 12, 14, 15, family 15
        // models 3 and above.
        {16, 15, 2, 4, 0, "Unknown (Northwood)"},
        {24, 6, 13, 6, 0, "Unknown (Dothan)"},
        {200, 15, 0, 7, 0, "Unknown (Willamate)"},
        {22, 6, 14, 8, 0, "Intel Pentium M (Unknown)"},
        {22, 6, 15, 6, 0, "Intel Pentium M (Unknown)"},
        {9, 15, 3, 4, 0, "Intel Pentium 4 (Unknown)"},
    };
    for (const BrandCase& c : cases) {
        IntelNameInputs in;
        in.brandId = c.brandId;
        in.family = c.family;
        in.model = c.model;
        in.stepping = c.stepping;
        in.l3SizeKb = c.l3Kb;
        in.l2SizeKb = 512;
        EXPECT_EQ(IntelName(in), c.name)
            << "brand " << c.brandId << " on " << c.family << "/" << c.model << "/" << c.stepping;
    }
}

constexpr uint32_t BusCode2A(uint32_t code) {
    return code << 18;
}

struct P6Case {
    int model;
    float multiplier;
    int l2Kb;
    int platformId;
    uint32_t msr2a;
    const char* text;  // nullptr: the text stays
};

TEST(IntelP6BrandText, Family6ClockNames) {
    const P6Case cases[] = {
        {7, 5.0f, 512, 0, BusCode2A(0), "Intel Pentium III 500MHz"},  // code 0 as 2
        {7, 4.5f, 512, 0, BusCode2A(2), "Intel Pentium III 450MHz"},
        {7, 5.0f, 1024, 2, BusCode2A(0), "Intel Pentium III Xeon 500MHz"},
        {8, 7.5f, 256, 0, BusCode2A(1), "Intel Pentium III 1000MHz"},
        {3, 5.0f, 512, 0, BusCode2A(0), "Intel Pentium II 333MHz"},
        {6, 4.5f, 128, 0, BusCode2A(0), "Intel Celeron 300MHz"},
        {5, 4.0f, 0, 0, BusCode2A(0), "Intel Celeron 266MHz"},
        {5, 4.0f, 128, 0, BusCode2A(0), "Intel Celeron 266MHz"},
        {5, 4.5f, 512, 0, BusCode2A(2), "Intel Pentium II 450MHz"},
        {5, 4.5f, 1024, 0, BusCode2A(2), "Intel Pentium II Xeon 450MHz"},
        {5, 4.5f, 256, 0, BusCode2A(2), nullptr},
        {1, 3.0f, 256, 0, BusCode2A(0), "Intel Pentium Pro"},
        {8, 10.5f, 128, 4, BusCode2A(0), "Intel Celeron 700MHz"},
        {8, 10.5f, 256, 4, BusCode2A(0), "Intel Pentium III 700MHz"},
        {8, 10.5f, 256, 1, BusCode2A(0), "Intel Pentium III Xeon 700MHz"},
        {9, 13.0f, 1024, 0, BusCode2A(2), nullptr},
        {13, 12.0f, 2048, 0, BusCode2A(1), nullptr},
        // No multiplier: the clock is written as 0.
        {7, 0.0f, 512, 0, BusCode2A(2), "Intel Pentium III 0MHz"},
        // Bus code 3 has no bus clock: no clock is known, 0 as without a multiplier.
        {8, 7.5f, 256, 0, BusCode2A(3), "Intel Pentium III 0MHz"},
        // The bus constant is single precision (66.66999816894531) and the product is kept
        // in extended precision: 300 x 66.67 truncates to 20000, not 20001.
        {6, 300.0f, 128, 0, BusCode2A(0), "Intel Celeron 20000MHz"},
    };
    for (const P6Case& c : cases) {
        IntelP6Inputs in;
        in.family = 6;
        in.model = c.model;
        in.multiplier = c.multiplier;
        in.l2SizeKb = c.l2Kb;
        in.platformId = c.platformId;
        in.msr2aLow = c.msr2a;
        const auto text = IntelP6BrandText(in);
        if (c.text == nullptr) {
            EXPECT_FALSE(text.has_value()) << "model " << c.model << " " << c.l2Kb;
        } else {
            EXPECT_EQ(text.value_or("(kept)"), c.text) << "model " << c.model;
        }
    }
}

struct P4Case {
    int model;
    float multiplier;
    uint32_t msr2c;
    const char* text;
};

constexpr uint32_t Msr2C(uint32_t high, uint32_t busCode, uint32_t low) {
    return high << 24 | busCode << 16 | low;
}

TEST(IntelP6BrandText, Family15EngineeringSampleNames) {
    const P4Case cases[] = {
        {0, 15.0f, 0, "Intel(R) Pentium(R) 4 CPU 1500MHz (ES)"},
        {1, 17.0f, 0, "Intel(R) Pentium(R) 4 CPU 1700MHz (ES)"},
        {1, 0.0f, 0, "Intel(R) Pentium(R) 4 CPU 0MHz (ES)"},
        {3, 0.0f, Msr2C(15, 0, 0), "Intel(R) Pentium(R) 4 EE CPU 4000MHz (ES)"},
        {2, 0.0f, Msr2C(15, 0, 18), "Intel(R) Pentium(R) 4 CPU 1800MHz (ES)"},
        {2, 0.0f, Msr2C(0, 1, 20), "Intel(R) Pentium(R) 4 CPU 2666MHz (ES)"},
        {4, 0.0f, Msr2C(16, 2, 0), "Intel(R) Pentium(R) 4 CPU 3200MHz (ES)"},
        {3, 0.0f, Msr2C(20, 3, 0), "Intel(R) Pentium(R) 4 CPU 3333MHz (ES)"},
        // No ratio: "%s (ES)" leaves two blanks.
        {2, 0.0f, Msr2C(0, 0, 0), "Intel(R) Pentium(R) 4 CPU  (ES)"},
        {3, 0.0f, Msr2C(0, 0, 0), "Intel(R) Pentium(R) 4 EE CPU  (ES)"},
        // Bus codes 4 to 7 have no bus clock: no clock is shown.
        {3, 0.0f, Msr2C(16, 5, 0), "Intel(R) Pentium(R) 4 CPU  (ES)"},
    };
    for (const P4Case& c : cases) {
        IntelP6Inputs in;
        in.family = 15;
        in.model = c.model;
        in.multiplier = c.multiplier;
        in.msr2cLow = c.msr2c;
        EXPECT_EQ(IntelP6BrandText(in).value_or("(kept)"), c.text) << "model " << c.model;
    }
    IntelP6Inputs other;
    other.family = 5;
    EXPECT_FALSE(IntelP6BrandText(other).has_value());
}

TEST(IntelEngineeringSampleMark, OnlyWhenRegister17WasReadAndBit49IsClear) {
    struct Case {
        int family, model;
        bool read;
        int bit49;
        bool mark;
    } const cases[] = {
        {15, 2, true, 0, true},  {15, 4, true, 0, true},   {15, 1, true, 0, false},
        {15, 2, true, 1, false}, {15, 2, false, 0, false}, {6, 13, true, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntelEngineeringSampleMark(c.family, c.model, c.read, c.bit49), c.mark)
            << c.family << "/" << c.model << " read " << c.read << " bit49 " << c.bit49;
    }
}

// The Northwood dump (its brand string included), with or without a readable register 0x17.
std::string NorthwoodProfile(bool withMsr17, uint32_t msr17High) {
    std::ifstream in(std::string(TORVEK_FIXTURES) + "/intel-ff-m2-s4-pentium4-northwood.cpuid");
    std::ostringstream text;
    text << in.rdbuf();
    std::string profile = text.str();
    if (withMsr17) {
        char line[64];
        std::snprintf(line, sizeof line, "msr 00000017 : %08x 00000000\n", msr17High);
        profile += line;
    }
    return profile;
}

TEST(FinishIntelBrandString, EngineeringSampleMarkNeedsARegisterRead) {
    struct Case {
        bool msrPresent;
        bool read;  // what the snapshot reports for this pass
        uint32_t high;
        const char* brand;
    } const cases[] = {
        {false, false, 0, "Intel(R) Pentium(R) 4 CPU 1.60GHz"},
        {true, true, 0x00000000, "Intel(R) Pentium(R) 4 CPU 1.60GHz (ES)"},
        {true, true, 0x00020000, "Intel(R) Pentium(R) 4 CPU 1.60GHz"},  // bit 49 set
    };
    for (const Case& c : cases) {
        auto s = test::LoadedProbeFromText(NorthwoodProfile(c.msrPresent, c.high));
        s->brandText.set("Intel(R) Pentium(R) 4 CPU 1.60GHz");
        s->clock.msr17ReadThisPass = c.read;
        s->clock.platformBit49 = static_cast<int>((c.high >> 17) & 1);
        FinishIntelBrandString(*s, false);
        EXPECT_STREQ(s->brandText.c_str(), c.brand);
    }
}

TEST(FinishIntelBrandString, Family15WithoutBrandStringGetsTheSampleName) {
    auto s = test::LoadedProbeFromText(NorthwoodProfile(false, 0));
    s->brandText.set("earlier text");
    s->clock.status.low = Msr2C(16, 0, 0);
    FinishIntelBrandString(*s, true);
    EXPECT_STREQ(s->brandText.c_str(), "Intel(R) Pentium(R) 4 CPU 1600MHz (ES)");
}

}  // namespace
}  // namespace torvek::probe
