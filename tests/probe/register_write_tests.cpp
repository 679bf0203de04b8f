// The only registers the library may ever write are the AMD FID/VID control register (MSR
// C0010041) and the PCI address port (CF8). Every export's work is driven here over emulated
// machines behind a recording machine that notes each write request before passing it on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/le_bytes.h"
#include "platform/register_device.h"
#include "probe/core/cache.h"
#include "probe/core/clock.h"
#include "probe/core/cpuid.h"
#include "probe/core/driver.h"
#include "probe/core/fidvid.h"
#include "probe/core/system.h"
#include "probe/identify/amd_names.h"
#include "probe/identify/package.h"
#include "probe/identify/passes.h"
#include "probe/identify/report.h"
#include "probe_test_util.h"

namespace torvek::probe {
namespace {

namespace fs = std::filesystem;

struct Write {
    enum Kind { Msr, Port, Other } kind;
    uint32_t target;  // register index or port number (the request code for Other)
    bool operator<(const Write& o) const {
        return kind != o.kind ? kind < o.kind : target < o.target;
    }
};

using WriteLog = std::vector<Write>;

// Passes every request on, noting the writes (and any request that is neither read nor write).
class RecordingDevice : public platform::Device {
  public:
    RecordingDevice(std::unique_ptr<platform::Device> inner, WriteLog& log)
        : inner_(std::move(inner)), log_(log) {}
    bool control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
        const uint32_t first = in != nullptr && inSize >= 4 ? platform::Get32(in, 0) : 0;
        if (code == platform::kWriteMsr.code) {
            log_.push_back({Write::Msr, first});
        } else if (code == platform::kWritePort.code) {
            log_.push_back({Write::Port, first});
        } else if (code != platform::kReadMsr.code && code != platform::kReadPort.code) {
            log_.push_back({Write::Other, code});
        }
        return inner_->control(code, in, inSize, out, outSize, returned);
    }

  private:
    std::unique_ptr<platform::Device> inner_;
    WriteLog& log_;
};

// The emulated machine with its device and call gate behind the recorder.
class RecordingMachine : public platform::Platform {
  public:
    RecordingMachine(std::unique_ptr<platform::Platform> inner, WriteLog& log)
        : in_(std::move(inner)), log_(log) {}
    bool isEmulated() const override { return in_->isEmulated(); }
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
        return in_->openServiceManager();
    }
    std::unique_ptr<platform::Device> openDevice(const std::string& name) override {
        auto device = in_->openDevice(name);
        if (!device) return nullptr;
        return std::make_unique<RecordingDevice>(std::move(device), log_);
    }
    bool callGateMsr(bool write, uint32_t index, uint32_t* low, uint32_t* high) override {
        if (write) log_.push_back({Write::Msr, index});
        return in_->callGateMsr(write, index, low, high);
    }
    std::optional<std::vector<uint8_t>> readSharedMemory(const std::string& name,
                                                         size_t size) override {
        return in_->readSharedMemory(name, size);
    }

  private:
    std::unique_ptr<platform::Platform> in_;
    WriteLog& log_;
};

// Every export's work, as the exports do it, with codes and indexes from the whole range.
void DriveEveryExport(ProbeState& s) {
    CpuidSupported(s);  // RetCPUIDSup
    RemeasureSpeed(s);  // RetSpeed with a re-measure
    BuildL2Ratio(s);    // RetL2CacheStat
    L3CacheText(s);     // RetL3CacheStat
    RefreshFidVid(s);   // RetFIDVID
    const int32_t codes[] = {
        std::numeric_limits<int32_t>::min(), -1, 0, 1, 5, 31, 32, 41, 42, 63, 64, 255, 256, 0x10000,
        std::numeric_limits<int32_t>::max()};
    for (int32_t code : codes) {
        ChangeFid(s, code);  // SetFID
        ChangeVid(s, code);  // SetVID
    }
    const int count = ProcessorCount(s);  // RetCPUCount
    for (int32_t n : {-1, 0, count - 1, count, 64, std::numeric_limits<int32_t>::max()}) {
        SelectProcessor(s, n);  // SetCPU
    }
    IsWow64(s);  // RetWinType
    // SaveTXT in a directory of its own.
    const fs::path before = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("torvek-writes-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    for (int32_t argument : {0, 1, -1}) WriteTextReport(s, argument);
    fs::current_path(before);
    fs::remove_all(dir);
    UnloadDriver(s);  // DrvUnload
    ChangeFid(s, 2);  // after the unload every request fails
    ChangeVid(s, 2);
}

struct Case {
    const char* what;
    std::string profileText;
    // SetFID and SetVID write the control register on any AMD processor of family 6 or 15 (the
    // viewer offers them only with FID control); never on Intel or older AMD processors.
    bool expectFidVidWrite;
};

std::string ShippedText(const char* file) {
    const auto text = platform::loadProfile(std::string(TORVEK_MACHINES) + "/" + file);
    EXPECT_FALSE(text.error.has_value()) << file;
    std::ifstream in(std::string(TORVEK_MACHINES) + "/" + file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RegisterWrites, OnlyTheFidVidControlRegisterAndThePciAddressPort) {
    // The K7 profile on the 95/98/Me family: the same registers through the call gate.
    std::string k7On9x = ShippedText("athlonxp-mobile-palomino-fidvid.profile");
    k7On9x = "os-platform 1\nos-version 4.10.2222\n" + k7On9x;
    const std::vector<Case> cases = {
        {"K8 with FID/VID control", ShippedText("athlon64-clawhammer-fidvid.profile"), true},
        {"K7 with FID/VID control", ShippedText("athlonxp-mobile-palomino-fidvid.profile"), true},
        {"K7 with FID/VID control on Windows 98", k7On9x, true},
        {"Athlon 64 without control", ShippedText("athlon64-venice.profile"), true},
        {"two Opterons", ShippedText("opteron-sledgehammer-dual.profile"), true},
        {"Pentium 4", ShippedText("pentium4-northwood.profile"), false},
        {"Pentium M", ShippedText("pentium-m-dothan.profile"), false},
        {"two Pentium III", ShippedText("pentium3-coppermine-dual-xp.profile"), false},
        {"K6-2 on Windows 98", ShippedText("k6-2-win98.profile"), false},
    };
    const std::set<Write> allowed = {{Write::Msr, 0xC0010041}, {Write::Port, 0xCF8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteLog log;
        auto machine =
            std::make_unique<RecordingMachine>(test::EmulatedFromText(c.profileText), log);
        auto s = test::LoadedProbe(std::move(machine));
        DriveEveryExport(*s);
        std::set<Write> seen(log.begin(), log.end());
        for (const Write& w : seen) {
            EXPECT_TRUE(allowed.count(w) == 1) << (w.kind == Write::Msr    ? "MSR "
                                                   : w.kind == Write::Port ? "port "
                                                                           : "request ")
                                               << std::hex << w.target;
        }
        EXPECT_EQ(seen.count({Write::Msr, 0xC0010041}) == 1, c.expectFidVidWrite);
    }
}

}  // namespace
}  // namespace torvek::probe
