// Intel processor naming.
#include "probe/identify/intel_names.h"

#include <array>
#include <cstdio>
#include <initializer_list>

#include "probe/core/driver.h"
#include "probe/identify/modern.h"

namespace torvek::probe {

namespace {

bool Has(std::string_view l2Text, std::string_view size) {
    return l2Text.find(size) != std::string_view::npos;
}

// A set of small numbers (models, brand indexes) as a bit mask.
constexpr uint32_t Set(std::initializer_list<int> members) {
    uint32_t mask = 0;
    for (int m : members) mask |= 1u << m;
    return mask;
}
constexpr uint32_t kAny = 0xFFFFFFFFu;

bool InSet(uint32_t set, int value) {
    if (set == kAny) return true;
    return value >= 0 && value < 32 && (set >> value) & 1u;
}

using Condition = bool (*)(const IntelNameInputs&);

// ---- Name by model ----------------------------------------------------------------------------

struct ModelNameRow {
    int family;  // -1: any
    uint32_t models;
    Condition condition;  // nullptr: no further condition
    const char* name;
};

constexpr Condition kNone = nullptr;

// clang-format off
const ModelNameRow kIntelModelNames[] = {
    {4,  kAny,           kNone, "Intel Intel486"},
    {5,  Set({0, 1, 2, 3}), kNone, "Intel Pentium"},
    {5,  ~Set({0, 1, 2, 3}), kNone, "Intel Pentium MMX"},
    {6,  Set({1}),       kNone, "Intel Pentium Pro"},
    {6,  Set({3}),       kNone, "Intel Pentium II (Klamath)"},
    {6,  Set({5}),       [](const IntelNameInputs& i) { return Has(i.l2Text, "1024") || Has(i.l2Text, "2048") || Has(i.l2Text, "4096"); },
                         "Intel Pentium II Xeon"},
    {6,  Set({5}),       [](const IntelNameInputs& i) { return Has(i.l2Text, "512"); },
                         "Intel Pentium II (Deschutes)"},
    {6,  Set({5}),       [](const IntelNameInputs& i) { return i.l2Text.empty() || Has(i.l2Text, "128"); },
                         "Intel Celeron (Covington)"},
    {6,  Set({6}),       kNone, "Intel Celeron (Mendocino, Celeron 'A')"},
    {6,  Set({7}),       [](const IntelNameInputs& i) { return Has(i.l2Text, "1024") || Has(i.l2Text, "2048") || Has(i.l2Text, "4096"); },
                         "Intel Pentium III Xeon"},
    {6,  Set({7}),       kNone, "Intel Pentium III (Katmai)"},
    {6,  Set({8}),       [](const IntelNameInputs& i) { return Has(i.l2Text, "128"); },
                         "Intel Celeron (Coppermine)"},
    {6,  Set({8}),       [](const IntelNameInputs& i) { return Has(i.l2Text, "256"); },
                         "Intel Pentium III (Coppermine)"},
    {6,  Set({9}),       [](const IntelNameInputs& i) { return Has(i.l2Text, "1024"); },
                         "Intel Pentium M (Banias)"},
    {6,  Set({9}),       [](const IntelNameInputs& i) { return Has(i.l2Text, "512"); },
                         "Intel Celeron M (Banias)"},
    {6,  Set({11}),      [](const IntelNameInputs& i) { return i.stepping == 1; },
                         "Intel Celeron (Tualatin)"},
    {6,  Set({11}),      [](const IntelNameInputs& i) { return Has(i.l2Text, "256"); },
                         "Intel Pentium III (Tualatin)"},
    {6,  Set({11}),      [](const IntelNameInputs& i) { return Has(i.l2Text, "512"); },
                         "Intel Pentium III-S (Tualatin)"},
    {15, Set({1}),       [](const IntelNameInputs& i) { return Has(i.l2Text, "256"); },
                         "Intel Pentium 4 (Willamate)"},
    {15, Set({1}),       [](const IntelNameInputs& i) { return Has(i.l2Text, "128"); },
                         "Intel Celeron (Willamate)"},
    {15, Set({2}),       [](const IntelNameInputs& i) { return Has(i.l2Text, "512") && i.stepping != 5; },
                         "Intel Pentium 4 (Northwood)"},
    {15, Set({2}),       [](const IntelNameInputs& i) { return Has(i.l2Text, "512") && i.stepping == 5 && i.l3SizeKb == 2048; },
                         "Intel Pentium 4 Xeon (Foster)"},
    {15, Set({2}),       [](const IntelNameInputs& i) { return Has(i.l2Text, "512") && i.stepping == 5 && i.l3SizeKb == 0; },
                         "Intel Pentium 4 (Gallatin)"},
    {15, Set({2}),       [](const IntelNameInputs& i) { return !Has(i.l2Text, "512") && (Has(i.l2Text, "256") || Has(i.l2Text, "128")); },
                         "Intel Celeron (Northwood)"},
    {15, Set({3, 4}),    [](const IntelNameInputs& i) { return i.platformId == 0 && Has(i.l2Text, "1024"); },
                         "Intel Pentium 4 Xeon (Nocona)"},
    {15, Set({3, 4}),    [](const IntelNameInputs& i) { return i.platformId == 0 && Has(i.l2Text, "2048"); },
                         "Intel Pentium 4 Xeon (Irwingdale)"},
    {15, Set({3, 4}),    [](const IntelNameInputs& i) { return (i.platformId == 2 || i.platformId == 4) && (Has(i.l2Text, "1024") || Has(i.l2Text, "2048")); },
                         "Intel Pentium 4 (Prescott)"},
    {15, Set({3, 4}),    [](const IntelNameInputs& i) { return (i.platformId == 2 || i.platformId == 4) && (Has(i.l2Text, "256") || Has(i.l2Text, "512")); },
                         "Intel Celeron (Prescott)"},
    {15, Set({3, 4}),    [](const IntelNameInputs& i) { return i.platformId == 3 && (Has(i.l2Text, "1024") || Has(i.l2Text, "2048")); },
                         "Mobile Intel Pentium 4-M (Prescott)"},
    {15, Set({3, 4}),    [](const IntelNameInputs& i) { return i.platformId == 3 && (Has(i.l2Text, "256") || Has(i.l2Text, "512")); },
                         "Mobile Intel Celeron (Prescott)"},
};
// clang-format on

constexpr const char* kGenuineIntel = "Intel Genuine processor";

// ---- Name by brand ----------------------------------------------------------------------------

const std::array<const char*, 14> kIntelBrandNames = {
    "Intel Celeron",
    "Intel Pentium III",
    "Intel Pentium III Xeon",
    "Intel Celeron M",
    "Intel Pentium M",
    "Intel Pentium 4",
    "Intel Pentium 4 EE",
    "Intel Pentium 4 Xeon",
    "Intel Pentium 4 Xeon MP",
    "Mobile Intel Celeron",
    "Mobile Intel Pentium III-M",
    "Mobile Intel Pentium 4-M",
    "Intel Genuine processor",
    "Mobile Genuine Intel processor",
};

const std::array<const char*, 11> kIntelCodeNames = {
    " (Coppermine)", " (Tualatin)", " (Banias)",    " (Dothan)",  " (Willamate)", " (Northwood)",
    " (Foster)",     " (Gallatin)", " (Prestonia)", "(Cascades)", " (Unknown)",
};

struct BrandNameRow {
    uint32_t brandIds;
    Condition condition;
    const char* name;
};

bool Tualatin(const IntelNameInputs& i) {
    return i.family == 6 && i.model == 11 && i.stepping == 1;
}
bool EarlyNetBurst(const IntelNameInputs& i) {
    return i.family == 15 && (i.model == 0 || i.stepping < 3);
}

// clang-format off
const BrandNameRow kBrandNameRows[] = {
    {Set({1, 10, 20}),      kNone,    "Intel Celeron"},
    {Set({2, 4}),           kNone,    "Intel Pentium III"},
    {Set({3}),              Tualatin, "Intel Celeron"},
    {Set({3}),              kNone,    "Intel Pentium III Xeon"},
    {Set({6}),              kNone,    "Mobile Intel Pentium III-M"},
    {Set({7, 15, 19, 23}),  kNone,    "Mobile Intel Celeron"},
    {Set({8}),              [](const IntelNameInputs& i) { return i.family == 15 && i.model != 0 && i.stepping > 2; },
                                      "Intel Genuine processor"},
    {Set({8}),              kNone,    "Intel Pentium 4"},
    {Set({9}),              [](const IntelNameInputs& i) { return i.l3SizeKb == 2048; },
                                      "Intel Pentium 4 EE"},
    {Set({9}),              [](const IntelNameInputs& i) { return i.l3SizeKb == 0; },
                                      "Intel Pentium 4"},
    {Set({11}),             EarlyNetBurst, "Intel Pentium 4 Xeon MP"},
    {Set({11}),             kNone,    "Intel Pentium 4 Xeon"},
    {Set({12}),             kNone,    "Intel Pentium 4 Xeon MP"},
    {Set({14}),             EarlyNetBurst, "Intel Pentium 4 Xeon"},
    {Set({14}),             kNone,    "Mobile Intel Pentium 4-M"},
    {Set({17, 21}),         kNone,    "Mobile Genuine Intel processor"},
    {Set({18}),             kNone,    "Intel Celeron M"},
    {Set({22}),             kNone,    "Intel Pentium M"},
};
// clang-format on

// Code names: a fixed text, or the entry at the position given by the model or the family.
enum class Pick { kText, kByModel, kByFamily };

struct CodeNameRow {
    uint32_t brandIds;  // kAny: any brand index
    int family;         // -1: any
    uint32_t models;
    Condition condition;
    Pick pick;
    const char* text;
};

// clang-format off
const CodeNameRow kCodeNameRows[] = {
    {Set({3}),  -1, kAny,            Tualatin, Pick::kText, " (Tualatin)"},
    {Set({3}),  -1, kAny,            kNone,    Pick::kText, "(Cascades)"},
    {Set({14}), 15, kAny,            EarlyNetBurst, Pick::kText, " (Foster)"},
    {kAny,       6, Set({8}),        kNone,    Pick::kText, " (Coppermine)"},
    {kAny,       6, Set({9}),        kNone,    Pick::kText, " (Banias)"},
    {kAny,       6, Set({11}),       kNone,    Pick::kText, " (Tualatin)"},
    {kAny,       6, Set({13}),       kNone,    Pick::kText, " (Dothan)"},
    {kAny,       6, Set({0, 1, 2, 3, 4, 5, 6, 7, 10}), kNone, Pick::kByModel, nullptr},
    {Set({11, 12, 14}), 15, Set({0, 1}), kNone, Pick::kText, " (Foster)"},
    {kAny,      15, Set({0, 1}),     kNone,    Pick::kText, " (Willamate)"},
    {kAny,      15, Set({2}),        [](const IntelNameInputs& i) { return i.stepping == 5; },
                                               Pick::kText, " (Gallatin)"},
    {Set({11, 12, 14}), 15, Set({2}), kNone,   Pick::kText, " (Prestonia)"},
    {kAny,      15, Set({2}),        kNone,    Pick::kText, " (Northwood)"},
    {kAny,      -1, kAny,            [](const IntelNameInputs& i) { return i.family != 6 && i.family != 15 && i.family >= 0 && i.family <= 10; },
                                               Pick::kByFamily, nullptr},
};
// clang-format on

// No row names a code for family 6 models 12, 14 and 15, family 15 models 3 and above, or
// families 11 to 14: they are given the table's own " (Unknown)".
constexpr const char* kUnknownCodeName = " (Unknown)";

}  // namespace

std::string IntelNameByModel(const IntelNameInputs& in) {
    for (const ModelNameRow& row : kIntelModelNames) {
        if (row.family != -1 && row.family != in.family) continue;
        if (!InSet(row.models, in.model)) continue;
        if (row.condition != nullptr && !row.condition(in)) continue;
        return row.name;
    }
    return kGenuineIntel;
}

std::string IntelBrandName(const IntelNameInputs& in) {
    for (const BrandNameRow& row : kBrandNameRows) {
        if (!InSet(row.brandIds, in.brandId)) continue;
        if (row.condition != nullptr && !row.condition(in)) continue;
        return row.name;
    }
    // The entry whose position equals the brand index (5, 13, and 9 with another level 3).
    // Brand indexes 16 and above 23 name no entry.
    if (in.brandId >= 0 && static_cast<size_t>(in.brandId) < kIntelBrandNames.size() &&
        in.brandId != 0) {
        return kIntelBrandNames[static_cast<size_t>(in.brandId)];
    }
    return "Unknown";
}

std::string IntelCodeName(const IntelNameInputs& in) {
    for (const CodeNameRow& row : kCodeNameRows) {
        if (!InSet(row.brandIds, in.brandId)) continue;
        if (row.family != -1 && row.family != in.family) continue;
        if (!InSet(row.models, in.model)) continue;
        if (row.condition != nullptr && !row.condition(in)) continue;
        switch (row.pick) {
            case Pick::kText:
                return row.text;
            case Pick::kByModel:
                return kIntelCodeNames[static_cast<size_t>(in.model)];
            case Pick::kByFamily:
                return kIntelCodeNames[static_cast<size_t>(in.family)];
        }
    }
    return kUnknownCodeName;
}

std::string IntelName(const IntelNameInputs& in) {
    if (in.brandId == 0) return IntelNameByModel(in);
    return IntelBrandName(in) + IntelCodeName(in);
}

// ---- Brand-string rules -----------------------------------------------------------------------

namespace {

// Bus clocks are single-precision constants: 66.67 is 66.66999816894531, 133.34 is
// 133.33999633789062.
constexpr float kBus66 = 66.67f;
constexpr float kBus100 = 100.0f;
constexpr float kBus133 = 133.34f;
constexpr float kBus166 = 166.67f;
constexpr float kBus200 = 200.0f;
constexpr float kBus266 = 266.67f;

// The product of multiplier and bus clock in extended precision, truncated toward zero.
int ClockMhz(float multiplier, float bus) {
    const long double product = static_cast<long double>(multiplier) * bus;
    if (!(product > -2147483648.0L && product < 2147483648.0L)) return 0;
    return static_cast<int>(product);
}

std::string WithClock(const char* pattern, int clock) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, clock);
    return text;
}

// Family 6 text rules by model; they run one after the other and a later one overwrites.
struct P6TextRow {
    int model;
    bool (*applies)(const IntelP6Inputs&);
    const char* pattern;  // "%d" takes the clock in MHz
};

// clang-format off
const P6TextRow kP6TextRows[] = {
    {1, nullptr, "Intel Pentium Pro"},
    {3, nullptr, "Intel Pentium II %dMHz"},
    {5, [](const IntelP6Inputs& i) { return Has(i.l2Text, "1024") || Has(i.l2Text, "2048") || Has(i.l2Text, "4096"); },
        "Intel Pentium II Xeon %dMHz"},
    {5, [](const IntelP6Inputs& i) { return Has(i.l2Text, "512"); },
        "Intel Pentium II %dMHz"},
    {5, [](const IntelP6Inputs& i) { return i.l2Text.empty() || Has(i.l2Text, "128"); },
        "Intel Celeron %dMHz"},
    {6, nullptr, "Intel Celeron %dMHz"},
    {7, [](const IntelP6Inputs& i) { return i.platformId == 0; },
        "Intel Pentium III %dMHz"},
    {7, [](const IntelP6Inputs& i) { return i.platformId != 0; },
        "Intel Pentium III Xeon %dMHz"},
    {8, [](const IntelP6Inputs& i) { return i.platformId == 0; },
        "Intel Pentium III %dMHz"},
    {8, [](const IntelP6Inputs& i) { return i.platformId == 4 && Has(i.l2Text, "128"); },
        "Intel Celeron %dMHz"},
    {8, [](const IntelP6Inputs& i) { return i.platformId == 4 && !Has(i.l2Text, "128"); },
        "Intel Pentium III %dMHz"},
    {8, [](const IntelP6Inputs& i) { return i.platformId != 0 && i.platformId != 4; },
        "Intel Pentium III Xeon %dMHz"},
};
// clang-format on

constexpr const char* kP4Prefix = "Intel(R) Pentium(R) 4 CPU ";
constexpr const char* kP4EePrefix = "Intel(R) Pentium(R) 4 EE CPU ";

}  // namespace

std::optional<float> IntelP6BusClock(int model, uint32_t msr2aLow) {
    uint32_t code = (msr2aLow >> 18) & 0x3;
    if (model == 7 && code == 0) code = 2;
    switch (code) {
        case 0:
            return kBus66;
        case 1:
            return kBus133;
        case 2:
            return kBus100;
        default:
            return std::nullopt;
    }
}

std::optional<float> IntelP4BusClock(int model, uint32_t msr2cLow) {
    switch ((msr2cLow >> 16) & 0x7) {
        case 0:
            return model < 3 ? kBus100 : kBus266;
        case 1:
            return kBus133;
        case 2:
            return kBus200;
        case 3:
            return kBus166;
        default:
            return std::nullopt;
    }
}

std::optional<std::string> IntelP6BrandText(const IntelP6Inputs& in) {
    if (in.family == 6) {
        // A bus code with no bus clock gives no clock: 0, as when no multiplier is known.
        const float bus = IntelP6BusClock(in.model, in.msr2aLow).value_or(0.0f);
        const int clock = ClockMhz(in.multiplier, bus);
        std::optional<std::string> text;
        for (const P6TextRow& row : kP6TextRows) {
            if (row.model != in.model) continue;
            if (row.applies != nullptr && !row.applies(in)) continue;
            text = WithClock(row.pattern, clock);
        }
        return text;
    }
    if (in.family == 15) {
        if (in.model == 0 || in.model == 1) {
            return std::string(kP4Prefix) + std::to_string(ClockMhz(in.multiplier, kBus100)) +
                   "MHz (ES)";
        }
        uint32_t ratio = in.msr2cLow & 0xFF;
        if (ratio == 0) ratio = in.msr2cLow >> 24;
        // Bus codes 4 to 7 give no bus clock: no clock is shown.
        const float bus = IntelP4BusClock(in.model, in.msr2cLow).value_or(0.0f);
        const int clock = ClockMhz(static_cast<float>(ratio), bus);
        const std::string prefix = bus > kBus200 ? kP4EePrefix : kP4Prefix;
        if (clock > 0) return prefix + std::to_string(clock) + "MHz (ES)";
        return prefix + " (ES)";
    }
    return std::nullopt;
}

bool IntelEngineeringSampleMark(int family, int model, bool msr17ReadThisPass, int bit49) {
    return family == 15 && model >= 2 && msr17ReadThisPass && bit49 == 0;
}

// ---- Record writers ---------------------------------------------------------------------------

namespace {

// The level-2 size text; empty when no level-2 cache was found (the decode then writes
// "0KBytes").
std::string_view LevelTwoText(const ProbeState& s) {
    if (s.l2.DataSize == nullptr) return {};
    const std::string_view text(s.l2.DataSize);
    if (text == "0KBytes") return {};
    return text;
}

}  // namespace

void NameIntel(ProbeState& s) {
    if (IsBeyondTables(s)) {
        NameBeyondTables(s);
        return;
    }
    IntelNameInputs in;
    in.family = s.step.Family;
    in.model = s.step.Model;
    in.stepping = s.step.Stepping;
    in.brandId = static_cast<int>(s.raw.leaf1Ebx & 0xFF);
    in.l2Text = LevelTwoText(s);
    in.l3SizeKb = s.cache.l3SizeKb;
    in.platformId = s.clock.platformIdBits;
    s.nameText.set(IntelName(in));
}

void NameIntelP6(ProbeState& s) {
    if (IsBeyondTables(s)) return;
    IntelP6Inputs in;
    in.family = s.step.Family;
    in.model = s.step.Model;
    in.multiplier = s.speed.Multiplier;
    in.l2Text = LevelTwoText(s);
    in.platformId = s.clock.platformIdBits;
    in.msr2cLow = s.clock.bLow;
    if (in.family == 6) {
        uint32_t low = 0, high = 0;
        ReadMsr(s, 0x2A, &low, &high);
        in.msr2aLow = low;
    }
    if (std::optional<std::string> text = IntelP6BrandText(in)) s.brandText.set(*text);
}

void FinishIntelBrandString(ProbeState& s, bool brandStringEmpty) {
    if (s.step.Family == 6) {
        NameIntelP6(s);
    } else if (s.step.Family == 15) {
        if (brandStringEmpty) {
            NameIntelP6(s);
        } else if (IntelEngineeringSampleMark(s.step.Family, s.step.Model,
                                              s.clock.msr17ReadThisPass, s.clock.platformBit49)) {
            s.brandText.append(" (ES)");
        }
    }
}

}  // namespace torvek::probe
