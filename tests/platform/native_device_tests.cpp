// The native register device over fixture trees in place of /dev and /sys, and the native PCI
// scan of this machine next to what the kernel lists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>

#include "platform/devices.h"
#include "platform/emulated.h"
#include "platform/native_devices.h"
#include "platform/register_device.h"
#include "probe/core/driver.h"
#include "probe/core/pci.h"
#include "probe/core/state.h"

namespace fs = std::filesystem;
using namespace torvek;
using platform::NativeDevice;

namespace {

// A temporary directory tree removed with the test.
class Tree {
  public:
    Tree() {
        std::string tmpl = (fs::temp_directory_path() / "torvek-devices-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root_ = tmpl;
        fs::create_directories(root_ / "dev");
        fs::create_directories(root_ / "sys/bus/pci/devices");
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string dev() const { return (root_ / "dev").string(); }
    std::string sys() const { return (root_ / "sys").string(); }

    // Writes bytes at an offset of a file (a sparse file for high MSR indices).
    void write(const fs::path& rel, uint64_t offset, const void* data, size_t size) const {
        const fs::path path = root_ / rel;
        fs::create_directories(path.parent_path());
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_LARGEFILE, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite64(fd, data, size, static_cast<off64_t>(offset)),
                  static_cast<ssize_t>(size));
        ::close(fd);
    }
    void msr(int cpu, uint32_t index, uint64_t value) const {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
        write("dev/cpu/" + std::to_string(cpu) + "/msr", index, b, 8);
    }
    uint64_t readMsrFile(int cpu, uint32_t index) const {
        std::ifstream f(root_ / ("dev/cpu/" + std::to_string(cpu) + "/msr"), std::ios::binary);
        f.seekg(index);
        uint8_t b[8] = {};
        f.read(reinterpret_cast<char*>(b), 8);
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
        return v;
    }
    void config(const std::string& bdf, const std::array<uint8_t, 256>& bytes,
                size_t size = 256) const {
        write("sys/bus/pci/devices/0000:" + bdf + "/config", 0, bytes.data(), size);
    }

  private:
    fs::path root_;
};

struct Io {
    bool ok;
    uint32_t returned;
    std::array<uint8_t, 8> out;
};

Io send(platform::Device& d, uint32_t code, std::initializer_list<uint32_t> fields) {
    std::array<uint8_t, 12> in{};
    size_t n = 0;
    for (uint32_t v : fields) {
        std::memcpy(in.data() + n, &v, 4);  // x86: little-endian
        n += 4;
    }
    Io io{false, 0, {}};
    io.ok = d.control(code, in.data(), static_cast<uint32_t>(n), io.out.data(), 8, &io.returned);
    return io;
}

uint32_t word(const Io& io, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, io.out.data() + at, 4);
    return v;
}

std::array<uint8_t, 256> configBytes(uint16_t vendor, uint16_t device) {
    std::array<uint8_t, 256> c{};
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i);
    std::memcpy(c.data(), &vendor, 2);
    std::memcpy(c.data() + 2, &device, 2);
    c[0x0E] = 0;
    return c;
}

}  // namespace

TEST(NativeDevice, MsrReadsFromTheCurrentProcessorsFile) {
    Tree t;
    t.msr(0, 0xC0010015, 0x1122334455667788ull);
    t.msr(1, 0xC0010015, 0x0000000100000002ull);
    int cpu = 0;
    NativeDevice d(t.dev(), t.sys(), [&] { return cpu; });

    Io io = send(d, platform::kReadMsr.code, {0xC0010015});
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(io.returned, 8u);
    EXPECT_EQ(word(io, 0), 0x11223344u);  // high half first
    EXPECT_EQ(word(io, 4), 0x55667788u);

    cpu = 1;
    io = send(d, platform::kReadMsr.code, {0xC0010015});
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(word(io, 0), 1u);
    EXPECT_EQ(word(io, 4), 2u);

    // Beyond the end of the file (a register the processor lacks) and a processor without a file.
    io = send(d, platform::kReadMsr.code, {0xC0020000});
    EXPECT_FALSE(io.ok);
    EXPECT_EQ(io.returned, 0u);
    cpu = 2;
    io = send(d, platform::kReadMsr.code, {0xC0010015});
    EXPECT_FALSE(io.ok);
    EXPECT_EQ(io.returned, 0u);
}

TEST(NativeDevice, OnlyTheFidVidRegisterTakesWrites) {
    Tree t;
    t.msr(0, 0x17, 0x0012000000000000ull);
    t.msr(0, 0xC0010041, 0);
    NativeDevice d(t.dev(), t.sys(), [] { return 0; });
    EXPECT_TRUE(send(d, platform::kWriteMsr.code, {0xC0010041, 0x00010C0A, 0x1}).ok);
    EXPECT_EQ(t.readMsrFile(0, 0xC0010041), 0x0000000100010C0Aull);
    EXPECT_FALSE(send(d, platform::kWriteMsr.code, {0x17, 0, 0}).ok);
    EXPECT_FALSE(send(d, platform::kWriteMsr.code, {0x10, 0, 0}).ok);
    EXPECT_EQ(t.readMsrFile(0, 0x17), 0x0012000000000000ull);
    // A request too short for its fields fails.
    EXPECT_FALSE(send(d, platform::kWriteMsr.code, {0xC0010041, 0}).ok);
    EXPECT_FALSE(send(d, platform::kReadMsr.code, {}).ok);
    EXPECT_FALSE(send(d, 0x9C402600, {0}).ok);
}

TEST(NativeDevice, PortsEmulateConfigurationMechanismOne) {
    Tree t;
    t.config("00:1f.3", configBytes(0x8086, 0x24C5));
    t.config("02:00.0", configBytes(0x10DE, 0x0322), 64);  // what an unprivileged reader sees
    NativeDevice d(t.dev(), t.sys(), [] { return 0; });

    // The address port keeps what was written to it.
    EXPECT_EQ(word(send(d, platform::kReadPort.code, {0xCF8}), 0), 0u);
    ASSERT_TRUE(send(d, platform::kWritePort.code, {0xCF8, 0x8000FB08}).ok);  // 00:1f.3, 0x08
    Io io = send(d, platform::kReadPort.code, {0xCF8});
    EXPECT_EQ(word(io, 0), 0x8000FB08u);
    io = send(d, platform::kReadPort.code, {0xCFC});
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(io.returned, 4u);
    EXPECT_EQ(word(io, 0), 0x0B0A0908u);

    // Register 0: the identification.
    send(d, platform::kWritePort.code, {0xCF8, 0x8000FB00});
    EXPECT_EQ(word(send(d, platform::kReadPort.code, {0xCFC}), 0), 0x24C58086u);
    // No function there, or the enable bit clear: all ones.
    send(d, platform::kWritePort.code, {0xCF8, 0x80010000});
    io = send(d, platform::kReadPort.code, {0xCFC});
    EXPECT_TRUE(io.ok);
    EXPECT_EQ(word(io, 0), 0xFFFFFFFFu);
    send(d, platform::kWritePort.code, {0xCF8, 0x0000FB00});
    EXPECT_EQ(word(send(d, platform::kReadPort.code, {0xCFC}), 0), 0xFFFFFFFFu);
    // Beyond a short config file the read fails.
    send(d, platform::kWritePort.code, {0xCF8, 0x80020040});
    EXPECT_FALSE(send(d, platform::kReadPort.code, {0xCFC}).ok);

    // Any other port fails both ways; the data port takes no writes.
    EXPECT_FALSE(send(d, platform::kReadPort.code, {0x80}).ok);
    EXPECT_FALSE(send(d, platform::kReadPort.code, {0xCFD}).ok);
    EXPECT_FALSE(send(d, platform::kWritePort.code, {0x80, 1}).ok);
    EXPECT_FALSE(send(d, platform::kWritePort.code, {0xCFC, 1}).ok);
}

TEST(NativeDevice, FixtureTreeNeverLoadsTheModule) {
    Tree t;
    NativeDevice d(t.dev(), t.sys(), [] { return 0; });
    d.loadMsrModule();
    EXPECT_FALSE(d.loadedMsrModule());
}

namespace {

// An emulated machine whose register device is the native one over a fixture tree.
class FixtureMachine : public platform::EmulatedMachine {
  public:
    FixtureMachine(const Tree& t) : EmulatedMachine(profile()), tree_(t) {}
    std::unique_ptr<platform::Device> openDevice(const std::string&) override {
        return std::make_unique<NativeDevice>(tree_.dev(), tree_.sys(), [] { return 0; });
    }

  private:
    static platform::MachineProfile profile() {
        platform::MachineProfile p;
        p.cpus.resize(1);
        return p;
    }
    const Tree& tree_;
};

}  // namespace

TEST(NativeDevice, ScanOverFixtureTree) {
    Tree t;
    auto multi = configBytes(0x8086, 0x24D0);
    multi[0x0E] = 0x80;
    t.config("00:1f.0", multi);
    t.config("00:1f.3", configBytes(0x8086, 0x24D3));
    t.config("01:00.0", configBytes(0x1002, 0x4E48));
    t.config("09:00.0", configBytes(0x14E4, 0x1677));  // beyond bus 7
    probe::ProbeState s(std::make_unique<FixtureMachine>(t));
    probe::StartDriverAndBus(s);
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> found;
    for (const auto& r : s.pciDevices) found.emplace_back(r.Bus, r.Device, r.Function, r.DeviceId);
    const decltype(found) expected = {
        {0, 0x1F, 0, 0x24D0}, {0, 0x1F, 3, 0x24D3}, {1, 0, 0, 0x4E48}};
    EXPECT_EQ(found, expected);
}

namespace {

using Ids = std::set<std::tuple<unsigned, unsigned, unsigned, unsigned, unsigned>>;

unsigned hexFile(const fs::path& p) {
    std::ifstream f(p);
    unsigned v = 0;
    f >> std::hex >> v;
    return v;
}

}  // namespace

// On this machine, run as root, the scan finds what the kernel lists on domain 0, buses 0-7.
TEST(NativePci, ScanMatchesKernelList) {
    const fs::path devices = "/sys/bus/pci/devices";
    std::error_code ec;
    if (!platform::mayAccessRegisters() || !fs::is_directory(devices, ec)) {
        GTEST_SKIP() << "sysfs PCI configuration is not readable here (needs root and " << devices
                     << ")";
    }
    Ids kernel;
    for (const auto& e : fs::directory_iterator(devices, ec)) {
        unsigned dom = 0, bus = 0, dev = 0, fn = 0;
        if (std::sscanf(e.path().filename().c_str(), "%x:%x:%x.%x", &dom, &bus, &dev, &fn) != 4)
            continue;
        if (dom != 0 || bus > 7) continue;
        kernel.emplace(bus, dev, fn, hexFile(e.path() / "vendor"), hexFile(e.path() / "device"));
    }
    probe::ProbeState s(platform::createNativePlatform());
    probe::StartDriverAndBus(s);
    Ids scanned;
    for (const auto& r : s.pciDevices)
        scanned.emplace(r.Bus, r.Device, r.Function, r.VendorId, r.DeviceId);
    EXPECT_EQ(scanned, kernel);

    // The same list through lspci, when it is installed.
    FILE* p = ::popen("lspci -n 2>/dev/null", "r");
    if (p == nullptr) return;
    Ids lspci;
    char line[256];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        unsigned bus = 0, dev = 0, fn = 0, vendor = 0, device = 0, cls = 0;
        if (std::sscanf(line, "%x:%x.%x %x: %x:%x", &bus, &dev, &fn, &cls, &vendor, &device) == 6 &&
            bus <= 7)
            lspci.emplace(bus, dev, fn, vendor, device);
    }
    if (::pclose(p) == 0 && !lspci.empty()) {
        EXPECT_EQ(scanned, lspci);
    }
}
