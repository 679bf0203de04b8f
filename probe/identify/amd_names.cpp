// AMD processor naming.
#include "probe/identify/amd_names.h"

#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "probe/core/driver.h"
#include "probe/core/match.h"
#include "probe/core/system.h"
#include "probe/identify/modern.h"

namespace torvek::probe {

namespace {

// ---- Families 4 to 6 --------------------------------------------------------------------------

struct ModelNameRow {
    Match family, model, stepping;
    Match l2SizeKb;
    const char* name;
    const char* mobileName;  // nullptr: the same name
};

// clang-format off
constexpr ModelNameRow kAmdModelNames[] = {
    // family  model         stepping  level 2 KB  name                                mobile name (FID control)
    {Is({5}),  Range(0, 3),  Any(),    Any(),      "AMD K5",                           nullptr},
    {Is({5}),  Is({6, 7}),   Any(),    Any(),      "AMD K6 (Little Foot)",             nullptr},
    {Is({5}),  Is({8}),      Any(),    Any(),      "AMD K6-2 (Chomper)",               nullptr},
    {Is({5}),  Is({9}),      Any(),    Any(),      "AMD K6-III (Sharptooth)",          nullptr},
    {Is({5}),  Is({13}),     Any(),    Is({128}),  "AMD K6-2+",                        nullptr},
    {Is({5}),  Is({13}),     Any(),    Is({256}),  "AMD K6-III+",                      nullptr},
    {Is({6}),  Is({1}),      Any(),    Any(),      "AMD Athlon (K7)",                  nullptr},
    {Is({6}),  Is({2}),      Any(),    Any(),      "AMD Athlon (K75)",                 nullptr},
    {Is({6}),  Is({3}),      Any(),    Any(),      "AMD Duron (Spitfire)",             nullptr},
    {Is({6}),  Is({4}),      Any(),    Any(),      "AMD Athlon (Thunderbird)",         nullptr},
    {Is({6}),  Is({6}),      Any(),    UpTo(64),   "AMD Duron (Palomino)",             "Mobile AMD Duron (Palomino)"},
    {Is({6}),  Is({6}),      Any(),    From(65),   "AMD AthlonXP (Palomino)",          "Mobile AMD Athlon 4 (Palomino)"},
    {Is({6}),  Is({7}),      Any(),    Any(),      "AMD Duron (Morgan)",               "Mobile AMD Duron (Morgan)"},
    {Is({6}),  Is({8}),      Is({0}),  UpTo(64),   "AMD Duron (Applebred 'A')",        "Mobile AMD Duron (Applebred 'A')"},
    {Is({6}),  Is({8}),      Is({0}),  From(65),   "AMD AthlonXP (Thoroughbred 'A')",  "Mobile AMD AthlonXP (Thoroughbred 'A')"},
    {Is({6}),  Is({8}),      Is({1}),  UpTo(64),   "AMD Duron (Applebred 'B')",        "Mobile AMD Duron (Applebred 'B')"},
    {Is({6}),  Is({8}),      Is({1}),  From(65),   "AMD AthlonXP (Thoroughbred 'B')",  "Mobile AMD AthlonXP (Thoroughbred 'B')"},
    {Is({6}),  Is({10}),     Any(),    UpTo(256),  "AMD AthlonXP (Thorton)",           "Mobile AMD AthlonXP (Thorton)"},
    {Is({6}),  Is({10}),     Any(),    From(257),  "AMD AthlonXP (Barton)",            "Mobile AMD AthlonXP (Barton)"},
};
// clang-format on

// ---- Family 15: code-name tables --------------------------------------------------------------

enum class Number { kShown, kNone };

struct CodeNameRow {
    Match extModel, model;
    const char* suffix;
    Number number;
    const char* lowPowerSuffix;  // table M: the suffix for sub-index 2 or 3; nullptr: the same
};

constexpr Number kShown = Number::kShown;
constexpr Number kNoNumber = Number::kNone;

// clang-format off
// Table D (group 1).
constexpr CodeNameRow kTableD[] = {
    // ext. model model             suffix              number     sub-index 2, 3
    {Is({0}),     Is({4, 7}),       "00+ (ClawHammer)", kShown,    nullptr},
    {Is({0}),     Is({12, 14, 15}), "00+ (NewCastle)",  kShown,    nullptr},
    {Is({0}),     Is({8, 11}),      "00+ (Paris)",      kShown,    nullptr},
    {Is({1}),     Is({12, 15}),     "00+ (Winchester)", kShown,    nullptr},
    {Is({1}),     Is({8, 11}),      "00+ (Palermo)",    kShown,    nullptr},
    {Is({2}),     Is({4}),          "00+ (Lancaster)",  kShown,    nullptr},
    {Is({2}),     Is({7}),          "00+ (San Diego)",  kShown,    nullptr},
    {Is({2}),     Is({12, 15}),     "00+ (Venice)",     kShown,    nullptr},
    {Is({2}),     Is({8}),          "00+ (Palermo)",    kShown,    nullptr},
    {Is({2}),     Is({3}),          " (Toledo)",        kShown,    nullptr},
    {Is({2}),     Is({11}),         " (Manchester)",    kShown,    nullptr},
    {Is({2}),     Any(),            " (Unknown)",       kNoNumber, nullptr},
};

// Table S (group 8): table D with Oakville for extended model 2, model 12.
constexpr CodeNameRow kTableS[] = {
    // ext. model model             suffix              number     sub-index 2, 3
    {Is({0}),     Is({4, 7}),       "00+ (ClawHammer)", kShown,    nullptr},
    {Is({0}),     Is({12, 14, 15}), "00+ (NewCastle)",  kShown,    nullptr},
    {Is({0}),     Is({8, 11}),      "00+ (Paris)",      kShown,    nullptr},
    {Is({1}),     Is({12, 15}),     "00+ (Winchester)", kShown,    nullptr},
    {Is({1}),     Is({8, 11}),      "00+ (Palermo)",    kShown,    nullptr},
    {Is({2}),     Is({4}),          "00+ (Lancaster)",  kShown,    nullptr},
    {Is({2}),     Is({7}),          "00+ (San Diego)",  kShown,    nullptr},
    {Is({2}),     Is({12}),         "00+ (Oakville)",   kShown,    nullptr},
    {Is({2}),     Is({15}),         "00+ (Venice)",     kShown,    nullptr},
    {Is({2}),     Is({8}),          "00+ (Palermo)",    kShown,    nullptr},
    {Is({2}),     Is({3}),          " (Toledo)",        kShown,    nullptr},
    {Is({2}),     Is({11}),         " (Manchester)",    kShown,    nullptr},
    {Is({2}),     Any(),            " (Unknown)",       kNoNumber, nullptr},
};

// Table M (group 2).
constexpr CodeNameRow kTableM[] = {
    // ext. model model                   suffix             number     sub-index 2, 3
    {Is({0}),     Is({4, 7, 12, 14, 15}), "00+ (Odessa)",    kShown,    nullptr},
    {Is({0}),     Is({8, 11}),            "00+ (Paris)",     kShown,    nullptr},
    {Is({1}),     Is({12, 15}),           "00+ (Oakville)",  kShown,    nullptr},
    {Is({1}),     Is({8, 11}),            "00+ (Dublin)",    kShown,    nullptr},
    {Is({2}),     Is({4}),                "00+ (Lancaster)", kShown,    " (Lancaster)"},
    {Is({2}),     Is({7}),                "00+ (Newark)",    kShown,    " (Newark)"},
    {Is({2}),     Is({12, 15}),           "00+ (Oakville)",  kShown,    " (Oakville)"},
    {Is({2}),     Is({8}),                "00+ (Palermo)",   kShown,    " (Palermo)"},
    {Is({2}),     Is({3}),                " (Toledo)",       kShown,    nullptr},
    {Is({2}),     Is({11}),               " (Manchester)",   kShown,    nullptr},
    {Is({2}),     Any(),                  " (Unknown)",      kNoNumber, nullptr},
};

// Table X (group 7).
constexpr CodeNameRow kTableX[] = {
    // ext. model model                   suffix             number  sub-index 2, 3
    {Is({0}),     Is({4, 7, 12, 14, 15}), "00+ (Odessa)",    kShown, nullptr},
    {Is({0}),     Is({8, 11}),            "00+ (Dublin)",    kShown, nullptr},
    {Is({1}),     Is({12, 15}),           "00+ (Oakville)",  kShown, nullptr},
    {Is({1}),     Is({8, 11}),            "00+ (Palermo)",   kShown, nullptr},
    {Is({2}),     Is({4}),                "00+ (Lancaster)", kShown, nullptr},
    {Is({2}),     Is({7}),                "00+ (Newark)",    kShown, nullptr},
    {Is({2}),     Is({12, 15}),           "00+ (Oakville)",  kShown, nullptr},
    {Is({2}),     Is({8}),                "00+ (Palermo)",   kShown, nullptr},
    {Is({2}),     Is({3}),                " (Toledo)",       kShown, nullptr},
    {Is({2}),     Is({11}),               " (Manchester)",   kShown, nullptr},
};

// Table O (groups 3 to 5), one per group.
constexpr CodeNameRow kTableO3[] = {
    // ext. model model    suffix             number     sub-index 2, 3
    {Is({0}),     Any(),   " (SledgeHammer)", kShown,    nullptr},
    {Range(1, 2), Is({5}), " (Venus)",        kShown,    nullptr},
    {Range(1, 2), Is({3}), " (Denmark)",      kShown,    nullptr},
    {Range(1, 2), Any(),   " (Unknown)",      kNoNumber, nullptr},
};
constexpr CodeNameRow kTableO4[] = {
    // ext. model model    suffix             number     sub-index 2, 3
    {Is({0}),     Any(),   " (SledgeHammer)", kShown,    nullptr},
    {Range(1, 2), Is({5}), " (Troy)",         kShown,    nullptr},
    {Range(1, 2), Is({3}), " (Italy)",        kShown,    nullptr},
    {Range(1, 2), Any(),   " (Unknown)",      kNoNumber, nullptr},
};
constexpr CodeNameRow kTableO5[] = {
    // ext. model model    suffix             number     sub-index 2, 3
    {Is({0}),     Any(),   " (SledgeHammer)", kShown,    nullptr},
    {Range(1, 2), Is({5}), " (Athens)",       kShown,    nullptr},
    {Range(1, 2), Is({3}), " (Egypt)",        kShown,    nullptr},
    {Range(1, 2), Is({1}), " (Egypt)",        kShown,    nullptr},
    {Range(1, 2), Any(),   " (Unknown)",      kNoNumber, nullptr},
};

// Table F (group 9).
constexpr CodeNameRow kTableF[] = {
    // ext. model model     suffix             number     sub-index 2, 3
    {Is({0}),     Is({5}),  " (SledgeHammer)", kShown,    nullptr},
    {Is({0}),     Any(),    " (ClawHammer)",   kShown,    nullptr},
    {Is({2}),     Is({3}),  " (Toledo)",       kShown,    nullptr},
    {Is({2}),     Is({5}),  " (Venus)",        kShown,    nullptr},
    {Is({2}),     Is({7}),  " (San Diego)",    kShown,    nullptr},
    {Is({2}),     Is({11}), " (Manchester)",   kShown,    nullptr},
    {Is({2}),     Any(),    " (Unknown)",      kNoNumber, nullptr},
};

// Groups 10 to 13: no number, the code name by model.
constexpr CodeNameRow kOpteron8xx[] = {
    // ext. model model    suffix        number     sub-index 2, 3
    {Any(),       Is({1}), " (Egypt)",   kNoNumber, nullptr},
    {Any(),       Any(),   " (Unknown)", kNoNumber, nullptr},
};
constexpr CodeNameRow kOpteron1xx[] = {
    // ext. model model    suffix        number     sub-index 2, 3
    {Any(),       Is({1}), " (Denmark)", kNoNumber, nullptr},
    {Any(),       Any(),   " (Unknown)", kNoNumber, nullptr},
};
constexpr CodeNameRow kOpteron2xx[] = {
    // ext. model model    suffix        number     sub-index 2, 3
    {Any(),       Is({1}), " (Italy)",   kNoNumber, nullptr},
    {Any(),       Any(),   " (Unknown)", kNoNumber, nullptr},
};

// Group 0.
constexpr CodeNameRow kHammer[] = {
    // ext. model model  suffix       number  sub-index 2, 3
    {Any(),       Any(), " (Hammer)", kShown, nullptr},
};
// clang-format on

// ---- Family 15: package rules -----------------------------------------------------------------

struct PackageRow {
    Match extModel, model;
    const char* package;
};

// clang-format off
constexpr PackageRow kPackageRule1[] = {
    // ext. model model               package
    {Any(),       Is({4, 8, 12, 14}), "Socket 754"},
    {Any(),       Is({3, 7, 11, 15}), "Socket 939"},
    {Any(),       Any(),              "Unknown"},
};
constexpr PackageRow kPackageRule2[] = {
    // ext. model model               package
    {Any(),       Is({4, 8, 12, 14}), "Socket 754"},
    {Any(),       Is({7, 11, 15}),    "Socket 939"},
    {Any(),       Any(),              "Unknown"},
};
constexpr PackageRow kPackageRule3[] = {
    // ext. model model           package
    {Any(),       Is({3, 7, 11}), "Socket 939"},
    {Any(),       Is({5}),        "Socket 940"},
};
constexpr PackageRow kPackageRule4[] = {
    // ext. model model    package
    {Is({2}),     Is({1}), "Socket 940"},
    {Is({2}),     Any(),   "Unknown"},
};
constexpr PackageRow kSocket940[] = {
    // ext. model model  package
    {Any(),       Any(), "Socket 940"},
};
constexpr PackageRow kPackageUnknown[] = {
    // ext. model model  package
    {Any(),       Any(), "Unknown"},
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
    Match extModel, model, stepping;
    const char* revision;  // nullptr: unchanged
};

// clang-format off
constexpr RevisionRow kK8Revisions[] = {
    // ext. model model             stepping  revision
    {Is({0}),     Is({4, 5, 7}),    Is({1}),  "SH7-B3"},
    {Is({0}),     Is({4, 5, 7}),    Is({8}),  "SH7-C0"},
    {Is({0}),     Is({4, 5, 7}),    Is({10}), "SH7-CG"},
    {Is({0}),     Is({8, 11}),      Is({2}),  "CH7-CG"},
    {Is({0}),     Is({12, 14, 15}), Is({0}),  "DH7-CG"},
    {Is({1}),     Is({4, 5, 7}),    Is({0}),  "SH8-D0"},
    {Is({1}),     Is({8, 11}),      Is({2}),  "CH8-D0"},
    {Is({1}),     Is({12, 15}),     Is({0}),  "DH8-D0"},
    {Is({2}),     Is({1}),          Is({0}),  "SH9-E1"},
    {Is({2}),     Is({1, 3}),       Is({2}),  "SH9-E6"},
    {Is({2}),     Is({4}),          Is({2}),  "SH8-E5"},
    {Is({2}),     Is({5, 7}),       Is({0}),  "SH8-E4"},
    {Is({2}),     Is({11}),         Is({2}),  "SH9-E4"},
    {Is({2}),     Is({12, 15}),     Is({0}),  "DH8-E3"},
    {Is({2}),     Any(),            Any(),    "N/A"},
    {Range(0, 1), Any(),            Any(),    nullptr},
    {From(3),     Any(),            Any(),    nullptr},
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

}  // namespace

std::string AmdModelName(int family, int model, int stepping, int l2SizeKb, bool mobile) {
    const ModelNameRow* row = FirstRow(kAmdModelNames, [&](const ModelNameRow& r) {
        return r.family(family) && r.model(model) && r.stepping(stepping) && r.l2SizeKb(l2SizeKb);
    });
    if (row == nullptr) return "Unknown";
    return mobile && row->mobileName != nullptr ? row->mobileName : row->name;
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

    const CodeNameRow* code = FirstRow(group.codeNames, [&](const CodeNameRow& r) {
        return r.extModel(extModel) && r.model(model);
    });
    if (code != nullptr) {
        const char* suffix =
            sub >= 2 && code->lowPowerSuffix != nullptr ? code->lowPowerSuffix : code->suffix;
        if (code->number == Number::kShown && group.factor != 0) {
            const int base = sub == 0 ? group.base : group.baseOtherSub;
            name += std::to_string(group.factor * brand.modelNumber + base);
        }
        name += suffix;
    }
    if (group.tail == Tail::kHeEe) {
        if (sub == 2) name += " HE";
        if (sub == 3) name += " EE";
    }
    result.name = name;

    const PackageRow* package = FirstRow(
        group.package, [&](const PackageRow& r) { return r.extModel(extModel) && r.model(model); });
    if (package != nullptr) result.package = package->package;
    return result;
}

std::optional<std::string> K8Revision(int extModel, int model, int stepping) {
    const RevisionRow* row = FirstRow(kK8Revisions, [&](const RevisionRow& r) {
        return r.extModel(extModel) && r.model(model) && r.stepping(stepping);
    });
    if (row == nullptr || row->revision == nullptr) return std::nullopt;
    return row->revision;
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

void NameAmdK8(ProbeState& s) {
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

}  // namespace torvek::probe
