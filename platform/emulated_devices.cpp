// The emulated register device and service manager: the driver service is a flag pair of the
// emulated machine, and the device answers from the profile's MSRs and PCI configuration spaces.
#include <cstring>

#include "platform/devices.h"
#include "platform/emulated.h"
#include "platform/le_bytes.h"

namespace torvek::platform {

namespace {

constexpr const char* kDeviceName = "\\\\.\\CrystalCpuInfo";
// The only writes the library makes: the AMD FID/VID control register and the PCI address port.
constexpr uint32_t kWritableMsr = 0xC0010041;
constexpr uint32_t kPciAddressPort = 0xCF8;
constexpr uint32_t kPciDataPort = 0xCFC;

// The one driver service of the emulated machine. Stopping a service that does not run fails,
// as it does on the real service manager.
class EmulatedService : public Service {
  public:
    explicit EmulatedService(EmulatedMachine& m) : m_(m) {}
    bool start() override {
        if (!m_.serviceInstalled || m_.serviceRunning) return false;
        m_.serviceRunning = true;
        return true;
    }
    bool stop() override {
        if (!m_.serviceInstalled || !m_.serviceRunning) return false;
        m_.serviceRunning = false;
        return true;
    }
    bool remove() override {
        if (!m_.serviceInstalled) return false;
        m_.serviceInstalled = false;
        return true;
    }

  private:
    EmulatedMachine& m_;
};

class EmulatedServiceManager : public ServiceManager {
  public:
    explicit EmulatedServiceManager(EmulatedMachine& m) : m_(m) {}
    std::unique_ptr<Service> open(const std::string&) override {
        if (!m_.serviceInstalled) return nullptr;
        return std::make_unique<EmulatedService>(m_);
    }
    std::unique_ptr<Service> create(const std::string&, const std::string&) override {
        if (m_.serviceInstalled) return nullptr;
        m_.serviceInstalled = true;
        return std::make_unique<EmulatedService>(m_);
    }

  private:
    EmulatedMachine& m_;
};

class EmulatedDevice : public Device {
  public:
    explicit EmulatedDevice(EmulatedMachine& m) : m_(m) {}

    std::string failure() const override { return "not in the machine profile"; }

    bool control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
        if (returned != nullptr) *returned = 0;
        if (in == nullptr || returned == nullptr) return false;
        switch (code) {
            case kIoctlReadMsr: {
                if (inSize < 4 || out == nullptr || outSize < 8) return false;
                uint64_t value = 0;
                if (!m_.readMsr(Get32(in, 0), &value)) return false;
                Put32(out, 0, static_cast<uint32_t>(value >> 32));
                Put32(out, 4, static_cast<uint32_t>(value));
                *returned = 8;
                return true;
            }
            case kIoctlWriteMsr: {
                if (inSize < 12 || Get32(in, 0) != kWritableMsr) return false;
                const uint64_t value = static_cast<uint64_t>(Get32(in, 8)) << 32 | Get32(in, 4);
                return m_.writeMsr(kWritableMsr, value);
            }
            case kIoctlReadPort: {
                if (inSize < 4 || out == nullptr || outSize < 4) return false;
                const uint32_t port = Get32(in, 0);
                uint32_t value = 0;
                if (port == kPciAddressPort) {
                    value = latch_;
                } else if (port == kPciDataPort) {
                    value = readConfig();
                } else {
                    return false;
                }
                Put32(out, 0, value);
                *returned = 4;
                return true;
            }
            case kIoctlWritePort: {
                if (inSize < 8 || Get32(in, 0) != kPciAddressPort) return false;
                latch_ = Get32(in, 4);
                return true;
            }
            default:
                return false;
        }
    }

  private:
    // Configuration mechanism #1: an absent function, or a disabled address, reads all ones.
    uint32_t readConfig() const {
        if ((latch_ & 0x80000000u) == 0) return 0xFFFFFFFFu;
        const uint32_t key = (latch_ >> 8) & 0xFFFF;  // bus << 8 | device << 3 | function
        const auto& pci = m_.profile().pci;
        const auto it = pci.find(key);
        if (it == pci.end()) return 0xFFFFFFFFu;
        return Get32(it->second.data(), latch_ & 0xFC);
    }

    EmulatedMachine& m_;
    uint32_t latch_ = 0;
};

}  // namespace

std::unique_ptr<ServiceManager> createEmulatedServiceManager(EmulatedMachine& machine) {
    return std::make_unique<EmulatedServiceManager>(machine);
}

std::unique_ptr<Device> createEmulatedDevice(EmulatedMachine& machine, const std::string& name) {
    if (name != kDeviceName || !machine.serviceRunning) return nullptr;
    return std::make_unique<EmulatedDevice>(machine);
}

}  // namespace torvek::platform
