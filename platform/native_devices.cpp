// The native register device and service manager.
//
// Linux has no driver services: the register driver is the kernel's own msr module, and port I/O
// is not needed because PCI configuration mechanism #1 is emulated over the sysfs config files.
// The manager and the device open only for a process that may touch hardware registers.
#include "platform/native_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/devices.h"
#include "platform/le_bytes.h"

namespace torvek::platform {

namespace {

constexpr int kCapSysRawio = 17;

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Closes a descriptor when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_;
};

// Runs modprobe with fixed arguments and an empty environment; true when it exits with 0.
bool runModprobe(bool remove) {
    const char* program = nullptr;
    for (const char* candidate : {"/usr/sbin/modprobe", "/sbin/modprobe"}) {
        if (::access(candidate, X_OK) == 0) {
            program = candidate;
            break;
        }
    }
    if (program == nullptr) return false;
    char arg0[] = "modprobe";
    char quiet[] = "-q";
    char removeFlag[] = "-r";
    char module[] = "msr";
    char* argvLoad[] = {arg0, quiet, module, nullptr};
    char* argvRemove[] = {arg0, quiet, removeFlag, module, nullptr};
    char* envp[] = {nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program, nullptr, nullptr, remove ? argvRemove : argvLoad, envp) != 0)
        return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class NativeService : public Service {
  public:
    // The kernel's driver needs no installation: the device opens by itself.
    bool start() override { return true; }
    bool stop() override { return true; }
    bool remove() override { return true; }
};

class NativeServiceManager : public ServiceManager {
  public:
    // No service is ever registered on Linux, so none is left over from an earlier run.
    std::unique_ptr<Service> open(const std::string&) override { return nullptr; }
    std::unique_ptr<Service> create(const std::string&, const std::string&) override {
        return std::make_unique<NativeService>();
    }
};

// Why a device file could not be used, in a few words: "no msr device (/dev/cpu/0/msr)".
std::string Failure(int errnum, const std::string& what, const std::string& path) {
    if (errnum == ENOENT || errnum == ENODEV || errnum == ENXIO)
        return "no " + what + " (" + path + ")";
    if (errnum == EACCES || errnum == EPERM)
        return "no right to read the " + what + " (" + path + ")";
    return what + " " + path + ": " + std::strerror(errnum);
}

}  // namespace

bool mayAccessRegisters() {
    if (::geteuid() == 0) return true;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) != 0) continue;
        std::istringstream hex(line.substr(7));
        unsigned long long caps = 0;
        hex >> std::hex >> caps;
        return !hex.fail() && (caps >> kCapSysRawio & 1u) != 0;
    }
    return false;
}

NativeDevice::NativeDevice(std::string devRoot, std::string sysRoot,
                           std::function<int()> currentCpu)
    : devRoot_(std::move(devRoot)),
      sysRoot_(std::move(sysRoot)),
      currentCpu_(std::move(currentCpu)) {}

NativeDevice::~NativeDevice() {
    if (configFd_ >= 0) ::close(configFd_);
    if (loadedModule_) runModprobe(true);
}

void NativeDevice::loadMsrModule() {
    if (devRoot_ != "/dev" || sysRoot_ != "/sys") return;
    if (exists(sysRoot_ + "/module/msr") || exists(msrPath())) return;
    loadedModule_ = runModprobe(false) && exists(sysRoot_ + "/module/msr");
}

std::string NativeDevice::msrPath() const {
    return devRoot_ + "/cpu/" + std::to_string(currentCpu_()) + "/msr";
}

// The msr file is addressed by the register index, which needs 64-bit offsets in a 32-bit build.
bool NativeDevice::readMsr(uint32_t index, uint64_t* value) {
    const std::string path = msrPath();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_LARGEFILE));
    if (!fd.ok()) {
        failure_ = Failure(errno, "msr device", path);
        return false;
    }
    uint8_t b[8];
    if (::pread64(fd.get(), b, sizeof b, static_cast<off64_t>(index)) !=
        static_cast<ssize_t>(sizeof b)) {
        // The kernel answers a register the processor lacks with an I/O error.
        failure_ = errno == EIO ? "the processor has no such register"
                                : Failure(errno, "msr device", path);
        return false;
    }
    *value = static_cast<uint64_t>(Get32(b, 4)) << 32 | Get32(b, 0);
    return true;
}

bool NativeDevice::writeMsr(uint32_t index, uint64_t value) {
    Fd fd(::open(msrPath().c_str(), O_WRONLY | O_CLOEXEC | O_LARGEFILE));
    if (!fd.ok()) return false;
    uint8_t b[8];
    Put32(b, 0, static_cast<uint32_t>(value));
    Put32(b, 4, static_cast<uint32_t>(value >> 32));
    return ::pwrite64(fd.get(), b, sizeof b, static_cast<off64_t>(index)) ==
           static_cast<ssize_t>(sizeof b);
}

// The functions of domain 0 that sysfs lists, as bus << 8 | device << 3 | function. Read once:
// the list is taken when the first configuration read arrives.
const std::set<uint32_t>& NativeDevice::presentFunctions() {
    if (present_) return *present_;
    present_.emplace();
    const std::string dir = sysRoot_ + "/bus/pci/devices";
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return *present_;
    while (const dirent* e = ::readdir(d)) {
        unsigned domain = 0, bus = 0, dev = 0, fn = 0;
        char end = 0;
        if (std::sscanf(e->d_name, "%4x:%2x:%2x.%1x%c", &domain, &bus, &dev, &fn, &end) == 4 &&
            domain == 0 && bus <= 0xFF && dev <= 0x1F && fn <= 7) {
            present_->insert(bus << 8 | dev << 3 | fn);
        }
    }
    ::closedir(d);
    return *present_;
}

// No function at the address reads as all ones, like a master abort on the bus; only domain 0 is
// visible, as through the ports.
bool NativeDevice::readConfig(uint32_t key, uint32_t offset, uint32_t* value) {
    if (presentFunctions().count(key) == 0) {
        *value = 0xFFFFFFFFu;
        return true;
    }
    // The scan reads one function's registers one after the other: keep its file open.
    if (configKey_ != key || configFd_ < 0) {
        if (configFd_ >= 0) ::close(configFd_);
        char name[64];
        std::snprintf(name, sizeof name, "/bus/pci/devices/0000:%02x:%02x.%u/config", key >> 8,
                      (key >> 3) & 0x1F, key & 7);
        configFd_ = ::open((sysRoot_ + name).c_str(), O_RDONLY | O_CLOEXEC | O_LARGEFILE);
        configKey_ = key;
        if (configFd_ < 0) {
            failure_ = Failure(errno, "PCI configuration file", sysRoot_ + name);
            return false;
        }
    }
    uint8_t b[4];
    if (::pread(configFd_, b, sizeof b, offset) != static_cast<ssize_t>(sizeof b)) {
        failure_ = std::string("PCI configuration read: ") + std::strerror(errno);
        return false;
    }
    *value = Get32(b, 0);
    return true;
}

std::unique_ptr<ServiceManager> createNativeServiceManager(const std::string&, const std::string&) {
    if (!mayAccessRegisters()) return nullptr;
    return std::make_unique<NativeServiceManager>();
}

std::unique_ptr<Device> createNativeDevice(const std::string& name, const std::string& devRoot,
                                           const std::string& sysRoot) {
    if (name != kDriverDevice || !mayAccessRegisters()) return nullptr;
    auto device = std::make_unique<NativeDevice>(devRoot, sysRoot, [] {
        const int cpu = ::sched_getcpu();
        return cpu < 0 ? 0 : cpu;
    });
    device->loadMsrModule();
    return device;
}

}  // namespace torvek::platform
