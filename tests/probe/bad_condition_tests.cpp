// The library on this machine when the register device cannot help: no right to it, its msr files
// missing or unreadable, the PCI files of sysfs missing or unreadable. Each loads, describes the
// processor from CPUID and the clock, and gives the failure values for whatever needs registers:
// all such conditions give the same answers as having no right at all, so nothing is made up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/native_devices.h"
#include "probe/core/driver.h"
#include "probe/identify/report.h"
#include "probe_test_util.h"

namespace torvek::probe {
namespace {

namespace fs = std::filesystem;

// The native machine with the register device given by a factory (null: no right to it).
class NativeWithDevice : public platform::Platform {
  public:
    using Factory = std::function<std::unique_ptr<platform::Device>()>;
    explicit NativeWithDevice(Factory factory)
        : in_(platform::createNativePlatform()), factory_(std::move(factory)) {}
    bool isEmulated() const override { return false; }
    bool cpuidSupported() override { return in_->cpuidSupported(); }
    platform::CpuidRegs cpuid(uint32_t leaf, uint32_t sub) override {
        return in_->cpuid(leaf, sub);
    }
    uint64_t readTsc() override { return in_->readTsc(); }
    int64_t performanceCounter() override { return in_->performanceCounter(); }
    int64_t performanceFrequency() override { return in_->performanceFrequency(); }
    uint32_t tickCountMs() override { return in_->tickCountMs(); }
    void sleepMs(uint32_t ms) override { in_->sleepMs(ms); }
    bool setAffinityMask(uint64_t mask) override { return in_->setAffinityMask(mask); }
    uint64_t affinityMask() override { return in_->affinityMask(); }
    int currentProcessor() override { return in_->currentProcessor(); }
    int processorCount() override { return in_->processorCount(); }
    void raisePriority() override { in_->raisePriority(); }
    void restorePriority() override { in_->restorePriority(); }
    std::optional<platform::VersionInfo> version() override { return in_->version(); }
    int isWow64() override { return in_->isWow64(); }
    std::string executablePath() override { return in_->executablePath(); }
    platform::MemoryStatus memoryStatus() override { return in_->memoryStatus(); }
    std::unique_ptr<platform::ServiceManager> openServiceManager() override {
        return factory_() ? in_->openServiceManager() : nullptr;
    }
    std::unique_ptr<platform::Device> openDevice(const std::string&) override {
        ++opens;
        return factory_();
    }
    bool callGateMsr(bool, uint32_t, uint32_t*, uint32_t*) override { return false; }
    std::string registerFailure() override { return factory_() ? "" : "no right here"; }
    std::optional<std::vector<uint8_t>> readSharedMemory(const std::string& name,
                                                         size_t size) override {
        return in_->readSharedMemory(name, size);
    }
    int opens = 0;

  private:
    std::unique_ptr<platform::Platform> in_;
    Factory factory_;
};

struct Answers {
    std::string vendor, name, platformId, multipliers, report;
    size_t pciDevices = 0;
    bool readFailed = false;
    float clock = 0;
};

Answers Describe(NativeWithDevice::Factory factory) {
    auto machine = std::make_unique<NativeWithDevice>(std::move(factory));
    NativeWithDevice* raw = machine.get();
    auto s = test::LoadedProbe(std::move(machine));
    EXPECT_GE(raw->opens, 1);
    Answers a;
    a.vendor = s->cpu.Vendor;
    a.name = s->cpu.Name;
    a.platformId = std::to_string(s->cpu.PlatformId);
    a.multipliers = std::to_string(s->speed.Multiplier) + " " +
                    std::to_string(s->speed.MinMultiplier) + " " +
                    std::to_string(s->speed.MaxMultiplier);
    a.pciDevices = s->pciDevices.size();
    a.readFailed = s->driver.lastReadFailed;
    a.clock = s->speed.CoreClock;
    // The text report: its register dumps read as failures, its PCI list empty.
    const fs::path before = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("torvek-bad-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    WriteTextReport(*s, 0);
    fs::current_path(before);
    std::ifstream in(dir / "Output.txt");
    a.report.assign(std::istreambuf_iterator<char>(in), {});
    fs::remove_all(dir);
    return a;
}

TEST(BadConditions, RegistersAndBusOutOfReachGiveTheFailureValues) {
    const fs::path root = fs::temp_directory_path() / ("torvek-tree-" + std::to_string(getpid()));
    fs::create_directories(root / "empty");
    // Unreadable: every file the device would read is a directory.
    for (int cpu = 0; cpu < 64; ++cpu) {
        fs::create_directories(root / "closed/dev/cpu" / std::to_string(cpu) / "msr");
    }
    for (const char* fn : {"0000:00:00.0", "0000:00:01.0", "0000:00:1f.3"}) {
        fs::create_directories(root / "closed/sys/bus/pci/devices" / fn / "config");
    }
    auto over = [&](const char* tree) {
        const std::string base = (root / tree).string();
        return [base]() -> std::unique_ptr<platform::Device> {
            return std::make_unique<platform::NativeDevice>(base + "/dev", base + "/sys",
                                                            [] { return 0; });
        };
    };

    const Answers noRight = Describe([] { return nullptr; });
    const Answers missing = Describe(over("empty"));
    const Answers unreadable = Describe(over("closed"));

    EXPECT_FALSE(noRight.vendor.empty());
    EXPECT_GT(noRight.clock, 0.0f);  // the clock needs no registers
    EXPECT_EQ(noRight.pciDevices, 0u);
    // The report says which registers and devices were not read, and why, instead of zeros.
    struct Told {
        const Answers& a;
        std::string why;     // given with the first register not read
        std::string pciWhy;  // empty: no PCI function was listed to read
    };
    const std::string closedMsr = (root / "closed/dev/cpu/0/msr").string();
    const Told told[] = {
        {noRight, "no right here", "no right here"},
        {missing, "no msr device (" + (root / "empty/dev/cpu/0/msr").string() + ")", ""},
        {unreadable, "msr device " + closedMsr + ": Is a directory",
         "PCI configuration read: Is a directory"},
    };
    for (const Told& t : told) {
        SCOPED_TRACE(t.why);
        std::istringstream lines(t.a.report);
        std::string line;
        int notRead = 0;
        while (std::getline(lines, line)) {
            const size_t at = line.find("\tnot read");
            // Every register line is one that could not be read.
            if (line.rfind("MSR ", 0) == 0) {
                EXPECT_NE(at, std::string::npos) << line;
            }
            if (at == std::string::npos) continue;
            EXPECT_EQ(line.substr(at + 1),
                      notRead++ == 0 ? "not read (" + t.why + ")\r" : "not read\r");
        }
        EXPECT_GT(notRead, 0);
        if (!t.pciWhy.empty()) {
            EXPECT_NE(t.a.report.find("\tPCI Device list - not read: " + t.pciWhy + "\r\n"),
                      std::string::npos)
                << t.a.report;
        } else {
            EXPECT_EQ(t.a.report.find("PCI Device list"), std::string::npos);
        }
    }
    for (const Answers* a : {&missing, &unreadable}) {
        SCOPED_TRACE(a == &missing ? "files missing" : "files unreadable");
        EXPECT_EQ(a->vendor, noRight.vendor);
        EXPECT_EQ(a->name, noRight.name);
        EXPECT_EQ(a->platformId, noRight.platformId);
        EXPECT_EQ(a->multipliers, noRight.multipliers);
        EXPECT_EQ(a->pciDevices, 0u);
        EXPECT_TRUE(a->readFailed);
        EXPECT_GT(a->clock, 0.0f);
        EXPECT_FALSE(a->report.empty());
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace torvek::probe
