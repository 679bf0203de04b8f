// The emulated machine: a profile replayed with virtual time.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/emulated_fidvid.h"
#include "platform/platform.h"
#include "platform/profile.h"

namespace torvek::platform {

class EmulatedMachine : public Platform {
public:
    explicit EmulatedMachine(MachineProfile profile);

    bool isEmulated() const override { return true; }

    bool cpuidSupported() override;
    CpuidRegs cpuid(uint32_t leaf, uint32_t subleaf) override;
    uint64_t readTsc() override;
    int64_t performanceCounter() override;
    int64_t performanceFrequency() override;
    uint32_t tickCountMs() override;
    void sleepMs(uint32_t ms) override;
    bool setAffinityMask(uint64_t mask) override;
    uint64_t affinityMask() override;
    int currentProcessor() override;
    int processorCount() override;
    bool runOn(int n) override;
    void raisePriority() override {}
    void restorePriority() override {}
    std::optional<VersionInfo> version() override;
    int isWow64() override;
    std::string executablePath() override;
    MemoryStatus memoryStatus() override;
    std::unique_ptr<ServiceManager> openServiceManager() override;
    std::unique_ptr<Device> openDevice(const std::string& name) override;
    bool callGateMsr(bool write, uint32_t index, uint32_t* low, uint32_t* high) override;
    std::string registerFailure() override;
    std::optional<std::vector<uint8_t>> readSharedMemory(const std::string& name,
                                                         size_t size) override;

    // --- for the emulated register device ---
    MachineProfile& profile() { return profile_; }
    CpuProfile& currentCpu() { return profile_.cpus.at(static_cast<size_t>(current_)); }
    // Reads or writes an MSR of the current processor; false when the profile lacks it.
    bool readMsr(uint32_t index, uint64_t* value);
    bool writeMsr(uint32_t index, uint64_t value);
    // Virtual time in microseconds since the machine started.
    uint64_t nowUs() const { return nowUs_; }
    void advanceUs(uint64_t us);
    // The clock the time-stamp counter runs at (MHz); FID changes may move it.
    double clockMhz() const { return clockMhz_; }
    void setClockMhz(double mhz);
    // Whether the driver service is installed and running (the emulated service manager).
    bool serviceInstalled = false;
    bool serviceRunning = false;

private:
    MachineProfile profile_;
    int current_ = 0;
    uint64_t mask_ = 1;
    uint64_t nowUs_ = 0;
    double tscBase_ = 0;      // TSC value at tscBaseUs_
    uint64_t tscBaseUs_ = 0;
    double clockMhz_ = 0;
    FidVidEmulation fidVid_;
};

}  // namespace torvek::platform
