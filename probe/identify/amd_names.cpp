// AMD processor naming.
#include "probe/identify/amd_names.h"

#include <array>
#include <climits>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string_view>

#include "probe/core/driver.h"
#include "probe/core/system.h"
#include "probe/identify/modern.h"

namespace torvek::probe {

namespace {

// A set of models as a bit mask.
constexpr uint32_t Models(std::initializer_list<int> members) {
    uint32_t mask = 0;
    for (int m : members) mask |= 1u << m;
    return mask;
}
constexpr uint32_t kAnyModel = 0xFFFFFFFFu;

bool InSet(uint32_t set, int value) {
    if (set == kAnyModel) return true;
    return value >= 0 && value < 32 && (set >> value) & 1u;
}

// ---- Families 4 to 6 --------------------------------------------------------------------------

struct ModelNameRow {
    int family;
    uint32_t models;
    int stepping;      // -1: any
    int l2Min, l2Max;  // level-2 size in KBytes
    const char* name;
    const char* mobileName;  // nullptr: the same name
};

constexpr int kAnyL2Min = INT_MIN;
constexpr int kAnyL2Max = INT_MAX;

// clang-format off
const ModelNameRow kAmdModelNames[] = {
    {5, Models({0, 1, 2, 3}), -1, kAnyL2Min, kAnyL2Max, "AMD K5", nullptr},
    {5, Models({6, 7}),  -1, kAnyL2Min, kAnyL2Max, "AMD K6 (Little Foot)", nullptr},
    {5, Models({8}),     -1, kAnyL2Min, kAnyL2Max, "AMD K6-2 (Chomper)", nullptr},
    {5, Models({9}),     -1, kAnyL2Min, kAnyL2Max, "AMD K6-III (Sharptooth)", nullptr},
    {5, Models({13}),    -1, 128, 128,             "AMD K6-2+", nullptr},
    {5, Models({13}),    -1, 256, 256,             "AMD K6-III+", nullptr},
    {6, Models({1}),     -1, kAnyL2Min, kAnyL2Max, "AMD Athlon (K7)", nullptr},
    {6, Models({2}),     -1, kAnyL2Min, kAnyL2Max, "AMD Athlon (K75)", nullptr},
    {6, Models({3}),     -1, kAnyL2Min, kAnyL2Max, "AMD Duron (Spitfire)", nullptr},
    {6, Models({4}),     -1, kAnyL2Min, kAnyL2Max, "AMD Athlon (Thunderbird)", nullptr},
    {6, Models({6}),     -1, kAnyL2Min, 64,        "AMD Duron (Palomino)", "Mobile AMD Duron (Palomino)"},
    {6, Models({6}),     -1, 65, kAnyL2Max,        "AMD AthlonXP (Palomino)", "Mobile AMD Athlon 4 (Palomino)"},
    {6, Models({7}),     -1, kAnyL2Min, kAnyL2Max, "AMD Duron (Morgan)", "Mobile AMD Duron (Morgan)"},
    {6, Models({8}),      0, kAnyL2Min, 64,        "AMD Duron (Applebred 'A')", "Mobile AMD Duron (Applebred 'A')"},
    {6, Models({8}),      0, 65, kAnyL2Max,        "AMD AthlonXP (Thoroughbred 'A')", "Mobile AMD AthlonXP (Thoroughbred 'A')"},
    {6, Models({8}),      1, kAnyL2Min, 64,        "AMD Duron (Applebred 'B')", "Mobile AMD Duron (Applebred 'B')"},
    {6, Models({8}),      1, 65, kAnyL2Max,        "AMD AthlonXP (Thoroughbred 'B')", "Mobile AMD AthlonXP (Thoroughbred 'B')"},
    {6, Models({10}),    -1, kAnyL2Min, 256,       "AMD AthlonXP (Thorton)", "Mobile AMD AthlonXP (Thorton)"},
    {6, Models({10}),    -1, 257, kAnyL2Max,       "AMD AthlonXP (Barton)", "Mobile AMD AthlonXP (Barton)"},
};
// clang-format on

// ---- Family 15: code-name tables --------------------------------------------------------------

enum class Number { kShown, kNone };

struct CodeNameRow {
    int extModelMin, extModelMax;
    uint32_t models;
    const char* suffix;
    Number number;
    const char* lowPowerSuffix;  // table M: the suffix for sub-index 2 or 3; nullptr: the same
};

constexpr Number kShown = Number::kShown;
constexpr Number kNoNumber = Number::kNone;
constexpr int kExtMax = INT_MAX;

// clang-format off
// Table D (group 1).
const CodeNameRow kTableD[] = {
    {0, 0, Models({4, 7}),      "00+ (ClawHammer)", kShown, nullptr},
    {0, 0, Models({12, 14, 15}), "00+ (NewCastle)", kShown, nullptr},
    {0, 0, Models({8, 11}),     "00+ (Paris)",      kShown, nullptr},
    {1, 1, Models({12, 15}),    "00+ (Winchester)", kShown, nullptr},
    {1, 1, Models({8, 11}),     "00+ (Palermo)",    kShown, nullptr},
    {2, 2, Models({4}),         "00+ (Lancaster)",  kShown, nullptr},
    {2, 2, Models({7}),         "00+ (San Diego)",  kShown, nullptr},
    {2, 2, Models({12, 15}),    "00+ (Venice)",     kShown, nullptr},
    {2, 2, Models({8}),         "00+ (Palermo)",    kShown, nullptr},
    {2, 2, Models({3}),         " (Toledo)",        kShown, nullptr},
    {2, 2, Models({11}),        " (Manchester)",    kShown, nullptr},
    {2, 2, kAnyModel,           " (Unknown)",       kNoNumber, nullptr},
};

// Table S (group 8): table D with Oakville for extended model 2, model 12.
const CodeNameRow kTableS[] = {
    {0, 0, Models({4, 7}),      "00+ (ClawHammer)", kShown, nullptr},
    {0, 0, Models({12, 14, 15}), "00+ (NewCastle)", kShown, nullptr},
    {0, 0, Models({8, 11}),     "00+ (Paris)",      kShown, nullptr},
    {1, 1, Models({12, 15}),    "00+ (Winchester)", kShown, nullptr},
    {1, 1, Models({8, 11}),     "00+ (Palermo)",    kShown, nullptr},
    {2, 2, Models({4}),         "00+ (Lancaster)",  kShown, nullptr},
    {2, 2, Models({7}),         "00+ (San Diego)",  kShown, nullptr},
    {2, 2, Models({12}),        "00+ (Oakville)",   kShown, nullptr},
    {2, 2, Models({15}),        "00+ (Venice)",     kShown, nullptr},
    {2, 2, Models({8}),         "00+ (Palermo)",    kShown, nullptr},
    {2, 2, Models({3}),         " (Toledo)",        kShown, nullptr},
    {2, 2, Models({11}),        " (Manchester)",    kShown, nullptr},
    {2, 2, kAnyModel,           " (Unknown)",       kNoNumber, nullptr},
};

// Table M (group 2).
const CodeNameRow kTableM[] = {
    {0, 0, Models({4, 7, 12, 14, 15}), "00+ (Odessa)", kShown, nullptr},
    {0, 0, Models({8, 11}),     "00+ (Paris)",      kShown, nullptr},
    {1, 1, Models({12, 15}),    "00+ (Oakville)",   kShown, nullptr},
    {1, 1, Models({8, 11}),     "00+ (Dublin)",     kShown, nullptr},
    {2, 2, Models({4}),         "00+ (Lancaster)",  kShown, " (Lancaster)"},
    {2, 2, Models({7}),         "00+ (Newark)",     kShown, " (Newark)"},
    {2, 2, Models({12, 15}),    "00+ (Oakville)",   kShown, " (Oakville)"},
    {2, 2, Models({8}),         "00+ (Palermo)",    kShown, " (Palermo)"},
    {2, 2, Models({3}),         " (Toledo)",        kShown, nullptr},
    {2, 2, Models({11}),        " (Manchester)",    kShown, nullptr},
    {2, 2, kAnyModel,           " (Unknown)",       kNoNumber, nullptr},
};

// Table X (group 7).
const CodeNameRow kTableX[] = {
    {0, 0, Models({4, 7, 12, 14, 15}), "00+ (Odessa)", kShown, nullptr},
    {0, 0, Models({8, 11}),     "00+ (Dublin)",     kShown, nullptr},
    {1, 1, Models({12, 15}),    "00+ (Oakville)",   kShown, nullptr},
    {1, 1, Models({8, 11}),     "00+ (Palermo)",    kShown, nullptr},
    {2, 2, Models({4}),         "00+ (Lancaster)",  kShown, nullptr},
    {2, 2, Models({7}),         "00+ (Newark)",     kShown, nullptr},
    {2, 2, Models({12, 15}),    "00+ (Oakville)",   kShown, nullptr},
    {2, 2, Models({8}),         "00+ (Palermo)",    kShown, nullptr},
    {2, 2, Models({3}),         " (Toledo)",        kShown, nullptr},
    {2, 2, Models({11}),        " (Manchester)",    kShown, nullptr},
};

// Table O (groups 3 to 5), one per group.
const CodeNameRow kTableO3[] = {
    {0, 0, kAnyModel,           " (SledgeHammer)",  kShown, nullptr},
    {1, 2, Models({5}),         " (Venus)",         kShown, nullptr},
    {1, 2, Models({3}),         " (Denmark)",       kShown, nullptr},
    {1, 2, kAnyModel,           " (Unknown)",       kNoNumber, nullptr},
};
const CodeNameRow kTableO4[] = {
    {0, 0, kAnyModel,           " (SledgeHammer)",  kShown, nullptr},
    {1, 2, Models({5}),         " (Troy)",          kShown, nullptr},
    {1, 2, Models({3}),         " (Italy)",         kShown, nullptr},
    {1, 2, kAnyModel,           " (Unknown)",       kNoNumber, nullptr},
};
const CodeNameRow kTableO5[] = {
    {0, 0, kAnyModel,           " (SledgeHammer)",  kShown, nullptr},
    {1, 2, Models({5}),         " (Athens)",        kShown, nullptr},
    {1, 2, Models({3}),         " (Egypt)",         kShown, nullptr},
    {1, 2, Models({1}),         " (Egypt)",         kShown, nullptr},
    {1, 2, kAnyModel,           " (Unknown)",       kNoNumber, nullptr},
};

// Table F (group 9).
const CodeNameRow kTableF[] = {
    {0, 0, Models({5}),         " (SledgeHammer)",  kShown, nullptr},
    {0, 0, kAnyModel,           " (ClawHammer)",    kShown, nullptr},
    {2, 2, Models({3}),         " (Toledo)",        kShown, nullptr},
    {2, 2, Models({5}),         " (Venus)",         kShown, nullptr},
    {2, 2, Models({7}),         " (San Diego)",     kShown, nullptr},
    {2, 2, Models({11}),        " (Manchester)",    kShown, nullptr},
    {2, 2, kAnyModel,           " (Unknown)",       kNoNumber, nullptr},
};

// Groups 10 to 13: no number, the code name by model.
const CodeNameRow kOpteron8xx[] = {
    {0, kExtMax, Models({1}),   " (Egypt)",         kNoNumber, nullptr},
    {0, kExtMax, kAnyModel,     " (Unknown)",       kNoNumber, nullptr},
};
const CodeNameRow kOpteron1xx[] = {
    {0, kExtMax, Models({1}),   " (Denmark)",       kNoNumber, nullptr},
    {0, kExtMax, kAnyModel,     " (Unknown)",       kNoNumber, nullptr},
};
const CodeNameRow kOpteron2xx[] = {
    {0, kExtMax, Models({1}),   " (Italy)",         kNoNumber, nullptr},
    {0, kExtMax, kAnyModel,     " (Unknown)",       kNoNumber, nullptr},
};

// Group 0.
const CodeNameRow kHammer[] = {
    {0, kExtMax, kAnyModel,     " (Hammer)",        kShown, nullptr},
};
// clang-format on

// ---- Family 15: package rules -----------------------------------------------------------------

struct PackageRow {
    int extModelMin, extModelMax;
    uint32_t models;
    const char* package;
};

// clang-format off
const PackageRow kPackageRule1[] = {
    {0, kExtMax, Models({4, 8, 12, 14}), "Socket 754"},
    {0, kExtMax, Models({3, 7, 11, 15}), "Socket 939"},
    {0, kExtMax, kAnyModel,              "Unknown"},
};
const PackageRow kPackageRule2[] = {
    {0, kExtMax, Models({4, 8, 12, 14}), "Socket 754"},
    {0, kExtMax, Models({7, 11, 15}),    "Socket 939"},
    {0, kExtMax, kAnyModel,              "Unknown"},
};
const PackageRow kPackageRule3[] = {
    {0, kExtMax, Models({3, 7, 11}),     "Socket 939"},
    {0, kExtMax, Models({5}),            "Socket 940"},
};
const PackageRow kPackageRule4[] = {
    {2, 2, Models({1}),                  "Socket 940"},
    {2, 2, kAnyModel,                    "Unknown"},
};
const PackageRow kSocket940[] = {
    {0, kExtMax, kAnyModel,              "Socket 940"},
};
const PackageRow kPackageUnknown[] = {
    {0, kExtMax, kAnyModel,              "Unknown"},
};
// clang-format on

// ---- Family 15: groups ------------------------------------------------------------------------

enum class Tail { kNone, kHeEe };  // groups 3 to 5: sub-index 2 adds " HE", 3 adds " EE"

struct GroupRow {
    std::array<const char*, 4> prefix;  // by sub-index; nullptr: none
    bool turionPrefixes;                // sub-indexes 2 and 3 have a prefix only on ext. model 2
    int factor;                         // number = factor x ModelNumber + base
    int base;                           // for sub-index 0
    int baseOtherSub;                   // for sub-indexes 1 to 3
    std::span<const CodeNameRow> codeNames;
    std::span<const PackageRow> package;
    Tail tail;
};

constexpr std::array<const char*, 4> All(const char* prefix) {
    return {prefix, prefix, prefix, prefix};
}

// clang-format off
const GroupRow kGroups[16] = {
    /* 0 */ {All("AMD Engineering Sample "), false, 1, 0, 0, kHammer, kPackageUnknown, Tail::kNone},
    /* 1 */ {{"AMD Athlon 64 ", "AMD Athlon 64 X2 ", nullptr, nullptr}, false, 1, 22, 22,
             kTableD, kPackageRule1, Tail::kNone},
    /* 2 */ {{"Mobile AMD Athlon 64 ", "Low-Power Mobile AMD Athlon 64 ", "AMD Turion 64 ML-",
              "AMD Turion 64 MT-"}, true, 1, 22, 22, kTableM, kPackageRule1, Tail::kNone},
    /* 3 */ {All("AMD Opteron 1"), false, 2, 38, 38, kTableO3, kSocket940, Tail::kHeEe},
    /* 4 */ {All("AMD Opteron 2"), false, 2, 38, 38, kTableO4, kSocket940, Tail::kHeEe},
    /* 5 */ {All("AMD Opteron 8"), false, 2, 38, 38, kTableO5, kSocket940, Tail::kHeEe},
    /* 6 */ {All("Unknown (Hammer)"), false, 0, 0, 0, {}, kPackageUnknown, Tail::kNone},
    /* 7 */ {{nullptr, "Mobile AMD Athlon XP-M ", "Low-Power Mobile AMD Athlon XP-M ", nullptr},
             false, 1, 22, 22, kTableX, kPackageRule1, Tail::kNone},
    /* 8 */ {{"AMD Athlon XP ", "Mobile AMD Sempron ", "AMD Sempron ", "Low-Power Mobile AMD Sempron "},
             false, 1, 22, 24, kTableS, kPackageRule2, Tail::kNone},
    /* 9 */ {All("AMD Athlon 64 FX-"), false, 1, 24, 24, kTableF, kPackageRule3, Tail::kNone},
    /* 10 */ {All("AMD Opteron 8xx"), false, 0, 0, 0, kOpteron8xx, kPackageRule4, Tail::kNone},
    /* 11 */ {All("AMD Opteron 1xx"), false, 0, 0, 0, kOpteron1xx, kPackageRule4, Tail::kNone},
    /* 12 */ {All("AMD Opteron 2xx"), false, 0, 0, 0, kOpteron2xx, kPackageRule4, Tail::kNone},
    /* 13 */ {All("AMD Opteron 8xx"), false, 0, 0, 0, kOpteron8xx, kPackageRule4, Tail::kNone},
    /* 14 */ {All("Unknown (Hammer)"), false, 0, 0, 0, {}, kPackageUnknown, Tail::kNone},
    /* 15 */ {All("Unknown (Hammer)"), false, 0, 0, 0, {}, kPackageUnknown, Tail::kNone},
};
// clang-format on

// ---- Family 15: revisions ---------------------------------------------------------------------

struct RevisionRow {
    int extModelMin, extModelMax;
    uint32_t models;
    int stepping;          // -1: any
    const char* revision;  // nullptr: unchanged
};

// clang-format off
const RevisionRow kK8Revisions[] = {
    {0, 0, Models({4, 5, 7}),     1, "SH7-B3"},
    {0, 0, Models({4, 5, 7}),     8, "SH7-C0"},
    {0, 0, Models({4, 5, 7}),    10, "SH7-CG"},
    {0, 0, Models({8, 11}),       2, "CH7-CG"},
    {0, 0, Models({12, 14, 15}),  0, "DH7-CG"},
    {1, 1, Models({4, 5, 7}),     0, "SH8-D0"},
    {1, 1, Models({8, 11}),       2, "CH8-D0"},
    {1, 1, Models({12, 15}),      0, "DH8-D0"},
    {2, 2, Models({1}),           0, "SH9-E1"},
    {2, 2, Models({1, 3}),        2, "SH9-E6"},
    {2, 2, Models({4}),           2, "SH8-E5"},
    {2, 2, Models({5, 7}),        0, "SH8-E4"},
    {2, 2, Models({11}),          2, "SH9-E4"},
    {2, 2, Models({12, 15}),      0, "DH8-E3"},
    {2, 2, kAnyModel,            -1, "N/A"},
    {0, 1, kAnyModel,            -1, nullptr},
    {3, kExtMax, kAnyModel,      -1, nullptr},
};
// clang-format on

// ---- Family 15: HyperTransport link factors ---------------------------------------------------

struct LinkFactorRow {
    uint32_t code;
    long double factor;
};

const LinkFactorRow kLinkFactors[] = {
    {0, 1.0L}, {1, 1.5L}, {2, 2.0L}, {3, 2.5L}, {4, 3.0L}, {5, 4.0L}, {6, 5.0L}, {15, 0.5L},
};

bool InRange(int value, int min, int max) {
    return value >= min && value <= max;
}

}  // namespace

std::string AmdModelName(int family, int model, int stepping, int l2SizeKb, bool mobile) {
    for (const ModelNameRow& row : kAmdModelNames) {
        if (row.family != family || !InSet(row.models, model)) continue;
        if (row.stepping != -1 && row.stepping != stepping) continue;
        if (!InRange(l2SizeKb, row.l2Min, row.l2Max)) continue;
        return mobile && row.mobileName != nullptr ? row.mobileName : row.name;
    }
    return "Unknown";
}

K8Brand DecodeK8Brand(uint32_t ext1Ebx, uint32_t leaf1Ebx) {
    K8Brand brand;
    const int tableIndex = static_cast<int>((ext1Ebx >> 6) & 0x3F);
    if (tableIndex == 0) {
        brand.group = static_cast<int>((leaf1Ebx >> 5) & 0x7);
        brand.modelNumber = static_cast<int>(leaf1Ebx & 0x1F);
        brand.brandSub = 0;
        brand.brandId = brand.group;
    } else {
        brand.group = tableIndex / 4;
        brand.brandSub = tableIndex % 4;
        brand.modelNumber = static_cast<int>(ext1Ebx & 0x3F);
        brand.brandId = tableIndex;
    }
    return brand;
}

K8NameAndPackage K8Name(const K8Brand& brand, int model, int extModel) {
    K8NameAndPackage result;
    const GroupRow& group = kGroups[static_cast<size_t>(brand.group) & 0xF];
    const size_t sub = static_cast<size_t>(brand.brandSub) & 0x3;

    const char* prefix = group.prefix[sub];
    if (group.turionPrefixes && sub >= 2 && extModel != 2) prefix = nullptr;
    std::string name = prefix != nullptr ? prefix : "";

    for (const CodeNameRow& row : group.codeNames) {
        if (!InRange(extModel, row.extModelMin, row.extModelMax) || !InSet(row.models, model)) {
            continue;
        }
        const char* suffix =
            sub >= 2 && row.lowPowerSuffix != nullptr ? row.lowPowerSuffix : row.suffix;
        if (row.number == Number::kShown && group.factor != 0) {
            const int base = sub == 0 ? group.base : group.baseOtherSub;
            name += std::to_string(group.factor * brand.modelNumber + base);
        }
        name += suffix;
        break;
    }
    if (group.tail == Tail::kHeEe) {
        if (sub == 2) name += " HE";
        if (sub == 3) name += " EE";
    }
    result.name = name;

    for (const PackageRow& row : group.package) {
        if (InRange(extModel, row.extModelMin, row.extModelMax) && InSet(row.models, model)) {
            result.package = row.package;
            break;
        }
    }
    return result;
}

std::optional<std::string> K8Revision(int extModel, int model, int stepping) {
    for (const RevisionRow& row : kK8Revisions) {
        if (!InRange(extModel, row.extModelMin, row.extModelMax) || !InSet(row.models, model)) {
            continue;
        }
        if (row.stepping != -1 && row.stepping != stepping) continue;
        if (row.revision == nullptr) return std::nullopt;
        return row.revision;
    }
    return std::nullopt;
}

int K8ExtFamily(uint32_t extSignature) {
    return static_cast<int>(((extSignature >> 8) & 0xF) + ((extSignature >> 20) & 0xFF));
}

int K8ExtModel(uint32_t extSignature) {
    return static_cast<int>(((extSignature >> 4) & 0xF) + 16 * ((extSignature >> 16) & 0xF));
}

std::string K8BusText(float busClock, std::optional<uint32_t> linkRegister) {
    if (!linkRegister) return {};
    // Without a measured bus clock there is no bus speed to show, as for every other processor.
    if (busClock <= 0) return "MHz";
    const uint32_t code = (*linkRegister >> 8) & 0xF;
    for (const LinkFactorRow& row : kLinkFactors) {
        if (row.code != code) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%1.2Lf%s",
                      static_cast<long double>(busClock) * row.factor, " (HTT)");
        return text;
    }
    return {};
}

void NameAmdK8(ProbeState& s, int /*l2SizeKb*/) {
    const K8Brand brand = DecodeK8Brand(s.raw.ext1Ebx, s.raw.leaf1Ebx);
    s.step.BrandId = static_cast<int16_t>(brand.brandId);
    s.step.BrandSub = static_cast<int16_t>(brand.brandSub);
    const uint32_t extSignature = s.raw.ext1Eax;
    s.step.ExtFamily = static_cast<int16_t>(K8ExtFamily(extSignature));
    s.step.ExtModel = static_cast<int16_t>(K8ExtModel(extSignature));

    if (IsBeyondTables(s)) {
        NameBeyondTables(s);
        return;
    }

    const int extModel = static_cast<int>((extSignature >> 16) & 0xF);
    const K8NameAndPackage named = K8Name(brand, s.step.Model, extModel);
    s.nameText.set(named.name);
    if (named.package) s.packageText.set(*named.package);
    if (std::optional<std::string> revision = K8Revision(extModel, s.step.Model, s.step.Stepping)) {
        s.revisionText.set(*revision);
    }

    std::optional<uint32_t> linkRegister;
    if (IsNtFamily(s)) linkRegister = ReadPciConfig(s, 0, 24, 0, 0x88);
    s.busText.set(K8BusText(s.speed.BusClock, linkRegister));
}

void NameAmdByModel(ProbeState& s) {
    const bool mobile = (s.raw.ext7Edx & 0x2) != 0;
    s.nameText.set(
        AmdModelName(s.step.Family, s.step.Model, s.step.Stepping, s.cache.l2SizeKb, mobile));
}

}  // namespace torvek::probe
