// Package, bus, revision and process lookups.
#include "probe/identify/package.h"

#include <cstdio>
#include <span>

#include "probe/core/cpuid.h"
#include "probe/core/match.h"
#include "probe/identify/identify.h"

namespace torvek::probe {

namespace {

// --- package and bus
// ------------------------------------------------------------------------------

enum class Bus {
    Keep,      // BusText unchanged
    Sdr,       // bus x1 " (SDR)"
    Ddr,       // bus x2 " (DDR)"
    Qdr,       // bus x4 " (QDR)"
    MhzOnly,   // the text "MHz"
    MhzAfter,  // bus x1 followed by "MHz"
};

struct PackageRow {
    Match brand;
    Match family;
    Match model;
    Match stepping;
    Match platform;
    const char* package;  // null: Package unchanged
    Bus bus;
};

constexpr Match kBrandP3 = Is({1, 2, 3, 4, 10, 20});
constexpr Match kBrandNone = Is({5, 13, 16, 21});
constexpr Match kBrandMobile = Is({6, 7, 14, 15, 17, 18, 19, 22, 23});

// Intel, first matching row: brand index, family, model, stepping, platform id.
// clang-format off
constexpr PackageRow kIntelPackages[] = {
    // brand index, family, model, stepping, platform id, package, bus
    {Is({0}),      Is({4}),  Any(),       Any(),      Any(),      "Socket 3",                Bus::MhzOnly},
    {Is({0}),      Is({5}),  From(4),     Any(),      Any(),      "Socket 7",                Bus::Sdr},
    {Is({0}),      Is({5}),  Range(0, 3), Any(),      Any(),      "Socket 7/Socket 5",       Bus::Sdr},
    {Is({0}),      Is({6}),  Is({1}),     Any(),      Any(),      "Socket 8",                Bus::Sdr},
    {Is({0}),      Is({6}),  Is({3}),     Any(),      Any(),      "Slot 1",                  Bus::Sdr},
    {Is({0}),      Is({6}),  Is({5}),     Is({0, 1}), Any(),      "Slot 1",                  Bus::Sdr},
    {Is({0}),      Is({6}),  Is({5}),     Any(),      Is({0}),    "Slot 1",                  Bus::Sdr},
    {Is({0}),      Is({6}),  Is({5}),     Any(),      Is({1}),    "240pin Mini Cartridge",   Bus::Sdr},
    {Is({0}),      Is({6}),  Is({5}),     Any(),      Is({2}),    "Slot 2",                  Bus::Sdr},
    {Is({0}),      Is({6}),  Is({5}),     Any(),      Is({3}),    "Mobile Module Cartridge", Bus::Sdr},
    {Is({0}),      Is({6}),  Is({5}),     Any(),      Any(),      "Unknown",                 Bus::Sdr},
    {Is({0}),      Is({6}),  Is({6}),     Any(),      Is({0}),    "Slot 1",                  Bus::Sdr},
    {Is({0}),      Is({6}),  Is({6}),     Any(),      Is({1}),    "240pin Mini Cartridge",   Bus::Sdr},
    {Is({0}),      Is({6}),  Is({6}),     Any(),      Is({3}),    "Mobile Module Cartridge", Bus::Sdr},
    {Is({0}),      Is({6}),  Is({6}),     Any(),      Is({4}),    "Socket 370",              Bus::Sdr},
    {Is({0}),      Is({6}),  Is({6}),     Any(),      Is({5}),    "Slot 1",                  Bus::Sdr},
    {Is({0}),      Is({6}),  Is({6}),     Any(),      Any(),      "Unknown",                 Bus::Sdr},
    {Is({0}),      Is({6}),  Is({7}),     Any(),      Is({0}),    "Slot 1",                  Bus::Sdr},
    {Is({0}),      Is({6}),  Is({7}),     Any(),      Is({2}),    "Slot 2",                  Bus::Sdr},
    {Is({0}),      Is({6}),  Is({7}),     Any(),      Any(),      "Unknown",                 Bus::Sdr},
    {Is({0}),      Is({6}),  Any(),       Any(),      Any(),      nullptr,                   Bus::Sdr},
    {Is({0}),      Is({15}), Is({3, 4}),  Any(),      Is({4}),    "LGA 775",                 Bus::Qdr},
    {Is({0}),      Is({15}), Is({3, 4}),  Any(),      Is({2, 3}), "Socket 478",              Bus::Qdr},
    {Is({0}),      Is({15}), Is({3, 4}),  Any(),      Is({0}),    "Socket 604",              Bus::Qdr},
    {Is({0}),      Is({15}), Is({3, 4}),  Any(),      Any(),      nullptr,                   Bus::Qdr},
    {Is({0}),      Any(),    Any(),       Any(),      Any(),      nullptr,                   Bus::Keep},
    {kBrandP3,     Is({15}), Any(),       Any(),      Any(),      "Socket 478",              Bus::Qdr},
    {kBrandP3,     Any(),    Any(),       Any(),      Is({4, 6}), "Socket 370",              Bus::Sdr},
    {Is({3}),      Any(),    Not({11}),   Not({1}),   Any(),      "Slot 2",                  Bus::Sdr},
    {kBrandP3,     Any(),    Any(),       Any(),      Is({0}),    "Slot 1",                  Bus::Sdr},
    {kBrandP3,     Any(),    Any(),       Any(),      Any(),      "Unknown",                 Bus::Sdr},
    {kBrandNone,   Any(),    Any(),       Any(),      Any(),      "Unknown",                 Bus::MhzOnly},
    {Is({8}),      Any(),    Any(),       Any(),      Is({0}),    "Socket 423",              Bus::Qdr},
    {Is({8}),      Any(),    Any(),       Any(),      Is({2}),    "Socket 478",              Bus::Qdr},
    {Is({8}),      Any(),    Any(),       Any(),      Any(),      "Unknown",                 Bus::Qdr},
    {Is({9}),      Any(),    Is({3, 4}),  Any(),      Is({4}),    "LGA 775",                 Bus::Qdr},
    {Is({9}),      Any(),    Is({3, 4}),  Any(),      Is({2}),    "Socket 478",              Bus::Qdr},
    {Is({9}),      Any(),    Is({3, 4}),  Any(),      Any(),      nullptr,                   Bus::Qdr},
    {Is({9}),      Any(),    Any(),       Any(),      Any(),      "Socket 478",              Bus::Qdr},
    {Is({11, 12}), Is({15}), Is({0, 1}),  Any(),      Any(),      "Socket 603",              Bus::Qdr},
    {Is({11, 12}), Is({15}), From(2),     Any(),      Any(),      "Socket 604",              Bus::Qdr},
    {Is({11, 12}), Any(),    Any(),       Any(),      Any(),      "Unknown",                 Bus::Qdr},
    {kBrandMobile, Is({15}), Is({0, 1}),  Any(),      Any(),      "Socket 603",              Bus::Qdr},
    {kBrandMobile, Any(),    Any(),       Any(),      Is({5}),    "Socket 479",              Bus::Qdr},
    {kBrandMobile, Is({15}), Any(),       Any(),      Is({3}),    "Socket 478",              Bus::Qdr},
    {kBrandMobile, Any(),    Any(),       Any(),      Is({3}),    "Mobile Module Cartridge", Bus::Qdr},
    {kBrandMobile, Any(),    Any(),       Any(),      Any(),      "Unknown",                 Bus::MhzAfter},
    {From(24),     Any(),    Any(),       Any(),      Any(),      "Unknown",                 Bus::MhzOnly},
};
// clang-format on

// AMD families 4 to 6 (family 15 is named elsewhere): family, model, stepping.
// clang-format off
constexpr PackageRow kAmdPackages[] = {
    // brand index, family, model, stepping, platform id, package, bus
    {Any(), Is({4}), Any(),                Any(),   Any(), "Socket 3",              Bus::MhzOnly},
    {Any(), Is({5}), Any(),                Any(),   Any(), "Socket 7",              Bus::Sdr},
    {Any(), Is({6}), Is({1, 2}),           Any(),   Any(), "Slot A",                Bus::Ddr},
    {Any(), Is({6}), Is({4}),              Is({4}), Any(), "Socket A (Socket 462)", Bus::Ddr},
    {Any(), Is({6}), Is({4}),              Any(),   Any(), "Socket A/Slot A",       Bus::Ddr},
    {Any(), Is({6}), Is({3, 6, 7, 8, 10}), Any(),   Any(), "Socket A (Socket 462)", Bus::Ddr},
    {Any(), Is({6}), Any(),                Any(),   Any(), nullptr,                 Bus::Ddr},
};
// clang-format on

const PackageRow* FindPackageRow(std::span<const PackageRow> rows, int brand, int family, int model,
                                 int stepping, int platformId) {
    return FirstRow(rows, [&](const PackageRow& row) {
        return row.brand(brand) && row.family(family) && row.model(model) &&
               row.stepping(stepping) && row.platform(platformId);
    });
}

// --- revision and process
// -------------------------------------------------------------------------

struct LookupRow {
    int family;
    Match model;
    Match stepping;
    const char* text;
};

// Intel revisions; combinations not listed give "N/A".
// clang-format off
constexpr LookupRow kIntelRevisions[] = {
    // family, model, stepping, revision
    {5,  Is({1}),  Any(),    "A0"},
    {5,  Is({2}),  Is({1}),  "B1"},
    {5,  Is({2}),  Is({2}),  "B3"},
    {5,  Is({2}),  Is({4}),  "B5"},
    {5,  Is({2}),  Is({5}),  "C2"},
    {5,  Is({2}),  Is({6}),  "E0"},
    {5,  Is({2}),  Is({11}), "B1"},
    {5,  Is({2}),  Is({12}), "C0"},
    {5,  Is({4}),  Is({3}),  "B1"},
    {5,  Is({4}),  Is({4}),  "A3"},
    {5,  Is({7}),  Any(),    "A4"},
    {5,  Is({8}),  Is({1}),  "A0"},
    {5,  Is({8}),  Is({2}),  "B2"},
    {6,  Is({1}),  Is({1}),  "B0"},
    {6,  Is({1}),  Is({2}),  "C0"},
    {6,  Is({1}),  Is({6}),  "A0"},
    {6,  Is({1}),  Is({7}),  "A1"},
    {6,  Is({1}),  Is({9}),  "B1"},
    {6,  Is({3}),  Is({3}),  "C0"},
    {6,  Is({3}),  Is({4}),  "C1"},
    {6,  Is({5}),  Is({0}),  "A0"},
    {6,  Is({5}),  Is({1}),  "A1"},
    {6,  Is({5}),  Is({2}),  "B0"},
    {6,  Is({5}),  Is({3}),  "B1"},
    {6,  Is({6}),  Is({0}),  "A0"},
    {6,  Is({6}),  Is({5}),  "B0"},
    {6,  Is({7}),  Is({2}),  "B0"},
    {6,  Is({7}),  Is({3}),  "C0"},
    {6,  Is({8}),  Is({1}),  "A2"},
    {6,  Is({8}),  Is({3}),  "B0"},
    {6,  Is({8}),  Is({6}),  "C0"},
    {6,  Is({8}),  Is({10}), "D0"},
    {6,  Is({9}),  Any(),    "B1"},
    {6,  Is({10}), Is({1}),  "A1"},
    {6,  Is({10}), Is({4}),  "B0"},
    {6,  Is({10}), Is({6}),  "C0"},
    {6,  Is({10}), Is({10}), "D0"},
    {6,  Is({11}), Is({1}),  "A1"},
    {6,  Is({11}), Is({4}),  "B1"},
    {6,  Is({13}), Is({6}),  "B1"},
    {6,  Is({13}), Is({8}),  "C0"},
    {15, Is({0}),  Is({7}),  "B2"},
    {15, Is({0}),  Is({10}), "C1"},
    {15, Is({1}),  Is({2}),  "D0"},
    {15, Is({1}),  Is({3}),  "E0"},
    {15, Is({2}),  Is({4}),  "B0"},
    {15, Is({2}),  Is({5}),  "M0"},
    {15, Is({2}),  Is({7}),  "C1"},
    {15, Is({2}),  Is({9}),  "D1"},
    {15, Is({3}),  Is({3}),  "C0"},
    {15, Is({3}),  Is({4}),  "D0"},
    {15, Is({4}),  Is({1}),  "E0"},
    {15, Is({4}),  Is({3}),  "N0"},
};
// clang-format on

// AMD revisions (families 5 and 6).
// clang-format off
constexpr LookupRow kAmdRevisions[] = {
    // family, model, stepping, revision
    {5, Is({7, 8}), Any(),   "A0"},
    {5, Is({9}),    Any(),   "B0"},
    {6, Is({1}),    Is({1}), "C1"},
    {6, Is({1}),    Is({2}), "C2"},
    {6, Is({2}),    Is({1}), "A1"},
    {6, Is({2}),    Is({2}), "A2"},
    {6, Is({3}),    Is({0}), "A0"},
    {6, Is({3}),    Is({1}), "A2"},
    {6, Is({4}),    Is({2}), "A4-A7"},
    {6, Is({4}),    Is({4}), "A9"},
    {6, Is({6}),    Is({0}), "A0"},
    {6, Is({6}),    Is({1}), "A2"},
    {6, Is({6}),    Is({2}), "A5"},
    {6, Is({7}),    Is({0}), "A0"},
    {6, Is({7}),    Is({1}), "A1"},
    {6, Is({8}),    Is({0}), "A0"},
    {6, Is({8}),    Is({1}), "B0"},
    {6, Is({10}),   Any(),   "A2"},
};
// clang-format on

// clang-format off
constexpr LookupRow kIntelProcesses[] = {
    // family, model, stepping, process
    {5,  Is({0, 1}),    Any(),         "500nm"},
    {5,  Range(2, 7),   Any(),         "350nm"},
    {5,  Is({8}),       Any(),         "250nm"},
    {6,  Is({1}),       Is({1, 2}),    "500nm"},
    {6,  Is({1}),       Is({6, 7, 9}), "350nm"},
    {6,  Is({1}),       Any(),         "250nm"},
    {6,  Is({3}),       Any(),         "350nm"},
    {6,  Is({5, 6, 7}), Any(),         "250nm"},
    {6,  Is({8, 10}),   Any(),         "180nm"},
    {6,  Is({9, 11}),   Any(),         "130nm"},
    {6,  Is({13}),      Any(),         "90nm"},
    {15, Is({0, 1}),    Any(),         "180nm"},
    {15, Is({2}),       Any(),         "130nm"},
    {15, Is({3, 4}),    Any(),         "90nm"},
};
// clang-format on

// AMD families 5 and 6; family 15 goes by the extended model (below).
// clang-format off
constexpr LookupRow kAmdProcesses[] = {
    // family, model, stepping, process
    {5, Is({6}),       Any(),      "350nm"},
    {5, Is({7, 8, 9}), Any(),      "250nm"},
    {5, Is({13}),      Any(),      "180nm"},
    {6, Is({1}),       Is({1, 2}), "500nm"},
    {6, Is({1}),       Any(),      "350nm"},
    {6, Range(2, 7),   Any(),      "180nm"},
    {6, Range(8, 15),  Any(),      "130nm"},
};
// clang-format on

// AMD family 15 process by extended model.
constexpr const char* kAmdK8Processes[] = {"130nm", "90nm", "90nm"};

constexpr const char* kNotAvailable = "N/A";

const char* Lookup(std::span<const LookupRow> rows, int family, int model, int stepping) {
    const LookupRow* row = FirstRow(rows, [&](const LookupRow& r) {
        return r.family == family && r.model(model) && r.stepping(stepping);
    });
    return row != nullptr ? row->text : kNotAvailable;
}

}  // namespace

std::string FormatBusText(long double busClock, int factor, const char* suffix) {
    char text[64];
    std::snprintf(text, sizeof text, "%1.2Lf%s", busClock * factor, suffix);
    return text;
}

void DescribePackageAndBus(ProbeState& s, int family, int model, int stepping, int brandIndex,
                           TextBuffer<23>& package, int platformId) {
    if (IsBeyondTables(s)) {
        package.set("Unknown");
        s.busText.set("MHz");
        return;
    }
    const PackageRow* row = nullptr;
    if (s.isIntel) {
        row = FindPackageRow(kIntelPackages, brandIndex, family, model, stepping, platformId);
    } else if (s.isAmd) {
        row = FindPackageRow(kAmdPackages, 0, family, model, stepping, platformId);
    }
    const long double bus = s.speed.BusClock;
    if (row != nullptr) {
        if (row->package != nullptr) package.set(row->package);
        switch (row->bus) {
            case Bus::Keep:
                break;
            case Bus::Sdr:
                s.busText.set(FormatBusText(bus, 1, " (SDR)"));
                break;
            case Bus::Ddr:
                s.busText.set(FormatBusText(bus, 2, " (DDR)"));
                break;
            case Bus::Qdr:
                s.busText.set(FormatBusText(bus, 4, " (QDR)"));
                break;
            case Bus::MhzOnly:
                s.busText.set("MHz");
                break;
            case Bus::MhzAfter:
                s.busText.set(FormatBusText(bus, 1, "MHz"));
                break;
        }
    }
    if (s.speed.BusClock == 0) s.busText.set("MHz");
}

void DescribePackageAndBus(ProbeState& s) {
    DescribePackageAndBus(s, s.step.Family, s.step.Model, s.step.Stepping,
                          static_cast<int>(s.raw.leaf1Ebx & 0xFF), s.packageText, s.cpu.PlatformId);
}

std::string RevisionLookup(const ProbeState& s, int family, int model, int stepping) {
    if (IsBeyondTables(s)) return kNotAvailable;
    if (s.isIntel) return Lookup(kIntelRevisions, family, model, stepping);
    if (s.isAmd) return Lookup(kAmdRevisions, family, model, stepping);
    return kNotAvailable;
}

std::string ProcessLookup(const ProbeState& s, int family, int model, int stepping) {
    if (IsBeyondTables(s)) return kNotAvailable;
    if (s.isIntel) return Lookup(kIntelProcesses, family, model, stepping);
    if (!s.isAmd) return kNotAvailable;
    if (family == 15) {
        const int extModel = ExtendedModel(s.raw.ext1Eax);
        return extModel < 3 ? kAmdK8Processes[extModel] : kNotAvailable;
    }
    return Lookup(kAmdProcesses, family, model, stepping);
}

}  // namespace torvek::probe
