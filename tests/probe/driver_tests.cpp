// The driver channel against a scripted device and service manager, and against the emulated
// machine's own service manager and device.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/emulated.h"
#include "platform/register_device.h"
#include "probe/core/driver.h"
#include "probe/core/state.h"

using namespace torvek;
using namespace torvek::probe;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes le(std::initializer_list<uint32_t> fields) {
    Bytes b;
    for (uint32_t v : fields)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

struct Request {
    uint32_t code;
    Bytes in;
    uint32_t outSize;
};

struct Reply {
    bool ok = true;
    Bytes out;  // bytes written; their count is the returned byte count
};

// Records every request and answers from a script (an empty script answers failure).
struct Script {
    std::vector<Request> requests;
    std::deque<Reply> replies;
};

class ScriptedDevice : public platform::Device {
  public:
    explicit ScriptedDevice(Script& script) : script_(script) {}
    bool control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
        const auto* p = static_cast<const uint8_t*>(in);
        script_.requests.push_back({code, Bytes(p, p + inSize), outSize});
        *returned = 0;
        if (script_.replies.empty()) return false;
        Reply r = script_.replies.front();
        script_.replies.pop_front();
        std::copy(r.out.begin(), r.out.end(), static_cast<uint8_t*>(out));
        *returned = static_cast<uint32_t>(r.out.size());
        return r.ok;
    }

  private:
    Script& script_;
};

// The service manager's calls, in order, as "verb name [path]".
struct ServiceLog {
    bool managerOpens = true;
    bool installed = false;
    bool running = false;
    bool stopFails = false;
    int managerOpened = 0;
    std::vector<std::string> calls;
};

class LoggedService : public platform::Service {
  public:
    LoggedService(ServiceLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    bool start() override {
        log_.calls.push_back("start " + name_);
        log_.running = true;
        return true;
    }
    bool stop() override {
        log_.calls.push_back("stop " + name_);
        if (log_.stopFails || !log_.running) return false;
        log_.running = false;
        return true;
    }
    bool remove() override {
        log_.calls.push_back("delete " + name_);
        log_.installed = false;
        return true;
    }

  private:
    ServiceLog& log_;
    std::string name_;
};

class LoggedManager : public platform::ServiceManager {
  public:
    explicit LoggedManager(ServiceLog& log) : log_(log) {}
    std::unique_ptr<platform::Service> open(const std::string& name) override {
        log_.calls.push_back("open " + name);
        if (!log_.installed) return nullptr;
        return std::make_unique<LoggedService>(log_, name);
    }
    std::unique_ptr<platform::Service> create(const std::string& name,
                                              const std::string& path) override {
        log_.calls.push_back("create " + name + " " + path);
        log_.installed = true;
        return std::make_unique<LoggedService>(log_, name);
    }

  private:
    ServiceLog& log_;
};

// An emulated Windows XP machine whose driver channel is scripted.
class ScriptedMachine : public platform::EmulatedMachine {
  public:
    explicit ScriptedMachine(platform::MachineProfile p) : EmulatedMachine(std::move(p)) {}
    std::unique_ptr<platform::ServiceManager> openServiceManager() override {
        ++log.managerOpened;
        if (!log.managerOpens) return nullptr;
        return std::make_unique<LoggedManager>(log);
    }
    std::unique_ptr<platform::Device> openDevice(const std::string& name) override {
        ++deviceOpens;
        deviceNames.push_back(name);
        if (!deviceAvailable || !log.running) return nullptr;
        return std::make_unique<ScriptedDevice>(script);
    }
    std::string executablePath() override { return exe; }
    int isWow64() override { return wow64; }

    ServiceLog log;
    Script script;
    bool deviceAvailable = true;
    int deviceOpens = 0;
    std::vector<std::string> deviceNames;
    std::string exe = "C:\\Program Files\\TORVEK\\TORVEK.exe";
    int wow64 = 0;
};

platform::MachineProfile xpProfile() {
    platform::MachineProfile p;
    p.name = "scripted";
    p.cpus.resize(1);
    return p;
}

struct Fixture {
    ScriptedMachine* machine;
    std::unique_ptr<ProbeState> state;
};

// A state whose driver is open on the scripted device.
Fixture openChannel() {
    auto m = std::make_unique<ScriptedMachine>(xpProfile());
    ScriptedMachine* raw = m.get();
    auto s = std::make_unique<ProbeState>(std::move(m));
    raw->log.installed = raw->log.running = true;
    EXPECT_TRUE(OpenDevice(*s));
    return {raw, std::move(s)};
}

}  // namespace

TEST(DriverRequests, ReadMsrSendsIndexAndSplitsReplyHighFirst) {
    auto [m, s] = openChannel();
    m->script.replies.push_back({true, le({0x11223344, 0x55667788})});
    uint32_t low = 0, high = 0;
    EXPECT_TRUE(ReadMsr(*s, 0xC0010015, &low, &high));
    ASSERT_EQ(m->script.requests.size(), 1u);
    EXPECT_EQ(m->script.requests[0].code, 0x9C402604u);
    EXPECT_EQ(m->script.requests[0].in, le({0xC0010015}));
    EXPECT_EQ(m->script.requests[0].outSize, 8u);
    EXPECT_EQ(high, 0x11223344u);
    EXPECT_EQ(low, 0x55667788u);
    EXPECT_FALSE(s->driver.lastReadFailed);
}

TEST(DriverRequests, EmptyOrFailedReadLeavesBothHalvesAndSetsFlag) {
    auto [m, s] = openChannel();
    m->script.replies.push_back({true, {}});   // success with 0 bytes
    m->script.replies.push_back({false, {}});  // failure
    for (int i = 0; i < 2; ++i) {
        uint32_t low = 0xAAAA, high = 0xBBBB;
        s->driver.lastReadFailed = false;
        ReadMsr(*s, 0x17, &low, &high);
        EXPECT_EQ(low, 0xAAAAu);
        EXPECT_EQ(high, 0xBBBBu);
        EXPECT_TRUE(s->driver.lastReadFailed);
    }
    // A port read that fails does the same.
    uint32_t value = 7;
    s->driver.lastReadFailed = false;
    EXPECT_FALSE(ReadPort32(*s, 0xCFC, &value));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(s->driver.lastReadFailed);
}

TEST(DriverRequests, WritesSendTheirFieldsAndLeaveTheFlag) {
    auto [m, s] = openChannel();
    m->script.replies.push_back({true, le({0})});
    m->script.replies.push_back({true, le({0})});
    m->script.replies.push_back({true, le({0xCAFE})});
    const uint32_t low = 0x00010203, high = 0x04050607;
    s->driver.lastReadFailed = true;
    EXPECT_TRUE(WriteMsr(*s, 0xC0010041, &low, &high));
    EXPECT_TRUE(WritePort32(*s, 0xCF8, 0x80000800));
    EXPECT_TRUE(s->driver.lastReadFailed);
    uint32_t value = 0;
    EXPECT_TRUE(ReadPort32(*s, 0xCF8, &value));
    EXPECT_EQ(value, 0xCAFEu);
    EXPECT_FALSE(s->driver.lastReadFailed);
    ASSERT_EQ(m->script.requests.size(), 3u);
    EXPECT_EQ(m->script.requests[0].code, 0x9C402608u);
    EXPECT_EQ(m->script.requests[0].in, le({0xC0010041, 0x00010203, 0x04050607}));
    EXPECT_EQ(m->script.requests[0].outSize, 4u);
    EXPECT_EQ(m->script.requests[1].code, 0x9C402614u);
    EXPECT_EQ(m->script.requests[1].in, le({0xCF8, 0x80000800}));
    EXPECT_EQ(m->script.requests[2].code, 0x9C402610u);
    EXPECT_EQ(m->script.requests[2].in, le({0xCF8}));
}

TEST(DriverRequests, PciConfigReadRestoresAddressPortAndShiftsByte) {
    auto [m, s] = openChannel();
    m->script.replies.push_back({true, le({0x12345678})});  // saved address port
    m->script.replies.push_back({true, le({0})});
    m->script.replies.push_back({true, le({0x00800000})});  // header type 0x80 at 0x0E
    m->script.replies.push_back({true, le({0})});
    // Bus 1, device 2, function 3, register 0x0E.
    EXPECT_EQ(ReadPciConfig(*s, 1, 2, 3, 0x0E), 0x80u);
    ASSERT_EQ(m->script.requests.size(), 4u);
    EXPECT_EQ(m->script.requests[0].code, 0x9C402610u);
    EXPECT_EQ(m->script.requests[0].in, le({0xCF8}));
    EXPECT_EQ(m->script.requests[1].code, 0x9C402614u);
    EXPECT_EQ(m->script.requests[1].in, le({0xCF8, 0x8001130C}));
    EXPECT_EQ(m->script.requests[2].in, le({0xCFC}));
    EXPECT_EQ(m->script.requests[3].code, 0x9C402614u);
    EXPECT_EQ(m->script.requests[3].in, le({0xCF8, 0x12345678}));
}

TEST(DriverRequests, PciConfigReadFailsWithFF) {
    auto [m, s] = openChannel();
    m->script.replies.push_back({true, le({0})});
    m->script.replies.push_back({true, le({0})});
    m->script.replies.push_back({false, {}});  // the data port fails
    EXPECT_EQ(ReadPciConfig(*s, 0, 0, 0, 0), 0xFFu);
    EXPECT_EQ(m->script.requests.size(), 3u);  // stops at the failure
}

TEST(DriverLifecycle, LoadInstallsFromHostFolderByWow64) {
    for (int wow64 : {0, 1}) {
        auto m = std::make_unique<ScriptedMachine>(xpProfile());
        ScriptedMachine* raw = m.get();
        raw->wow64 = wow64;
        ProbeState s(std::move(m));
        StartDriverAndBus(s);
        EXPECT_NE(s.driver.kept, nullptr);
        EXPECT_EQ(s.driver.current, s.driver.kept.get());
        const std::string file = wow64 ? "CpuInfo64.sys" : "CpuInfo.sys";
        const std::vector<std::string> expected = {
            "open CrystalCpuInfo",  // RemoveService: nothing left over
            "open CrystalCpuInfo",  // InstallService
            "create CrystalCpuInfo C:\\Program Files\\TORVEK\\" + file,
            "start CrystalCpuInfo",
        };
        EXPECT_EQ(raw->log.calls, expected);
        EXPECT_EQ(raw->deviceOpens, 2);
        EXPECT_EQ(raw->deviceNames.front(), "\\\\.\\CrystalCpuInfo");
    }
}

TEST(DriverLifecycle, LeftOverServiceIsRemovedAndInstalledAgain) {
    auto m = std::make_unique<ScriptedMachine>(xpProfile());
    ScriptedMachine* raw = m.get();
    raw->log.installed = raw->log.running = true;  // a crashed earlier run
    ProbeState s(std::move(m));
    StartDriverAndBus(s);
    const std::vector<std::string> expected = {
        "open CrystalCpuInfo",
        "stop CrystalCpuInfo",
        "delete CrystalCpuInfo",
        "open CrystalCpuInfo",
        "create CrystalCpuInfo C:\\Program Files\\TORVEK\\CpuInfo.sys",
        "start CrystalCpuInfo",
    };
    EXPECT_EQ(raw->log.calls, expected);
    EXPECT_NE(s.driver.kept, nullptr);
}

TEST(DriverLifecycle, StopFailureKeepsServiceAndReturnsZero) {
    auto m = std::make_unique<ScriptedMachine>(xpProfile());
    ScriptedMachine* raw = m.get();
    raw->log.installed = raw->log.running = raw->log.stopFails = true;
    ProbeState s(std::move(m));
    EXPECT_EQ(RemoveService(s, platform::kDriverService), 0);
    EXPECT_TRUE(raw->log.installed);
    const std::vector<std::string> expected = {"open CrystalCpuInfo", "stop CrystalCpuInfo"};
    EXPECT_EQ(raw->log.calls, expected);
}

TEST(DriverLifecycle, SixteenAttemptsThenNoDriver) {
    auto m = std::make_unique<ScriptedMachine>(xpProfile());
    ScriptedMachine* raw = m.get();
    raw->deviceAvailable = false;
    ProbeState s(std::move(m));
    EXPECT_FALSE(
        LoadDriver(s, platform::kDriverFile32, platform::kDriverFile64, platform::kDriverService));
    EXPECT_EQ(raw->deviceOpens, 32);
    int creates = 0;
    for (const auto& c : raw->log.calls) creates += c.rfind("create ", 0) == 0;
    EXPECT_EQ(creates, 16);
    EXPECT_EQ(s.driver.kept, nullptr);
    uint32_t low = 1, high = 2;
    EXPECT_FALSE(ReadMsr(s, 0x17, &low, &high));
    EXPECT_TRUE(s.driver.lastReadFailed);
    EXPECT_EQ(low, 1u);
    EXPECT_EQ(ReadPciConfig(s, 0, 0, 0, 0), 0xFFu);
}

TEST(DriverLifecycle, NoManagerRightsMeansNoDriverAndNoInstall) {
    auto m = std::make_unique<ScriptedMachine>(xpProfile());
    ScriptedMachine* raw = m.get();
    raw->log.managerOpens = false;
    ProbeState s(std::move(m));
    StartDriverAndBus(s);
    EXPECT_TRUE(raw->log.calls.empty());
    EXPECT_EQ(s.driver.kept, nullptr);
    EXPECT_TRUE(s.pciDevices.empty());
}

TEST(DriverLifecycle, UnloadTwiceSecondFindsNoService) {
    auto [m, s] = openChannel();
    UnloadDriver(*s);
    EXPECT_EQ(s->driver.kept, nullptr);
    EXPECT_EQ(s->driver.current, nullptr);
    EXPECT_FALSE(m->log.installed);
    m->log.calls.clear();
    UnloadDriver(*s);
    const std::vector<std::string> expected = {"open CrystalCpuInfo"};
    EXPECT_EQ(m->log.calls, expected);
    EXPECT_EQ(RemoveService(*s, platform::kDriverService), 0);
    // Every request fails from now on.
    uint32_t low = 5, high = 6;
    EXPECT_FALSE(ReadMsr(*s, 0x17, &low, &high));
    EXPECT_TRUE(s->driver.lastReadFailed);
    EXPECT_EQ(low, 5u);
}

// The emulated machine's own service manager and device.
TEST(EmulatedDriver, ServiceLifecycleAndRegisterAccess) {
    platform::MachineProfile p = xpProfile();
    p.cpus[0].msrs[0x17] = 0x0012000000000000ull;
    p.cpus[0].msrs[0xC0010041] = 0;
    auto m = std::make_unique<platform::EmulatedMachine>(p);
    platform::EmulatedMachine* raw = m.get();
    raw->serviceInstalled = raw->serviceRunning = true;  // left over
    ProbeState s(std::move(m));
    StartDriverAndBus(s);
    ASSERT_NE(s.driver.kept, nullptr);
    EXPECT_TRUE(raw->serviceInstalled);
    EXPECT_TRUE(raw->serviceRunning);

    uint32_t low = 0, high = 0;
    EXPECT_TRUE(ReadMsr(s, 0x17, &low, &high));
    EXPECT_EQ(high, 0x00120000u);
    EXPECT_EQ(low, 0u);
    EXPECT_FALSE(ReadMsr(s, 0x2A, &low, &high));  // not in the profile
    EXPECT_TRUE(s.driver.lastReadFailed);

    // Only the FID/VID control register and the address port take writes.
    const uint32_t wl = 0x00010C0A, wh = 0x1;
    EXPECT_TRUE(WriteMsr(s, 0xC0010041, &wl, &wh));
    EXPECT_FALSE(WriteMsr(s, 0x17, &wl, &wh));
    EXPECT_TRUE(ReadMsr(s, 0x17, &low, &high));
    EXPECT_EQ(high, 0x00120000u);
    EXPECT_FALSE(WritePort32(s, 0x80, 1));
    EXPECT_FALSE(WritePort32(s, 0xCFC, 1));
    uint32_t v = 0;
    EXPECT_FALSE(ReadPort32(s, 0x60, &v));

    UnloadDriver(s);
    EXPECT_FALSE(raw->serviceInstalled);
    EXPECT_FALSE(raw->serviceRunning);
    EXPECT_EQ(RemoveService(s, platform::kDriverService), 0);
}

TEST(EmulatedDriver, Windows98UsesCallGateAndNoDriver) {
    platform::MachineProfile p = xpProfile();
    p.version.platformId = 1;
    p.version.major = 4;
    p.version.minor = 10;
    p.cpus[0].msrs[0xC0000087] = 0x0000000100000002ull;
    auto m = std::make_unique<platform::EmulatedMachine>(p);
    platform::EmulatedMachine* raw = m.get();
    ProbeState s(std::move(m));
    StartDriverAndBus(s);
    EXPECT_EQ(s.driver.kept, nullptr);
    EXPECT_FALSE(raw->serviceInstalled);
    uint32_t low = 0, high = 0;
    EXPECT_TRUE(ReadMsr(s, 0xC0000087, &low, &high));
    EXPECT_EQ(low, 2u);
    EXPECT_EQ(high, 1u);
    EXPECT_FALSE(s.driver.lastReadFailed);
    EXPECT_FALSE(ReadMsr(s, 0x2A, &low, &high));
    EXPECT_TRUE(s.driver.lastReadFailed);
    EXPECT_EQ(low, 2u);
}
