// Package, bus, revision and process lookups.
#include <gtest/gtest.h>

#include <string>

#include "platform/profile.h"
#include "probe/identify/package.h"

namespace torvek {
namespace {

using probe::ProbeState;

enum Vendor { kIntel, kAmd, kOther };

struct PackageCase {
    Vendor vendor;
    int family, model, stepping, brand, platformId;
    float bus;
    const char* package;  // "=" : left as it was
    const char* busText;  // "=" : left as it was
};

const PackageCase kPackageCases[] = {
    // Intel brand index 0.
    {kIntel, 4, 8, 0, 0, -1, 33.3f, "Socket 3", "MHz"},
    {kIntel, 5, 4, 3, 0, -1, 66.67f, "Socket 7", "66.67 (SDR)"},
    {kIntel, 5, 2, 6, 0, -1, 66.67f, "Socket 7/Socket 5", "66.67 (SDR)"},
    {kIntel, 6, 1, 9, 0, -1, 66.67f, "Socket 8", "66.67 (SDR)"},
    {kIntel, 6, 3, 3, 0, -1, 66.67f, "Slot 1", "66.67 (SDR)"},
    {kIntel, 6, 5, 1, 0, 3, 100, "Slot 1", "100.00 (SDR)"},
    {kIntel, 6, 5, 2, 0, 0, 100, "Slot 1", "100.00 (SDR)"},
    {kIntel, 6, 5, 2, 0, 1, 100, "240pin Mini Cartridge", "100.00 (SDR)"},
    {kIntel, 6, 5, 2, 0, 2, 100, "Slot 2", "100.00 (SDR)"},
    {kIntel, 6, 5, 2, 0, 3, 100, "Mobile Module Cartridge", "100.00 (SDR)"},
    {kIntel, 6, 5, 2, 0, -1, 100, "Unknown", "100.00 (SDR)"},
    {kIntel, 6, 6, 0, 0, 0, 66.67f, "Slot 1", "66.67 (SDR)"},
    {kIntel, 6, 6, 0, 0, 1, 66.67f, "240pin Mini Cartridge", "66.67 (SDR)"},
    {kIntel, 6, 6, 0, 0, 3, 66.67f, "Mobile Module Cartridge", "66.67 (SDR)"},
    {kIntel, 6, 6, 0, 0, 4, 66.67f, "Socket 370", "66.67 (SDR)"},
    {kIntel, 6, 6, 0, 0, 5, 66.67f, "Slot 1", "66.67 (SDR)"},
    {kIntel, 6, 6, 0, 0, 2, 66.67f, "Unknown", "66.67 (SDR)"},
    {kIntel, 6, 7, 3, 0, 0, 100, "Slot 1", "100.00 (SDR)"},
    {kIntel, 6, 7, 3, 0, 2, 100, "Slot 2", "100.00 (SDR)"},
    {kIntel, 6, 7, 3, 0, 4, 100, "Unknown", "100.00 (SDR)"},
    {kIntel, 6, 9, 5, 0, 4, 100, "=", "100.00 (SDR)"},
    {kIntel, 15, 3, 4, 0, 4, 200, "LGA 775", "800.00 (QDR)"},
    {kIntel, 15, 3, 4, 0, 2, 200, "Socket 478", "800.00 (QDR)"},
    {kIntel, 15, 4, 1, 0, 3, 200, "Socket 478", "800.00 (QDR)"},
    {kIntel, 15, 3, 4, 0, 0, 200, "Socket 604", "800.00 (QDR)"},
    {kIntel, 15, 3, 4, 0, 1, 200, "=", "800.00 (QDR)"},
    {kIntel, 15, 2, 4, 0, 2, 100, "=", "="},
    {kIntel, 7, 0, 0, 0, 0, 100, "=", "="},
    // Brand index 2 (and its group).
    {kIntel, 6, 8, 3, 2, 4, 133.33f, "Socket 370", "133.33 (SDR)"},
    {kIntel, 6, 8, 3, 2, 0, 133.33f, "Slot 1", "133.33 (SDR)"},
    {kIntel, 6, 8, 3, 2, 1, 133.33f, "Unknown", "133.33 (SDR)"},
    {kIntel, 6, 11, 4, 2, 6, 133.33f, "Socket 370", "133.33 (SDR)"},
    {kIntel, 15, 1, 3, 10, 0, 100, "Socket 478", "400.00 (QDR)"},
    {kIntel, 6, 10, 0, 3, 2, 100, "Slot 2", "100.00 (SDR)"},
    {kIntel, 6, 11, 1, 3, 0, 100, "Slot 1", "100.00 (SDR)"},
    {kIntel, 6, 10, 1, 3, -1, 100, "Unknown", "100.00 (SDR)"},
    // Brand indexes without a bus, 8, 9, 11/12.
    {kIntel, 15, 2, 4, 5, 0, 100, "Unknown", "MHz"},
    {kIntel, 15, 1, 2, 8, 0, 100, "Socket 423", "400.00 (QDR)"},
    {kIntel, 15, 1, 2, 8, 2, 100, "Socket 478", "400.00 (QDR)"},
    {kIntel, 15, 1, 2, 8, -1, 100, "Unknown", "400.00 (QDR)"},
    {kIntel, 15, 2, 4, 9, 2, 100, "Socket 478", "400.00 (QDR)"},
    {kIntel, 15, 2, 4, 9, -1, 133.33f, "Socket 478", "533.32 (QDR)"},
    {kIntel, 15, 3, 4, 9, 4, 200, "LGA 775", "800.00 (QDR)"},
    {kIntel, 15, 4, 3, 9, 2, 200, "Socket 478", "800.00 (QDR)"},
    {kIntel, 15, 4, 3, 9, 0, 200, "=", "800.00 (QDR)"},
    {kIntel, 15, 1, 2, 11, 0, 100, "Socket 603", "400.00 (QDR)"},
    {kIntel, 15, 2, 7, 12, 0, 133.33f, "Socket 604", "533.32 (QDR)"},
    {kIntel, 6, 8, 3, 11, 0, 100, "Unknown", "400.00 (QDR)"},
    // Mobile group, brand index 22 included.
    {kIntel, 15, 1, 2, 14, 0, 100, "Socket 603", "400.00 (QDR)"},
    {kIntel, 6, 13, 8, 22, 5, 133.33f, "Socket 479", "533.32 (QDR)"},
    {kIntel, 15, 2, 7, 14, 3, 133.33f, "Socket 478", "533.32 (QDR)"},
    {kIntel, 6, 8, 3, 6, 3, 100, "Mobile Module Cartridge", "400.00 (QDR)"},
    {kIntel, 6, 13, 8, 22, 1, 133.33f, "Unknown", "133.33MHz"},
    {kIntel, 6, 9, 5, 22, -1, 100, "Unknown", "100.00MHz"},
    {kIntel, 15, 2, 7, 24, 0, 100, "Unknown", "MHz"},
    {kIntel, 15, 2, 7, 255, 0, 100, "Unknown", "MHz"},
    // AMD families 4 to 6; family 15 is not handled here.
    {kAmd, 4, 8, 0, 0, -1, 33.3f, "Socket 3", "MHz"},
    {kAmd, 5, 8, 0, 0, -1, 100, "Socket 7", "100.00 (SDR)"},
    {kAmd, 6, 1, 2, 0, -1, 100, "Slot A", "200.00 (DDR)"},
    {kAmd, 6, 2, 2, 0, -1, 100, "Slot A", "200.00 (DDR)"},
    {kAmd, 6, 4, 4, 0, -1, 133.33f, "Socket A (Socket 462)", "266.66 (DDR)"},
    {kAmd, 6, 4, 2, 0, -1, 100, "Socket A/Slot A", "200.00 (DDR)"},
    {kAmd, 6, 10, 0, 0, -1, 166.67f, "Socket A (Socket 462)", "333.34 (DDR)"},
    {kAmd, 6, 3, 0, 0, -1, 100, "Socket A (Socket 462)", "200.00 (DDR)"},
    {kAmd, 6, 6, 2, 0, -1, 133.33f, "Socket A (Socket 462)", "266.66 (DDR)"},
    {kAmd, 6, 5, 0, 0, -1, 100, "=", "200.00 (DDR)"},
    {kAmd, 15, 4, 10, 0, -1, 200, "=", "="},
    {kOther, 6, 8, 0, 0, -1, 100, "=", "="},
    // No bus clock: "MHz" whatever a row wrote.
    {kIntel, 15, 2, 4, 9, 2, 0, "Socket 478", "MHz"},
    {kAmd, 6, 10, 0, 0, -1, 0, "Socket A (Socket 462)", "MHz"},
    {kAmd, 15, 4, 10, 0, -1, 0, "=", "MHz"},
    {kOther, 6, 8, 0, 0, -1, 0, "=", "MHz"},
};

TEST(PackageAndBus, Table) {
    ProbeState s(platform::createEmulatedPlatform(platform::MachineProfile{}));
    for (const PackageCase& c : kPackageCases) {
        s.isIntel = c.vendor == kIntel;
        s.isAmd = c.vendor == kAmd;
        s.speed.BusClock = c.bus;
        s.packageText.set("before");
        s.busText.set("bus before");
        probe::DescribePackageAndBus(s, c.family, c.model, c.stepping, c.brand, s.packageText,
                                     c.platformId);
        const std::string package = c.package[0] == '=' ? "before" : c.package;
        const std::string bus = c.busText[0] == '=' ? "bus before" : c.busText;
        EXPECT_EQ(s.packageText.view(), package)
            << "vendor " << c.vendor << " family " << c.family << " model " << c.model
            << " stepping " << c.stepping << " brand " << c.brand << " platform " << c.platformId;
        EXPECT_EQ(s.busText.view(), bus)
            << "vendor " << c.vendor << " family " << c.family << " model " << c.model << " brand "
            << c.brand << " platform " << c.platformId;
    }
}

TEST(PackageAndBus, BusTextFitsItsRoom) {
    EXPECT_EQ(probe::FormatBusText(200.0f, 4, " (QDR)"), "800.00 (QDR)");
    EXPECT_EQ(probe::FormatBusText(266.67f, 4, " (QDR)"), "1066.68 (QDR)");
    ProbeState s(platform::createEmulatedPlatform(platform::MachineProfile{}));
    s.isIntel = true;
    s.speed.BusClock = 1.0e9f;  // a nonsense measurement is cut to the room, not overrun
    probe::DescribePackageAndBus(s, 15, 2, 4, 9, s.packageText, 2);
    EXPECT_EQ(s.busText.view().size(), 13u);
}

struct LookupCase {
    Vendor vendor;
    int family, model, stepping;
    uint32_t extSignature;
    const char* revision;
    const char* process;
};

const LookupCase kLookupCases[] = {
    {kIntel, 5, 1, 7, 0, "A0", "500nm"},
    {kIntel, 5, 2, 6, 0, "E0", "350nm"},
    {kIntel, 5, 2, 12, 0, "C0", "350nm"},
    {kIntel, 5, 2, 3, 0, "N/A", "350nm"},
    {kIntel, 5, 4, 3, 0, "B1", "350nm"},
    {kIntel, 5, 8, 2, 0, "B2", "250nm"},
    {kIntel, 5, 9, 0, 0, "N/A", "N/A"},
    {kIntel, 6, 1, 1, 0, "B0", "500nm"},
    {kIntel, 6, 1, 9, 0, "B1", "350nm"},
    {kIntel, 6, 1, 3, 0, "N/A", "250nm"},
    {kIntel, 6, 3, 3, 0, "C0", "350nm"},
    {kIntel, 6, 5, 1, 0, "A1", "250nm"},
    {kIntel, 6, 6, 0, 0, "A0", "250nm"},
    {kIntel, 6, 7, 3, 0, "C0", "250nm"},
    {kIntel, 6, 8, 3, 0, "B0", "180nm"},
    {kIntel, 6, 8, 6, 0, "C0", "180nm"},
    {kIntel, 6, 9, 5, 0, "B1", "130nm"},
    {kIntel, 6, 10, 4, 0, "B0", "180nm"},
    {kIntel, 6, 11, 1, 0, "A1", "130nm"},
    {kIntel, 6, 13, 8, 0, "C0", "90nm"},
    {kIntel, 6, 14, 8, 0, "N/A", "N/A"},
    {kIntel, 15, 0, 10, 0, "C1", "180nm"},
    {kIntel, 15, 1, 3, 0, "E0", "180nm"},
    {kIntel, 15, 2, 4, 0, "B0", "130nm"},
    {kIntel, 15, 2, 5, 0, "M0", "130nm"},
    {kIntel, 15, 2, 9, 0, "D1", "130nm"},
    {kIntel, 15, 3, 4, 0, "D0", "90nm"},
    {kIntel, 15, 4, 3, 0, "N0", "90nm"},
    {kIntel, 15, 4, 9, 0, "N/A", "90nm"},
    {kIntel, 4, 8, 0, 0, "N/A", "N/A"},
    {kAmd, 5, 6, 2, 0, "N/A", "350nm"},
    {kAmd, 5, 8, 0, 0, "A0", "250nm"},
    {kAmd, 5, 9, 1, 0, "B0", "250nm"},
    {kAmd, 5, 13, 4, 0, "N/A", "180nm"},
    {kAmd, 6, 1, 1, 0, "C1", "500nm"},
    {kAmd, 6, 1, 3, 0, "N/A", "350nm"},
    {kAmd, 6, 2, 2, 0, "A2", "180nm"},
    {kAmd, 6, 3, 1, 0, "A2", "180nm"},
    {kAmd, 6, 4, 2, 0, "A4-A7", "180nm"},
    {kAmd, 6, 4, 4, 0, "A9", "180nm"},
    {kAmd, 6, 6, 2, 0, "A5", "180nm"},
    {kAmd, 6, 7, 1, 0, "A1", "180nm"},
    {kAmd, 6, 8, 1, 0, "B0", "130nm"},
    {kAmd, 6, 10, 0, 0, "A2", "130nm"},
    {kAmd, 6, 10, 7, 0, "A2", "130nm"},
    {kAmd, 6, 15, 0, 0, "N/A", "130nm"},
    {kAmd, 15, 4, 10, 0x00000F4A, "N/A", "130nm"},
    {kAmd, 15, 12, 0, 0x00010FC0, "N/A", "90nm"},
    {kAmd, 15, 15, 0, 0x00020FF0, "N/A", "90nm"},
    {kAmd, 15, 11, 1, 0x00030FB1, "N/A", "N/A"},
    {kOther, 6, 8, 1, 0, "N/A", "N/A"},
    {kOther, 5, 4, 3, 0, "N/A", "N/A"},
};

TEST(RevisionAndProcess, Tables) {
    ProbeState s(platform::createEmulatedPlatform(platform::MachineProfile{}));
    for (const LookupCase& c : kLookupCases) {
        s.isIntel = c.vendor == kIntel;
        s.isAmd = c.vendor == kAmd;
        s.raw.ext1Eax = c.extSignature;
        const auto where = testing::Message() << "vendor " << c.vendor << " family " << c.family
                                              << " model " << c.model << " stepping " << c.stepping;
        EXPECT_EQ(probe::RevisionLookup(s, c.family, c.model, c.stepping), c.revision) << where;
        EXPECT_EQ(probe::ProcessLookup(s, c.family, c.model, c.stepping), c.process) << where;
    }
}

}  // namespace
}  // namespace torvek
