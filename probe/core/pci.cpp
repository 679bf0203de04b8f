// The PCI configuration scan: every function on buses 0-7 with its whole configuration header.
#include "probe/core/pci.h"

#include "probe/core/driver.h"
#include "probe/core/system.h"

namespace torvek::probe {

namespace {

constexpr uint32_t kBuses = 8;
constexpr uint32_t kDevices = 32;
constexpr uint32_t kFunctions = 8;

bool isAbsent(uint32_t id) {
    return id == 0xFFFFFFFFu || id == 0 || id == 0xFF;
}

}  // namespace

void ScanPci(ProbeState& s) {
    if (!IsNtFamily(s)) return;
    s.pciDevices.clear();
    s.pciFailure.clear();
    for (uint32_t bus = 0; bus < kBuses; ++bus) {
        for (uint32_t dev = 0; dev < kDevices; ++dev) {
            for (uint32_t fn = 0; fn < kFunctions; ++fn) {
                uint32_t id = 0;
                if (!ReadPciConfigValue(s, bus, dev, fn, 0x00, &id)) {
                    if (s.pciFailure.empty()) s.pciFailure = RegisterFailure(s);
                    continue;
                }
                if (isAbsent(id)) continue;
                PciDeviceRecord r{};
                r.Bus = bus;
                r.Device = dev;
                r.Function = fn;
                r.VendorId = id & 0xFFFF;
                r.DeviceId = id >> 16;
                const uint32_t classReg = ReadPciConfig(s, bus, dev, fn, 0x08);
                r.RevisionId = classReg & 0xFF;
                r.ClassCode = classReg >> 24;
                r.SubClassCode = (classReg >> 16) & 0xFF;
                const uint32_t subsystem = ReadPciConfig(s, bus, dev, fn, 0x2C);
                r.SubsystemId = subsystem >> 16;
                r.SubsystemVendorId = subsystem & 0xFFFF;
                for (uint32_t i = 0; i < 64; ++i)
                    r.Config[i] = ReadPciConfig(s, bus, dev, fn, i * 4);
                s.pciDevices.push_back(r);
                const uint32_t headerType = ReadPciConfig(s, bus, dev, fn, 0x0E);
                if ((headerType & 0x80) == 0 && fn == 0) break;
            }
        }
    }
}

}  // namespace torvek::probe
