// The PCI scan over emulated buses.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/emulated.h"
#include "platform/profile.h"
#include "probe/core/driver.h"
#include "probe/core/pci.h"
#include "probe/core/state.h"

using namespace torvek;
using namespace torvek::probe;

namespace {

using Config = std::array<uint8_t, 256>;

// A configuration space with the identification fields set and every other byte its offset.
Config config(uint16_t vendor, uint16_t device, uint8_t headerType) {
    Config c{};
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i);
    c[0x00] = vendor & 0xFF;
    c[0x01] = vendor >> 8;
    c[0x02] = device & 0xFF;
    c[0x03] = device >> 8;
    c[0x0E] = headerType;
    return c;
}

uint32_t key(uint32_t bus, uint32_t dev, uint32_t fn) {
    return bus << 8 | dev << 3 | fn;
}

std::unique_ptr<ProbeState> machineWith(platform::MachineProfile p) {
    p.cpus.resize(1);
    auto m = std::make_unique<platform::EmulatedMachine>(std::move(p));
    auto s = std::make_unique<ProbeState>(std::move(m));
    StartDriverAndBus(*s);
    return s;
}

using Found = std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>;

Found found(const ProbeState& s) {
    Found f;
    for (const auto& r : s.pciDevices) f.emplace_back(r.Bus, r.Device, r.Function);
    return f;
}

}  // namespace

TEST(PciScan, RecordsFieldsAndWholeHeader) {
    platform::MachineProfile p;
    Config c = config(0x8086, 0x7190, 0x00);
    c[0x08] = 0x03;  // revision
    c[0x09] = 0x00;
    c[0x0A] = 0x00;  // sub-class: host bridge
    c[0x0B] = 0x06;  // class: bridge
    c[0x2C] = 0x43;
    c[0x2D] = 0x10;  // subsystem vendor 0x1043
    c[0x2E] = 0x34;
    c[0x2F] = 0x12;  // subsystem 0x1234
    p.pci[key(0, 0, 0)] = c;
    auto s = machineWith(p);
    ASSERT_EQ(s->pciDevices.size(), 1u);
    const PciDeviceRecord& r = s->pciDevices[0];
    EXPECT_EQ(r.VendorId, 0x8086u);
    EXPECT_EQ(r.DeviceId, 0x7190u);
    EXPECT_EQ(r.RevisionId, 0x03u);
    EXPECT_EQ(r.ClassCode, 0x06u);
    EXPECT_EQ(r.SubClassCode, 0x00u);
    EXPECT_EQ(r.SubsystemVendorId, 0x1043u);
    EXPECT_EQ(r.SubsystemId, 0x1234u);
    EXPECT_EQ(r.Config[0], 0x71908086u);
    EXPECT_EQ(r.Config[0x40 / 4], 0x43424140u);
    EXPECT_EQ(r.Config[63], 0xFFFEFDFCu);
}

TEST(PciScan, FunctionRulesAndBusRange) {
    platform::MachineProfile p;
    // Single-function device 0: its function 1 is never probed.
    p.pci[key(0, 0, 0)] = config(0x8086, 0x0001, 0x00);
    p.pci[key(0, 0, 1)] = config(0x8086, 0x0002, 0x00);
    // Multifunction device 7 with functions 0, 2 and 5.
    p.pci[key(0, 7, 0)] = config(0x8086, 0x0010, 0x80);
    p.pci[key(0, 7, 2)] = config(0x8086, 0x0012, 0x00);
    p.pci[key(0, 7, 5)] = config(0x8086, 0x0015, 0x00);
    // Device 9 without function 0: functions 1-7 are still probed.
    p.pci[key(0, 9, 3)] = config(0x10DE, 0x0020, 0x00);
    // Identifiers that mean absent.
    p.pci[key(0, 10, 0)] = config(0xFFFF, 0xFFFF, 0x00);
    p.pci[key(0, 11, 0)] = config(0x0000, 0x0000, 0x00);
    p.pci[key(0, 12, 0)] = config(0x00FF, 0x0000, 0x00);
    // The last bus scanned and the first one beyond.
    p.pci[key(7, 31, 7)] = config(0x1022, 0x0030, 0x00);
    p.pci[key(8, 0, 0)] = config(0x1022, 0x0040, 0x00);
    auto s = machineWith(p);
    const Found expected = {{0, 0, 0}, {0, 7, 0}, {0, 7, 2}, {0, 7, 5}, {0, 9, 3}, {7, 31, 7}};
    EXPECT_EQ(found(*s), expected);
}

TEST(PciScan, NothingWithoutDriverOrOutsideNt) {
    platform::MachineProfile p;
    p.pci[key(0, 0, 0)] = config(0x8086, 0x0001, 0x00);
    p.version.platformId = 1;  // Windows 98: no driver, no scan
    auto s = machineWith(p);
    EXPECT_TRUE(s->pciDevices.empty());

    // NT, but the device is gone: every read is 0xFF, which counts as absent.
    platform::MachineProfile nt;
    nt.pci[key(0, 0, 0)] = config(0x8086, 0x0001, 0x00);
    auto t = machineWith(nt);
    ASSERT_EQ(t->pciDevices.size(), 1u);
    UnloadDriver(*t);
    ScanPci(*t);
    EXPECT_TRUE(t->pciDevices.empty());
}

TEST(PciScan, ProfileLinesGiveTheConfigurationSpace) {
    std::string hex;
    const Config c = config(0x1106, 0x3058, 0x80);
    for (uint8_t b : c) {
        static const char* digits = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    const std::string text =
        "cpu 0\n"
        "leaf 00000000 sub 00000000 : 00000001 756e6547 6c65746e 49656e69\n"
        "pci 00:11.5 : " +
        hex + "\n";
    auto parsed = platform::parseProfile(text, "pci.profile");
    ASSERT_TRUE(parsed.profile) << (parsed.error ? parsed.error->text() : "");
    auto s = machineWith(*parsed.profile);
    const Found expected = {{0, 0x11, 5}};
    EXPECT_EQ(found(*s), expected);
    EXPECT_EQ(s->pciDevices[0].VendorId, 0x1106u);
    EXPECT_EQ(s->pciDevices[0].DeviceId, 0x3058u);
}
