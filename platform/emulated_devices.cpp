// The emulated register device and service manager: the driver service is a flag pair of the
// emulated machine, and the device answers from the profile's MSRs and PCI configuration spaces.
#include "platform/devices.h"
#include "platform/emulated.h"
#include "platform/le_bytes.h"
#include "platform/register_device.h"

namespace torvek::platform {

namespace {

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

class EmulatedDevice : public RegisterDevice {
  public:
    explicit EmulatedDevice(EmulatedMachine& m) : m_(m) {}

    std::string failure() const override { return "not in the machine profile"; }

  protected:
    bool readMsr(uint32_t index, uint64_t* value) override { return m_.readMsr(index, value); }
    bool writeMsr(uint32_t index, uint64_t value) override { return m_.writeMsr(index, value); }
    // The profile's configuration spaces; a function it does not hold reads as all ones.
    bool readConfig(uint32_t function, uint32_t offset, uint32_t* value) override {
        const auto& pci = m_.profile().pci;
        const auto it = pci.find(function);
        *value = it == pci.end() ? 0xFFFFFFFFu : Get32(it->second.data(), offset);
        return true;
    }

  private:
    EmulatedMachine& m_;
};

}  // namespace

std::unique_ptr<ServiceManager> createEmulatedServiceManager(EmulatedMachine& machine) {
    return std::make_unique<EmulatedServiceManager>(machine);
}

std::unique_ptr<Device> createEmulatedDevice(EmulatedMachine& machine, const std::string& name) {
    if (name != kDriverDevice || !machine.serviceRunning) return nullptr;
    return std::make_unique<EmulatedDevice>(machine);
}

}  // namespace torvek::platform
