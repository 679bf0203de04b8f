#include "platform/machine_capture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "platform/le_bytes.h"
#include "platform/register_device.h"
#include "platform/registers.h"

namespace torvek::platform {

namespace {

// Highest leaves followed; anything above is taken for a bogus maximum.
constexpr uint32_t kStandardLimit = 0xFF;
constexpr uint32_t kExtendedLimit = 0x800000FF;
constexpr uint32_t kSubLeafLimit = 64;

// The register device, opened as the library opens it; the service is removed again at the end
// when this capture started it.
class Registers {
  public:
    explicit Registers(Platform& p) {
        device_ = p.openDevice(kDriverDevice);
        if (device_) return;
        manager_ = p.openServiceManager();
        if (!manager_) return;
        std::string folder = p.executablePath();
        folder = folder.substr(0, folder.find_last_of("/\\") + 1);
        service_ = manager_->create(kDriverService,
                                    folder + (p.isWow64() ? kDriverFile64 : kDriverFile32));
        if (service_ && service_->start()) device_ = p.openDevice(kDriverDevice);
    }
    ~Registers() {
        device_.reset();
        if (service_) {
            service_->stop();
            service_->remove();
        }
    }
    Registers(const Registers&) = delete;
    Registers& operator=(const Registers&) = delete;

    bool open() const { return device_ != nullptr; }

    bool readMsr(uint32_t index, uint64_t* value) {
        uint32_t low = 0, high = 0, returned = 0;
        if (!SendReadMsr(device_.get(), index, &low, &high, &returned) ||
            returned < kReadMsr.outSize)
            return false;
        *value = uint64_t{high} << 32 | low;
        return true;
    }

    // Configuration register through the ports 0xCF8/0xCFC; empty when a request fails.
    std::optional<uint32_t> readConfig(uint32_t bus, uint32_t dev, uint32_t fn, uint32_t reg) {
        if (!device_) return std::nullopt;
        uint32_t saved = 0;
        if (!readPort(kPciAddressPort, &saved)) return std::nullopt;
        const uint32_t address = 0x80000000u | bus << 16 | dev << 11 | fn << 8 | (reg & 0xFC);
        uint32_t value = 0;
        const bool ok = SendWritePort(device_.get(), kPciAddressPort, address) &&
                        readPort(kPciDataPort, &value);
        SendWritePort(device_.get(), kPciAddressPort, saved);
        if (!ok) return std::nullopt;
        return value;
    }

  private:
    bool readPort(uint32_t port, uint32_t* value) {
        uint32_t returned = 0;
        return SendReadPort(device_.get(), port, value, &returned) && returned >= kReadPort.outSize;
    }

    std::unique_ptr<ServiceManager> manager_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<Device> device_;
};

void CaptureLeaves(Platform& p, CpuProfile& cpu) {
    auto put = [&](uint32_t leaf, uint32_t sub) {
        const CpuidRegs r = p.cpuid(leaf, sub);
        cpu.leaves[{leaf, sub}] = r;
        return r;
    };
    const uint32_t maxStandard = p.cpuid(0, 0).eax;
    for (uint32_t leaf = 0; leaf <= maxStandard && leaf <= kStandardLimit; ++leaf) {
        switch (leaf) {
            case 4:  // deterministic cache parameters: up to the first null cache type
                for (uint32_t sub = 0; sub < kSubLeafLimit; ++sub) {
                    if ((put(leaf, sub).eax & 0x1F) == 0) break;
                }
                break;
            case 7: {  // structured features: sub-leaves 0 to EAX of sub-leaf 0
                const uint32_t last = put(leaf, 0).eax;
                for (uint32_t sub = 1; sub <= last && sub < kSubLeafLimit; ++sub) put(leaf, sub);
                break;
            }
            case 0xB:
            case 0x1F:  // topology levels: up to the first invalid level type
                for (uint32_t sub = 0; sub < kSubLeafLimit; ++sub) {
                    if ((put(leaf, sub).ecx >> 8 & 0xFF) == 0) break;
                }
                break;
            case 0xD:  // state components: sub-leaves 0 and 1 and every one that answers
                put(leaf, 0);
                put(leaf, 1);
                for (uint32_t sub = 2; sub < kSubLeafLimit; ++sub) {
                    if (const CpuidRegs r = p.cpuid(leaf, sub); r != CpuidRegs{}) {
                        cpu.leaves[{leaf, sub}] = r;
                    }
                }
                break;
            default:
                put(leaf, 0);
        }
    }
    const uint32_t maxExtended = put(0x80000000, 0).eax;
    if (maxExtended <= 0x80000000 || maxExtended > kExtendedLimit) return;
    for (uint32_t leaf = 0x80000001; leaf <= maxExtended; ++leaf) {
        if (leaf == 0x8000001D) {  // AMD cache topology: up to the first null cache type
            for (uint32_t sub = 0; sub < kSubLeafLimit; ++sub) {
                if ((put(leaf, sub).eax & 0x1F) == 0) break;
            }
        } else {
            put(leaf, 0);
        }
    }
}

// The functions the library's scan finds (buses 0-7), with their whole configuration space.
void CapturePci(Registers& regs, MachineProfile& profile) {
    for (uint32_t bus = 0; bus < 8; ++bus) {
        for (uint32_t dev = 0; dev < 32; ++dev) {
            for (uint32_t fn = 0; fn < 8; ++fn) {
                const auto id = regs.readConfig(bus, dev, fn, 0);
                if (!id) return;  // the ports do not answer: nothing to scan
                if (*id == 0xFFFFFFFF || *id == 0 || *id == 0xFF) continue;
                std::array<uint8_t, 256> bytes{};
                for (uint32_t reg = 0; reg < 256; reg += 4) {
                    Put32(bytes.data(), reg,
                          regs.readConfig(bus, dev, fn, reg).value_or(0xFFFFFFFF));
                }
                profile.pci[bus << 8 | dev << 3 | fn] = bytes;
                if (fn == 0 && (bytes[0x0E] & 0x80) == 0) break;  // single-function device
            }
        }
    }
}

// The time-stamp counter's rate against the performance counter over about 100 ms, in MHz.
double MeasureClockMhz(Platform& p) {
    p.raisePriority();
    const int64_t c0 = p.performanceCounter();
    const uint64_t t0 = p.readTsc();
    p.sleepMs(100);
    const int64_t c1 = p.performanceCounter();
    const uint64_t t1 = p.readTsc();
    p.restorePriority();
    const int64_t freq = p.performanceFrequency();
    if (c1 <= c0 || freq <= 0 || t1 <= t0) return 0;
    const double seconds = static_cast<double>(c1 - c0) / static_cast<double>(freq);
    const double mhz = static_cast<double>(t1 - t0) / seconds / 1e6;
    if (!(mhz > 0) || mhz > 1e6) return 0;
    return std::round(mhz * 1000) / 1000;  // kHz are noise already
}

}  // namespace

MachineProfile captureMachine(Platform& p) {
    MachineProfile profile;
    if (auto v = p.version()) {
        profile.version = *v;
    } else {
        profile.versionFails = true;
    }
    profile.wow64 = p.isWow64();
    profile.memory = p.memoryStatus();
    profile.hasCpuid = p.cpuidSupported();

    const uint64_t savedMask = p.affinityMask();
    const int count = std::clamp(p.processorCount(), 1, kMaxProcessors);
    Registers regs(p);
    for (int n = 0; n < count; ++n) {
        p.runOn(n);
        CpuProfile& cpu = profile.cpus.emplace_back();
        if (profile.hasCpuid) CaptureLeaves(p, cpu);
        for (uint32_t index : kLibraryMsrs) {
            uint64_t value = 0;
            if (regs.readMsr(index, &value)) cpu.msrs[index] = value;
        }
    }
    p.setAffinityMask(1);
    profile.clockMhz = MeasureClockMhz(p);
    if (savedMask != 0) p.setAffinityMask(savedMask);
    CapturePci(regs, profile);
    return profile;
}

}  // namespace torvek::platform
