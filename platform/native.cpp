// The machine we run on: Linux on x86.
#include <cpuid.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#include <x86intrin.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "platform/devices.h"
#include "platform/emulated.h"
#include "platform/native_devices.h"
#include "platform/native_util.h"
#include "platform/platform.h"
#include "platform/profile.h"

namespace torvek::platform {

namespace {

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

bool NativeCpuidSupported() {
#if defined(__i386__)
    // Toggle the ID flag (bit 21) of EFLAGS and see whether it sticks.
    uint32_t before = 0, after = 0;
    __asm__ volatile(
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
    return ((before ^ after) & 0x00FF0000u) != 0;
#else
    return true;  // every x86-64 processor has CPUID
#endif
}

// Kernel version "MAJOR.MINOR.PATCH-..." as numbers.
void KernelVersion(uint32_t* major, uint32_t* minor, uint32_t* patch) {
    utsname u{};
    *major = *minor = *patch = 0;
    if (uname(&u) != 0) return;
    unsigned a = 0, b = 0, c = 0;
    std::sscanf(u.release, "%u.%u.%u", &a, &b, &c);
    *major = a;
    *minor = b;
    *patch = c;
}

class NativeMachine : public Platform {
  public:
    bool isEmulated() const override { return false; }
    bool cpuidSupported() override { return NativeCpuidSupported(); }
    CpuidRegs cpuid(uint32_t leaf, uint32_t subleaf) override {
        CpuidRegs r;
        __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    }
    uint64_t readTsc() override { return __rdtsc(); }
    int64_t performanceCounter() override { return MonotonicNs(); }
    int64_t performanceFrequency() override { return 1'000'000'000; }
    uint32_t tickCountMs() override { return static_cast<uint32_t>(MonotonicNs() / 1'000'000); }
    void sleepMs(uint32_t ms) override {
        timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    bool setAffinityMask(uint64_t mask) override {
        if (mask == 0) return false;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < 64; ++i) {
            if ((mask >> i) & 1) CPU_SET(i, &set);
        }
        // The library is single-threaded: the calling thread's mask is the process mask.
        return sched_setaffinity(0, sizeof(set), &set) == 0;
    }
    uint64_t affinityMask() override {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
        uint64_t mask = 0;
        for (int i = 0; i < 64; ++i) {
            if (CPU_ISSET(i, &set)) mask |= uint64_t{1} << i;
        }
        return mask;
    }
    int currentProcessor() override {
        const int cpu = sched_getcpu();
        return cpu < 0 ? 0 : cpu;
    }
    int processorCount() override {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? static_cast<int>(n) : 1;
    }
    bool runOn(int n) override {
        if (n < 0 || n >= kMaxProcessors) return false;
        // Enough sets for processor n: one cpu_set_t ends at CPU_SETSIZE.
        std::vector<cpu_set_t> sets(static_cast<size_t>(n) / CPU_SETSIZE + 1);
        const size_t size = sets.size() * sizeof(cpu_set_t);
        CPU_ZERO_S(size, sets.data());
        CPU_SET_S(static_cast<size_t>(n), size, sets.data());
        return sched_setaffinity(0, size, sets.data()) == 0;
    }
    void raisePriority() override {
        if (raised_) return;
        savedPolicy_ = sched_getscheduler(0);
        sched_getparam(0, &savedParam_);
        sched_param top{};
        top.sched_priority = sched_get_priority_max(SCHED_FIFO);
        // Without the right the priority simply stays.
        raised_ = sched_setscheduler(0, SCHED_FIFO, &top) == 0;
    }
    void restorePriority() override {
        if (!raised_) return;
        sched_setscheduler(0, savedPolicy_, &savedParam_);
        raised_ = false;
    }
    std::optional<VersionInfo> version() override {
        // Linux offers the library the routes of the NT family: driver, affinity, PCI.
        VersionInfo v;
        v.platformId = 2;
        KernelVersion(&v.major, &v.minor, &v.build);
        v.csdVersion.clear();
        v.servicePackMajor = 0;
        v.servicePackMinor = 0;
        v.suiteMask = 0;
        v.productType = 1;
        return v;
    }
    int isWow64() override {
#if defined(__i386__)
        utsname u{};
        return uname(&u) == 0 && std::string(u.machine) == "x86_64" ? 1 : 0;
#else
        return 0;
#endif
    }
    std::string executablePath() override {
        return NativeExecutablePath();
    }
    MemoryStatus memoryStatus() override {
        MemoryStatus m;
        if (auto text = ReadTextFile("/proc/meminfo")) {
            const std::string t = "\n" + *text;
            m.totalPhys = MeminfoBytes(t, "MemTotal");
            m.availPhys = MeminfoBytes(t, "MemAvailable");
            m.totalPageFile = MeminfoBytes(t, "CommitLimit");
            const uint64_t committed = MeminfoBytes(t, "Committed_AS");
            m.availPageFile = committed < m.totalPageFile ? m.totalPageFile - committed : 0;
        }
        // The process's address space and what is left of it.
        rlimit limit{};
        uint64_t space = sizeof(void*) == 4 ? (isWow64() ? uint64_t{4} << 30 : uint64_t{3} << 30)
                                            : uint64_t{128} << 40;
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            limit.rlim_cur < space) {
            space = limit.rlim_cur;
        }
        m.totalVirtual = space;
        uint64_t used = 0;
        if (auto status = ReadTextFile("/proc/self/status")) {
            used = MeminfoBytes("\n" + *status, "VmSize");
        }
        m.availVirtual = used < space ? space - used : 0;
        return m;
    }
    std::unique_ptr<ServiceManager> openServiceManager() override {
        return createNativeServiceManager("/dev", "/sys");
    }
    std::unique_ptr<Device> openDevice(const std::string& name) override {
        return createNativeDevice(name, "/dev", "/sys");
    }
    bool callGateMsr(bool, uint32_t, uint32_t*, uint32_t*) override {
        return false;  // Linux offers no call gate
    }
    std::string registerFailure() override {
        // The register device opens for every process that may touch the registers.
        return mayAccessRegisters()
                   ? std::string()
                   : std::string(
                         "no right to read hardware registers (root or CAP_SYS_RAWIO "
                         "needed)");
    }
    std::optional<std::vector<uint8_t>> readSharedMemory(const std::string& name,
                                                         size_t size) override {
        return ReadPosixSharedMemory(name, size);
    }

  private:
    bool raised_ = false;
    int savedPolicy_ = SCHED_OTHER;
    sched_param savedParam_{};
};

}  // namespace

std::unique_ptr<Platform> createNativePlatform() {
    return std::make_unique<NativeMachine>();
}

std::string MachineFileFromEnvironment() {
    const char* path = std::getenv("TORVEK_MACHINE");
    return path != nullptr ? path : "";
}

std::unique_ptr<Platform> createPlatform(const std::string& machineFile) {
    if (machineFile.empty()) return createNativePlatform();
    ParsedProfile parsed = loadProfile(machineFile);
    if (parsed.error) {
        std::cerr << "torvek: " << parsed.error->text() << '\n';
        MachineProfile none;
        none.name = "a machine without CPUID (the profile could not be read)";
        none.hasCpuid = false;
        return createEmulatedPlatform(std::move(none));
    }
    return createEmulatedPlatform(std::move(*parsed.profile));
}

}  // namespace torvek::platform
