// The names of real processors, worked out by hand from their CPUID dumps.
#include <gtest/gtest.h>

#include <string>

#include "probe/identify/intel_names.h"
#include "probe_test_util.h"

namespace torvek::probe {
namespace {

struct DumpName {
    const char* file;
    int l2Kb;  // Intel: the level-2 size of the leaf 2 descriptors (0: none)
    const char* name;
};

// Processors without register access: the platform id is 0, as before register 0x17 is read.
const DumpName kIntelDumps[] = {
    {"intel-f4-m8-s0-i486.cpuid", 0, "Intel Intel486"},
    {"intel-f5-m1-s7-pentium-p5.cpuid", 0, "Intel Pentium"},
    {"intel-f5-m2-s6-pentium-p54c.cpuid", 0, "Intel Pentium"},
    {"intel-f5-m4-s3-pentium-mmx-p55c.cpuid", 0, "Intel Pentium MMX"},
    {"intel-f5-m8-s2-pentium-mmx-tillamook.cpuid", 0, "Intel Pentium MMX"},
    {"intel-f6-m1-s9-pentiumpro.cpuid", 256, "Intel Pentium Pro"},  // 0x42
    {"intel-f6-m3-s3-pentium2-klamath.cpuid", 512, "Intel Pentium II (Klamath)"},
    {"intel-f6-m5-s1-celeron-covington.cpuid", 0, "Intel Celeron (Covington)"},  // 0x40
    {"intel-f6-m5-s1-pentium2-deschutes.cpuid", 512, "Intel Pentium II (Deschutes)"},
    {"intel-f6-m6-s0-celeron-mendocino.cpuid", 128, "Intel Celeron (Mendocino, Celeron 'A')"},
    {"intel-f6-m6-sa-mobile-pentium2-dixon.cpuid", 256, "Intel Celeron (Mendocino, Celeron 'A')"},
    {"intel-f6-m7-s3-pentium3-katmai.cpuid", 512, "Intel Pentium III (Katmai)"},
    {"intel-f6-m7-s3-pentium3-xeon-tanner.cpuid", 1024, "Intel Pentium III Xeon"},
    {"intel-f6-m8-s3-pentium3-coppermine.cpuid", 256, "Intel Pentium III (Coppermine)"},
    {"intel-f6-m8-s6-celeron-coppermine128.cpuid", 128, "Intel Celeron (Coppermine)"},
    {"intel-f6-m9-s5-celeron-m-banias.cpuid", 512, "Intel Celeron M (Banias)"},
    {"intel-f6-m9-s5-celeron-shelton.cpuid", 0, "Intel Celeron (Banias)"},
    {"intel-f6-mb-s1-pentium3s-tualatin.cpuid", 512, "Intel Pentium III (Tualatin)"},
    {"intel-f6-md-s8-pentium-m-dothan.cpuid", 2048, "Intel Pentium M (Dothan)"},
    // Extended model 0: still inside the tables, and no row names model 15.
    {"intel-f6-mf-s6-core2-conroe.cpuid", 4096, "Intel Genuine processor"},
    {"intel-f6-m5e-s3-core-i5-skylake.cpuid", 0, "Intel(R) Core(TM) i5-6400T CPU @ 2.20GHz"},
    {"intel-ff-m0-sa-pentium4-willamette.cpuid", 256, "Intel Pentium 4 (Willamate)"},
    {"intel-ff-m1-s3-celeron-willamette128.cpuid", 128, "Intel Celeron (Willamate)"},
    {"intel-ff-m2-s4-pentium4-northwood.cpuid", 512, "Intel Pentium 4 (Northwood)"},
    {"intel-ff-m2-s9-pentium4-northwood-ht.cpuid", 512, "Intel Pentium 4 (Northwood)"},
    {"intel-ff-m2-s5-xeon-gallatin-dp.cpuid", 512, "Intel Pentium 4 Xeon (Gallatin)"},
    {"intel-ff-m2-s5-xeon-prestonia.cpuid", 512, "Intel Pentium 4 Xeon (Gallatin)"},
    {"intel-ff-m3-s4-celeron-d-prescott.cpuid", 256, "Intel Genuine processor"},
    {"intel-ff-m3-s4-pentium4-prescott.cpuid", 1024, "Intel Pentium 4 Xeon (Nocona)"},
    {"intel-ff-m3-s4-xeon-nocona.cpuid", 1024, "Intel Pentium 4 Xeon (Nocona)"},
    {"intel-ff-m4-s1-xeon-cranford.cpuid", 1024, "Intel Pentium 4 Xeon (Nocona)"},
    {"intel-ff-m4-s3-pentium4-prescott2m.cpuid", 2048, "Intel Pentium 4 Xeon (Irwingdale)"},
    {"intel-ff-m4-s3-pentium4ee-prescott2m.cpuid", 2048, "Intel Pentium 4 Xeon (Irwingdale)"},
    {"intel-ff-m4-s3-xeon-irwindale.cpuid", 2048, "Intel Pentium 4 Xeon (Irwingdale)"},
};

const DumpName kAmdDumps[] = {
    {"amd-f5-m0-s0-k5-ssa5.cpuid", 0, "AMD K5"},
    {"amd-f5-m2-s4-k5-5k86.cpuid", 0, "AMD K5"},
    {"amd-f5-m6-s2-k6.cpuid", 0, "AMD K6 (Little Foot)"},
    {"amd-f5-m7-s0-k6-littlefoot.cpuid", 0, "AMD K6 (Little Foot)"},
    {"amd-f5-m8-s0-k6-2-chomper.cpuid", 0, "AMD K6-2 (Chomper)"},
    {"amd-f5-m9-s1-k6-3-sharptooth.cpuid", 0, "AMD K6-III (Sharptooth)"},
    {"amd-f5-md-s4-k6-2plus.cpuid", 0, "AMD K6-2+"},
    {"amd-f6-m1-s2-athlon-k7-argon.cpuid", 0, "AMD Athlon (K7)"},
    {"amd-f6-m2-s2-athlon-k75-pluto.cpuid", 0, "AMD Athlon (K75)"},
    {"amd-f6-m3-s0-duron-spitfire.cpuid", 0, "AMD Duron (Spitfire)"},
    {"amd-f6-m4-s4-athlon-thunderbird.cpuid", 0, "AMD Athlon (Thunderbird)"},
    {"amd-f6-m6-s2-athlonxp-palomino.cpuid", 0, "AMD AthlonXP (Palomino)"},
    {"amd-f6-m8-s1-athlonxp-thoroughbred-b.cpuid", 0, "AMD AthlonXP (Thoroughbred 'B')"},
    {"amd-f6-m8-s1-duron-applebred.cpuid", 0, "AMD Duron (Applebred 'B')"},
    {"amd-f6-ma-s0-athlonxp-barton.cpuid", 0, "AMD AthlonXP (Barton)"},
    {"amd-ff-m4-sa-athlon64-clawhammer.cpuid", 0, "AMD Athlon 64 2800+ (ClawHammer)"},
    {"amd-ff-m5-s1-opteron-sledgehammer-dual.cpuid", 0, "AMD Opteron 240 (SledgeHammer)"},
    {"amd-ff-m1c-s0-sempron-winchester.cpuid", 0, "AMD Sempron 2800+ (Winchester)"},
    {"amd-ff-m1f-s0-sempron-palermo.cpuid", 0, "AMD Sempron 3000+ (Winchester)"},
    {"amd-ff-m23-s2-opteron-denmark.cpuid", 0, "AMD Opteron 1xx (Unknown)"},
    {"amd-ff-m2b-s1-athlon64x2-manchester.cpuid", 0, "AMD Athlon 64 X2 38 (Manchester)"},
    {"amd-ff-m2c-s2-sempron-palermo.cpuid", 0, "AMD Athlon 64 FX- (Unknown)"},
    {"amd-ff-m2f-s0-athlon64-venice.cpuid", 0, "AMD Athlon 64 3200+ (Venice)"},
    {"amd-ff-m43-s3-athlon64x2-windsor.cpuid", 0, "AMD Athlon 64 FX-"},
    {"amd-f17-m1-s1-ryzen7-summit-ridge.cpuid", 0, "AMD Ryzen 7 1700X Eight-Core Processor"},
    {"amd-f19-m61-s2-ryzen5-raphael.cpuid", 0, "AMD Ryzen 5 7600X 6-Core Processor"},
};

std::unique_ptr<ProbeState> Load(const char* file) {
    return test::LoadedProbeFromFile(std::string(TORVEK_FIXTURES) + "/" + file);
}

// The naming rules over each dump's acquired CPUID values (the Intel level-2 text given).
TEST(RealDumpNames, IntelNameRules) {
    for (const DumpName& d : kIntelDumps) {
        auto s = Load(d.file);
        s->cache.l2SizeKb = d.l2Kb;
        NameIntel(*s);
        EXPECT_STREQ(s->nameText.c_str(), d.name) << d.file;
    }
}

// The identification pass names AMD processors by their own values alone.
TEST(RealDumpNames, AmdNameRules) {
    for (const DumpName& d : kAmdDumps) {
        auto s = Load(d.file);
        EXPECT_STREQ(s->nameText.c_str(), d.name) << d.file;
    }
}

// The shipped machine profiles (their Intel level-2 text from the leaf 2 descriptors).
TEST(RealDumpNames, ShippedProfiles) {
    const DumpName shipped[] = {
        {"athlon64-venice.profile", 0, "AMD Athlon 64 3200+ (Venice)"},
        {"athlonxp-palomino.profile", 0, "AMD AthlonXP (Palomino)"},
        {"k6-2-win98.profile", 0, "AMD K6-2 (Chomper)"},
        {"opteron-sledgehammer-dual.profile", 0, "AMD Opteron 240 (SledgeHammer)"},
        {"pentium-m-dothan.profile", 2048, "Intel Pentium M (Dothan)"},
        {"pentium3-coppermine-dual-xp.profile", 256, "Intel Pentium III (Coppermine)"},
        {"pentium4-northwood.profile", 512, "Intel Pentium 4 (Northwood)"},
    };
    for (const DumpName& d : shipped) {
        auto s = test::LoadedProbeFromFile(std::string(TORVEK_MACHINES) + "/" + d.file);
        if (s->isIntel) {
            s->cache.l2SizeKb = d.l2Kb;
            NameIntel(*s);
        }
        EXPECT_STREQ(s->nameText.c_str(), d.name) << d.file;
    }
}

// The Coppermine profile's clock name: register 0x2A low half 0xC5140000 gives the multiplier
// 5.5 (bits 25..22 = 4) and bus code 1 (133.34 MHz); register 0x17 gives platform id 0.
TEST(RealDumpNames, CoppermineClockName) {
    IntelP6Inputs in;
    in.family = 6;
    in.model = 8;
    in.multiplier = 5.5f;
    in.l2SizeKb = 256;
    in.platformId = 0;
    in.msr2aLow = 0xC5140000;
    EXPECT_EQ(IntelP6BrandText(in).value_or(""), "Intel Pentium III 733MHz");
}

}  // namespace
}  // namespace torvek::probe
