// The seam between TORVEK and the machine it runs on. Everything the library and the viewer take
// from the processor and the operating system passes through Platform. Two implementations exist:
// the native Linux machine and an emulated machine replayed from a profile file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace torvek::platform {

struct CpuidRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    bool operator==(const CpuidRegs&) const = default;
};

// What the system's version query answers (the fields of an extended version record).
struct VersionInfo {
    uint32_t platformId = 2;  // 1: the 95/98/Me family, 2: the NT family
    uint32_t major = 5;
    uint32_t minor = 1;
    uint32_t build = 2600;
    std::string csdVersion = "Service Pack 2";
    uint16_t servicePackMajor = 2;
    uint16_t servicePackMinor = 0;
    uint16_t suiteMask = 0;
    uint8_t productType = 1;
};

// Memory counts in bytes (64-bit: machines have more than 4 GiB).
struct MemoryStatus {
    uint64_t totalPhys = 0, availPhys = 0;
    uint64_t totalPageFile = 0, availPageFile = 0;
    uint64_t totalVirtual = 0, availVirtual = 0;
};

// The most logical processors a machine description holds (the kernel's own limit).
inline constexpr int kMaxProcessors = 8192;
// The processors a 64-bit affinity mask reaches: what the library counts and selects.
inline constexpr int kMaskProcessors = 64;

// An open register device (its requests: platform/register_device.h).
class Device {
  public:
    virtual ~Device() = default;
    // Sends one request; returns false when it failed. *returned gets the bytes written to out.
    virtual bool control(uint32_t code, const void* in, uint32_t inSize, void* out,
                         uint32_t outSize, uint32_t* returned) = 0;
    // Why the last request failed, in a few words for a report ("no msr device"); empty when
    // the device cannot tell.
    virtual std::string failure() const { return {}; }
};

// An open service of the service manager.
class Service {
  public:
    virtual ~Service() = default;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool remove() = 0;
};

// The service manager that installs and starts the register driver.
class ServiceManager {
  public:
    virtual ~ServiceManager() = default;
    virtual std::unique_ptr<Service> open(const std::string& name) = 0;
    virtual std::unique_ptr<Service> create(const std::string& name, const std::string& path) = 0;
};

class Platform {
  public:
    virtual ~Platform() = default;

    // True for a machine replayed from a profile, false for the machine we run on.
    virtual bool isEmulated() const = 0;

    // --- processor ---
    // The EFLAGS ID-bit test: true when the ID flag can be toggled.
    virtual bool cpuidSupported() = 0;
    // CPUID on the processor the process is pinned to.
    virtual CpuidRegs cpuid(uint32_t leaf, uint32_t subleaf) = 0;
    // The time-stamp counter of the processor the process is pinned to.
    virtual uint64_t readTsc() = 0;

    // --- time ---
    virtual int64_t performanceCounter() = 0;
    virtual int64_t performanceFrequency() = 0;
    virtual uint32_t tickCountMs() = 0;
    virtual void sleepMs(uint32_t ms) = 0;

    // --- processors and scheduling ---
    // Sets the process affinity; false when the system refuses the mask.
    virtual bool setAffinityMask(uint64_t mask) = 0;
    virtual uint64_t affinityMask() = 0;
    // Index of the processor the process runs on now.
    virtual int currentProcessor() = 0;
    // The number of logical processors the machine has (may be more than a mask reaches).
    virtual int processorCount() = 0;
    // Pins the process to logical processor n (0 to processorCount() - 1), also one beyond what
    // an affinity mask reaches; false when n names no processor. CPUID and register reads then
    // come from that processor.
    virtual bool runOn(int n) {
        return n >= 0 && n < kMaskProcessors && setAffinityMask(uint64_t{1} << n);
    }
    // Raise to real-time priority (when permitted) and back.
    virtual void raisePriority() = 0;
    virtual void restorePriority() = 0;

    // --- operating system ---
    // The version query; empty when it fails.
    virtual std::optional<VersionInfo> version() = 0;
    // Non-zero when the process is a 32-bit process on a 64-bit system.
    virtual int isWow64() = 0;
    virtual std::string executablePath() = 0;
    virtual MemoryStatus memoryStatus() = 0;

    // --- register driver ---
    // Empty when the caller may not manage services.
    virtual std::unique_ptr<ServiceManager> openServiceManager() = 0;
    // Opens the register device by name; empty when it does not open.
    virtual std::unique_ptr<Device> openDevice(const std::string& name) = 0;
    // Register access of the 95/98/Me family (no driver there). False when it is not possible.
    virtual bool callGateMsr(bool write, uint32_t index, uint32_t* low, uint32_t* high) = 0;
    // Why registers cannot be reached without a device request: the register device does not
    // open, or a register access of the 95/98/Me family failed. A few words for a report; empty
    // when the machine cannot tell.
    virtual std::string registerFailure() { return {}; }

    // --- shared memory ---
    // Copies up to size bytes of the named shared-memory segment; empty when it does not exist.
    virtual std::optional<std::vector<uint8_t>> readSharedMemory(const std::string& name,
                                                                 size_t size) = 0;
};

// The machine to describe: the emulated machine of a profile or dump file, or the native machine
// when machineFile is empty. A file that cannot be read gives a machine without CPUID and one
// message on standard error.
std::unique_ptr<Platform> createPlatform(const std::string& machineFile);

// The file the environment variable TORVEK_MACHINE names; empty when it is not set.
std::string MachineFileFromEnvironment();

// Factories of the two implementations.
std::unique_ptr<Platform> createNativePlatform();

}  // namespace torvek::platform
