// Intel processor naming.
#include "probe/identify/intel_names.h"

#include <array>
#include <cstdio>

#include "platform/registers.h"
#include "probe/core/driver.h"
#include "probe/core/match.h"
#include "probe/identify/modern.h"

namespace torvek::probe {

namespace {

// ---- Name by model ----------------------------------------------------------------------------

struct ModelNameRow {
    Match family, model, stepping;
    Match l2SizeKb;  // 0: no level-2 cache found
    Match l3SizeKb;  // 0: no level-3 cache
    Match platformId;
    const char* name;
};

constexpr Match kLargeL2 = Is({1024, 2048, 4096});

// clang-format off
constexpr ModelNameRow kIntelModelNames[] = {
    // family  model          stepping  level 2 KB         level 3 KB  platform id  name
    {Is({4}),  Any(),         Any(),    Any(),             Any(),      Any(),       "Intel Intel486"},
    {Is({5}),  Range(0, 3),   Any(),    Any(),             Any(),      Any(),       "Intel Pentium"},
    {Is({5}),  From(4),       Any(),    Any(),             Any(),      Any(),       "Intel Pentium MMX"},
    {Is({6}),  Is({1}),       Any(),    Any(),             Any(),      Any(),       "Intel Pentium Pro"},
    {Is({6}),  Is({3}),       Any(),    Any(),             Any(),      Any(),       "Intel Pentium II (Klamath)"},
    {Is({6}),  Is({5}),       Any(),    kLargeL2,          Any(),      Any(),       "Intel Pentium II Xeon"},
    {Is({6}),  Is({5}),       Any(),    Is({512}),         Any(),      Any(),       "Intel Pentium II (Deschutes)"},
    {Is({6}),  Is({5}),       Any(),    Is({0, 128}),      Any(),      Any(),       "Intel Celeron (Covington)"},
    {Is({6}),  Is({6}),       Any(),    Any(),             Any(),      Any(),       "Intel Celeron (Mendocino, Celeron 'A')"},
    {Is({6}),  Is({7}),       Any(),    kLargeL2,          Any(),      Any(),       "Intel Pentium III Xeon"},
    {Is({6}),  Is({7}),       Any(),    Any(),             Any(),      Any(),       "Intel Pentium III (Katmai)"},
    {Is({6}),  Is({8}),       Any(),    Is({128}),         Any(),      Any(),       "Intel Celeron (Coppermine)"},
    {Is({6}),  Is({8}),       Any(),    Is({256}),         Any(),      Any(),       "Intel Pentium III (Coppermine)"},
    {Is({6}),  Is({9}),       Any(),    Is({1024}),        Any(),      Any(),       "Intel Pentium M (Banias)"},
    {Is({6}),  Is({9}),       Any(),    Is({512}),         Any(),      Any(),       "Intel Celeron M (Banias)"},
    {Is({6}),  Is({11}),      Is({1}),  Any(),             Any(),      Any(),       "Intel Celeron (Tualatin)"},
    {Is({6}),  Is({11}),      Any(),    Is({256}),         Any(),      Any(),       "Intel Pentium III (Tualatin)"},
    {Is({6}),  Is({11}),      Any(),    Is({512}),         Any(),      Any(),       "Intel Pentium III-S (Tualatin)"},
    {Is({15}), Is({1}),       Any(),    Is({256}),         Any(),      Any(),       "Intel Pentium 4 (Willamate)"},
    {Is({15}), Is({1}),       Any(),    Is({128}),         Any(),      Any(),       "Intel Celeron (Willamate)"},
    {Is({15}), Is({2}),       Not({5}), Is({512}),         Any(),      Any(),       "Intel Pentium 4 (Northwood)"},
    {Is({15}), Is({2}),       Is({5}),  Is({512}),         Is({2048}), Any(),       "Intel Pentium 4 Xeon (Foster)"},
    {Is({15}), Is({2}),       Is({5}),  Is({512}),         Is({0}),    Any(),       "Intel Pentium 4 (Gallatin)"},
    {Is({15}), Is({2}),       Any(),    Is({128, 256}),    Any(),      Any(),       "Intel Celeron (Northwood)"},
    {Is({15}), Is({3, 4}),    Any(),    Is({1024}),        Any(),      Is({0}),     "Intel Pentium 4 Xeon (Nocona)"},
    {Is({15}), Is({3, 4}),    Any(),    Is({2048}),        Any(),      Is({0}),     "Intel Pentium 4 Xeon (Irwingdale)"},
    {Is({15}), Is({3, 4}),    Any(),    Is({1024, 2048}),  Any(),      Is({2, 4}),  "Intel Pentium 4 (Prescott)"},
    {Is({15}), Is({3, 4}),    Any(),    Is({256, 512}),    Any(),      Is({2, 4}),  "Intel Celeron (Prescott)"},
    {Is({15}), Is({3, 4}),    Any(),    Is({1024, 2048}),  Any(),      Is({3}),     "Mobile Intel Pentium 4-M (Prescott)"},
    {Is({15}), Is({3, 4}),    Any(),    Is({256, 512}),    Any(),      Is({3}),     "Mobile Intel Celeron (Prescott)"},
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
    Match brandId, family, model, stepping, l3SizeKb;
    const char* name;
};

// A family 15 processor of model 0 or of stepping 0 to 2 (the first NetBurst parts) takes two
// rows: one for the model, one for the stepping.
// clang-format off
constexpr BrandNameRow kBrandNameRows[] = {
    // brand index         family    model      stepping   level 3 KB  name
    {Is({1, 10, 20}),      Any(),    Any(),     Any(),     Any(),      "Intel Celeron"},
    {Is({2, 4}),           Any(),    Any(),     Any(),     Any(),      "Intel Pentium III"},
    {Is({3}),              Is({6}),  Is({11}),  Is({1}),   Any(),      "Intel Celeron"},
    {Is({3}),              Any(),    Any(),     Any(),     Any(),      "Intel Pentium III Xeon"},
    {Is({6}),              Any(),    Any(),     Any(),     Any(),      "Mobile Intel Pentium III-M"},
    {Is({7, 15, 19, 23}),  Any(),    Any(),     Any(),     Any(),      "Mobile Intel Celeron"},
    {Is({8}),              Is({15}), Not({0}),  From(3),   Any(),      "Intel Genuine processor"},
    {Is({8}),              Any(),    Any(),     Any(),     Any(),      "Intel Pentium 4"},
    {Is({9}),              Any(),    Any(),     Any(),     Is({2048}), "Intel Pentium 4 EE"},
    {Is({9}),              Any(),    Any(),     Any(),     Is({0}),    "Intel Pentium 4"},
    {Is({11}),             Is({15}), Is({0}),   Any(),     Any(),      "Intel Pentium 4 Xeon MP"},
    {Is({11}),             Is({15}), Any(),     UpTo(2),   Any(),      "Intel Pentium 4 Xeon MP"},
    {Is({11}),             Any(),    Any(),     Any(),     Any(),      "Intel Pentium 4 Xeon"},
    {Is({12}),             Any(),    Any(),     Any(),     Any(),      "Intel Pentium 4 Xeon MP"},
    {Is({14}),             Is({15}), Is({0}),   Any(),     Any(),      "Intel Pentium 4 Xeon"},
    {Is({14}),             Is({15}), Any(),     UpTo(2),   Any(),      "Intel Pentium 4 Xeon"},
    {Is({14}),             Any(),    Any(),     Any(),     Any(),      "Mobile Intel Pentium 4-M"},
    {Is({17, 21}),         Any(),    Any(),     Any(),     Any(),      "Mobile Genuine Intel processor"},
    {Is({18}),             Any(),    Any(),     Any(),     Any(),      "Intel Celeron M"},
    {Is({22}),             Any(),    Any(),     Any(),     Any(),      "Intel Pentium M"},
};
// clang-format on

// Code names: a fixed text, or the entry at the position given by the model or the family.
enum class Pick { kText, kByModel, kByFamily };

struct CodeNameRow {
    Match brandId, family, model, stepping;
    Pick pick;
    const char* text;
};

// clang-format off
constexpr CodeNameRow kCodeNameRows[] = {
    // brand index      family                                model                             stepping  code name
    {Is({3}),           Is({6}),                              Is({11}),                         Is({1}),  Pick::kText,     " (Tualatin)"},
    {Is({3}),           Any(),                                Any(),                            Any(),    Pick::kText,     "(Cascades)"},
    {Is({14}),          Is({15}),                             Is({0}),                          Any(),    Pick::kText,     " (Foster)"},
    {Is({14}),          Is({15}),                             Any(),                            UpTo(2),  Pick::kText,     " (Foster)"},
    {Any(),             Is({6}),                              Is({8}),                          Any(),    Pick::kText,     " (Coppermine)"},
    {Any(),             Is({6}),                              Is({9}),                          Any(),    Pick::kText,     " (Banias)"},
    {Any(),             Is({6}),                              Is({11}),                         Any(),    Pick::kText,     " (Tualatin)"},
    {Any(),             Is({6}),                              Is({13}),                         Any(),    Pick::kText,     " (Dothan)"},
    {Any(),             Is({6}),                              Is({0, 1, 2, 3, 4, 5, 6, 7, 10}), Any(),    Pick::kByModel,  nullptr},
    {Is({11, 12, 14}),  Is({15}),                             Is({0, 1}),                       Any(),    Pick::kText,     " (Foster)"},
    {Any(),             Is({15}),                             Is({0, 1}),                       Any(),    Pick::kText,     " (Willamate)"},
    {Any(),             Is({15}),                             Is({2}),                          Is({5}),  Pick::kText,     " (Gallatin)"},
    {Is({11, 12, 14}),  Is({15}),                             Is({2}),                          Any(),    Pick::kText,     " (Prestonia)"},
    {Any(),             Is({15}),                             Is({2}),                          Any(),    Pick::kText,     " (Northwood)"},
    {Any(),             Is({0, 1, 2, 3, 4, 5, 7, 8, 9, 10}),  Any(),                            Any(),    Pick::kByFamily, nullptr},
};
// clang-format on

// No row names a code for family 6 models 12, 14 and 15, family 15 models 3 and above, or
// families 11 to 14: they are given the table's own " (Unknown)".
constexpr const char* kUnknownCodeName = " (Unknown)";

}  // namespace

std::string IntelNameByModel(const IntelNameInputs& in) {
    const ModelNameRow* row = FirstRow(kIntelModelNames, [&in](const ModelNameRow& r) {
        return r.family(in.family) && r.model(in.model) && r.stepping(in.stepping) &&
               r.l2SizeKb(in.l2SizeKb) && r.l3SizeKb(in.l3SizeKb) && r.platformId(in.platformId);
    });
    return row != nullptr ? row->name : kGenuineIntel;
}

std::string IntelBrandName(const IntelNameInputs& in) {
    const BrandNameRow* row = FirstRow(kBrandNameRows, [&in](const BrandNameRow& r) {
        return r.brandId(in.brandId) && r.family(in.family) && r.model(in.model) &&
               r.stepping(in.stepping) && r.l3SizeKb(in.l3SizeKb);
    });
    if (row != nullptr) return row->name;
    // The entry whose position equals the brand index (5, 13, and 9 with another level 3).
    // Brand indexes 16 and above 23 name no entry.
    if (in.brandId >= 0 && static_cast<size_t>(in.brandId) < kIntelBrandNames.size() &&
        in.brandId != 0) {
        return kIntelBrandNames[static_cast<size_t>(in.brandId)];
    }
    return "Unknown";
}

std::string IntelCodeName(const IntelNameInputs& in) {
    const CodeNameRow* row = FirstRow(kCodeNameRows, [&in](const CodeNameRow& r) {
        return r.brandId(in.brandId) && r.family(in.family) && r.model(in.model) &&
               r.stepping(in.stepping);
    });
    if (row == nullptr) return kUnknownCodeName;
    switch (row->pick) {
        case Pick::kText:
            return row->text;
        case Pick::kByModel:
            return kIntelCodeNames[static_cast<size_t>(in.model)];
        case Pick::kByFamily:
            return kIntelCodeNames[static_cast<size_t>(in.family)];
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

// Family 6 text rules by model; every row that applies runs, a later one overwriting.
struct P6TextRow {
    Match model;
    Match l2SizeKb;  // 0: no level-2 cache found
    Match platformId;
    const char* pattern;  // "%d" takes the clock in MHz
};

// clang-format off
constexpr P6TextRow kP6TextRows[] = {
    // model   level 2 KB     platform id  text
    {Is({1}),  Any(),         Any(),       "Intel Pentium Pro"},
    {Is({3}),  Any(),         Any(),       "Intel Pentium II %dMHz"},
    {Is({5}),  kLargeL2,      Any(),       "Intel Pentium II Xeon %dMHz"},
    {Is({5}),  Is({512}),     Any(),       "Intel Pentium II %dMHz"},
    {Is({5}),  Is({0, 128}),  Any(),       "Intel Celeron %dMHz"},
    {Is({6}),  Any(),         Any(),       "Intel Celeron %dMHz"},
    {Is({7}),  Any(),         Is({0}),     "Intel Pentium III %dMHz"},
    {Is({7}),  Any(),         Not({0}),    "Intel Pentium III Xeon %dMHz"},
    {Is({8}),  Any(),         Is({0}),     "Intel Pentium III %dMHz"},
    {Is({8}),  Is({128}),     Is({4}),     "Intel Celeron %dMHz"},
    {Is({8}),  Not({128}),    Is({4}),     "Intel Pentium III %dMHz"},
    {Is({8}),  Any(),         Not({0, 4}), "Intel Pentium III Xeon %dMHz"},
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
            if (row.model(in.model) && row.l2SizeKb(in.l2SizeKb) && row.platformId(in.platformId))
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
    in.l2SizeKb = s.cache.l2SizeKb;
    in.l3SizeKb = s.cache.l3SizeKb;
    in.platformId = s.clock.platformIdBits;
    s.nameText.set(IntelName(in));
}

std::optional<std::string> IntelP6BrandTextFor(ProbeState& s) {
    if (IsBeyondTables(s)) return std::nullopt;
    IntelP6Inputs in;
    in.family = s.step.Family;
    in.model = s.step.Model;
    in.multiplier = s.speed.Multiplier;
    in.l2SizeKb = s.cache.l2SizeKb;
    in.platformId = s.clock.platformIdBits;
    in.msr2cLow = s.clock.status.low;  // register 0x2C on family 15
    if (in.family == 6) {
        uint32_t low = 0, high = 0;
        ReadMsr(s, platform::kMsrPowerOnConfig, &low, &high);
        in.msr2aLow = low;
    }
    return IntelP6BrandText(in);
}

void NameIntelP6(ProbeState& s) {
    if (std::optional<std::string> text = IntelP6BrandTextFor(s)) s.brandText.set(*text);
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
