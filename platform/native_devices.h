// The native register device and service manager, exposed for tests that run them over a
// fixture tree in place of /dev and /sys.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/platform.h"
#include "platform/register_device.h"

namespace torvek::platform {

// True when the process may touch hardware registers: root, or the CAP_SYS_RAWIO capability.
bool mayAccessRegisters();

// The register device over the kernel's msr device files and the sysfs PCI configuration files.
// MSR requests go to devRoot/cpu/N/msr of the processor the process runs on; port requests to
// 0xCF8/0xCFC emulate PCI configuration mechanism #1 over sysRoot/bus/pci/devices/*/config.
class NativeDevice : public RegisterDevice {
  public:
    // currentCpu answers the processor the process runs on now.
    NativeDevice(std::string devRoot, std::string sysRoot, std::function<int()> currentCpu);
    ~NativeDevice() override;
    NativeDevice(const NativeDevice&) = delete;
    NativeDevice& operator=(const NativeDevice&) = delete;

    std::string failure() const override { return failure_; }

    // Loads the kernel's msr module when its device files are missing; remembered so that
    // closing the device unloads only a module it loaded itself. Only over the real /dev and /sys.
    void loadMsrModule();
    bool loadedMsrModule() const { return loadedModule_; }

  protected:
    bool readMsr(uint32_t index, uint64_t* value) override;
    bool writeMsr(uint32_t index, uint64_t value) override;
    bool readConfig(uint32_t function, uint32_t offset, uint32_t* value) override;

  private:
    std::string msrPath() const;
    const std::set<uint32_t>& presentFunctions();

    std::string devRoot_;
    std::string sysRoot_;
    std::function<int()> currentCpu_;
    std::optional<std::set<uint32_t>> present_;
    uint32_t configKey_ = 0;  // the function whose config file is open
    int configFd_ = -1;
    bool loadedModule_ = false;
    std::string failure_;  // why the last read failed
};

}  // namespace torvek::platform
