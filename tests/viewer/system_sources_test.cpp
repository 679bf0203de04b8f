#include "viewer/windows/system_sources.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace torvek::viewer {
namespace {

using platform::VersionInfo;

VersionInfo Nt(uint32_t major, uint32_t minor, uint32_t build, uint16_t spMajor, uint8_t product,
               uint16_t suite) {
    VersionInfo v;
    v.platformId = 2;
    v.major = major;
    v.minor = minor;
    v.build = build;
    v.csdVersion = spMajor ? "Service Pack " + std::to_string(spMajor) : "";
    v.servicePackMajor = spMajor;
    v.servicePackMinor = 0;
    v.productType = product;
    v.suiteMask = suite;
    return v;
}

VersionInfo Nine(uint32_t minor, uint32_t build, const char* csd) {
    VersionInfo v;
    v.platformId = 1;
    v.major = 4;
    v.minor = minor;
    v.build = build;
    v.csdVersion = csd;
    v.servicePackMajor = 0;
    v.servicePackMinor = 0;
    v.productType = 0;
    v.suiteMask = 0;
    return v;
}

TEST(GetOSVersion, NamesWindowsVersionsLikeTheSystemDoes) {
    struct Case {
        VersionInfo version;
        bool is64;
        OsVersionRecord expected;
    };
    const Case cases[] = {
        {Nt(5, 1, 2600, 2, 1, 0x100),
         false,
         {"Windows XP Professional, Service Pack 2", "NT 5.1", "2600", "2.0"}},
        {Nt(5, 1, 2600, 1, 1, 0x200),
         false,
         {"Windows XP Home Edition, Service Pack 1", "NT 5.1", "2600", "1.0"}},
        {Nt(5, 2, 3790, 1, 1, 0),
         true,
         {"Windows XP Professional x64 Edition, Service Pack 1", "NT 5.2", "3790", "1.0"}},
        {Nt(5, 2, 3790, 1, 3, 0),
         true,
         {"Windows 2003 Server x64 Edition, Service Pack 1", "NT 5.2", "3790", "1.0"}},
        {Nt(5, 2, 3790, 0, 3, 0x12),
         false,
         {"Windows 2003 Enterprise, Terminal Server", "NT 5.2", "3790", "None"}},
        {Nt(5, 0, 2195, 4, 2, 0),
         false,
         {"Windows 2000 Domain Controller, Service Pack 4", "NT 5.0", "2195", "4.0"}},
        {Nt(4, 0, 1381, 6, 1, 0),
         false,
         {"Windows NT 4.0 Professional, Service Pack 6", "NT 4.0", "1381", "6.0"}},
        {Nt(6, 0, 5048, 0, 1, 0),
         false,
         {"Windows XP (Longhorn) Professional", "NT 6.0", "5048", "None"}},
        {Nine(10, 0x040A08AE, " A "),
         false,
         {"Windows 98 Second Edition", "9x 4.10", "2222", "None"}},
        {Nine(0, 0x040003B6, ""), false, {"Windows 95 ", "9x 4.0", "950", "None"}},
        {Nine(0, 0x04000457, " C"), false, {"Windows 95 OSR2", "9x 4.0", "1111", "None"}},
        {Nine(90, 0x045A0BB8, " "),
         false,
         {"Windows Millenium Edition ", "9x 4.90", "3000", "None"}},
    };
    for (const Case& c : cases) {
        OsNamingState state;  // a fresh run of the viewer for each system
        const auto record = NameOsVersion(c.version, c.is64, state);
        ASSERT_TRUE(record.has_value()) << c.expected.Name;
        EXPECT_EQ(*record, c.expected);
    }
}

TEST(GetOSVersion, Windows98WithoutTheLetterKeepsTheTrailingBlank) {
    OsNamingState state;
    EXPECT_EQ(NameOsVersion(Nine(10, 0x040A07CE, ""), false, state)->Name, "Windows 98 ");
}

TEST(GetOSVersion, NamingTextsLiveOnBetweenCalls) {
    OsNamingState state;
    // A later failed query reuses the last answer.
    ASSERT_TRUE(NameOsVersion(Nt(5, 1, 2600, 2, 1, 0), false, state));
    EXPECT_EQ(NameOsVersion(std::nullopt, false, state)->Name,
              "Windows XP Professional, Service Pack 2");
    // A product type outside 1 to 3 keeps the edition; another 5.x keeps the name.
    EXPECT_EQ(NameOsVersion(Nt(5, 7, 1, 0, 9, 0), false, state)->Name, "Windows XP Professional");
}

TEST(GetOSVersion, ShortBuildNumbersAbandonTheNaming) {
    OsNamingState state;
    EXPECT_FALSE(NameOsVersion(Nine(10, 0xFFF, " A "), false, state).has_value());
    // No answer at all: the zero record names a 9x system with build 0, which fails likewise.
    OsNamingState fresh;
    EXPECT_FALSE(NameOsVersion(std::nullopt, false, fresh).has_value());
}

TEST(HexToLong, FourDigitsExactly) {
    EXPECT_EQ(HexToLong("08AE"), 2222);
    EXPECT_EQ(HexToLong("FFFF"), 65535);
    EXPECT_EQ(HexToLong("0000"), 0);
    EXPECT_EQ(HexToLong("A0B1"), 41137);
    EXPECT_FALSE(HexToLong("8AE"));
    EXPECT_FALSE(HexToLong("108AE"));
    EXPECT_FALSE(HexToLong("08ae"));
}

TEST(LinuxOsVersion, FillsTheFourFieldsFromOsReleaseAndKernel) {
    const char* osRelease =
        "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n";
    const OsVersionRecord expected{"Debian GNU/Linux 12 (bookworm)", "Linux 6.1", "6.1.0-18-amd64",
                                   "None"};
    EXPECT_EQ(LinuxOsVersion(osRelease, "6.1.0-18-amd64"), expected);
    EXPECT_EQ(LinuxOsVersion("PRETTY_NAME=Alpine\n", "5.15.0").Name, "Alpine");
    EXPECT_EQ(LinuxOsVersion("", "6.8.12-rc1").Version, "Linux 6.8");
    EXPECT_EQ(LinuxOsVersion("", "6.8.12").Name, "Linux");
}

TEST(GetMemoryStatus, PercentagesOfTheUsedShare) {
    EXPECT_EQ(UsedPercent(1000, 625), "37.5%");
    EXPECT_EQ(UsedPercent(1000, 620), "38%");
    EXPECT_EQ(UsedPercent(1000, 0), "100%");
    EXPECT_EQ(UsedPercent(1000, 1000), "%");  // nothing used prints nothing before the sign
    EXPECT_EQ(UsedPercent(1000, 995), ".5%");
    EXPECT_EQ(UsedPercent(0, 5), "%");  // no total: no made-up share
}

TEST(GetMemoryStatus, CountsAbove4GiBDoNotWrap) {
    platform::MemoryStatus m;
    m.totalPhys = uint64_t{16} << 30;
    m.availPhys = uint64_t{12} << 30;
    m.totalPageFile = uint64_t{2} << 30;
    m.availPageFile = uint64_t{2} << 30;
    m.totalVirtual = uint64_t{128} << 40;
    m.availVirtual = (uint64_t{128} << 40) - (uint64_t{3} << 29);
    const MemoryStatusRecord r = MemoryStatusTexts(m);
    EXPECT_EQ(r.TotalPhys, "16384 MBytes");
    EXPECT_EQ(r.AvailPhys, "12288 MBytes");
    EXPECT_EQ(r.UsedPhys, "4096 MBytes");
    EXPECT_EQ(r.PhysUsedPercent, "25%");
    EXPECT_EQ(r.TotalPageFile, "2048 MBytes");
    EXPECT_EQ(r.UsedPageFile, "0 Bytes");
    EXPECT_EQ(r.PageFileUsedPercent, "%");
    EXPECT_EQ(r.TotalVirtual, "134217728 MBytes");
    EXPECT_EQ(r.AvailVirtual, "134216192 MBytes");
    EXPECT_EQ(r.UsedVirtual, "1536 MBytes");
}

}  // namespace
}  // namespace torvek::viewer

namespace torvek::viewer {
namespace {

// Publishes a monitor table under the monitor's shared-memory name for the test's length.
class PublishedTable {
  public:
    explicit PublishedTable(const std::vector<uint8_t>& bytes) {
        const int fd = shm_open(kMbm5SharedMemory, O_CREAT | O_RDWR | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        if (fd < 0) return;
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
    ~PublishedTable() { shm_unlink(kMbm5SharedMemory); }
};

void PutSensor(std::vector<uint8_t>& bytes, int index, uint8_t kind, const char* name,
               double current, double low, double high) {
    uint8_t* entry = bytes.data() + 88 + index * 80;
    entry[0] = kind;
    std::memcpy(entry + 1, name, std::min<size_t>(12, std::strlen(name)));
    std::memcpy(entry + 16, &current, 8);
    std::memcpy(entry + 24, &low, 8);
    std::memcpy(entry + 32, &high, 8);
}

TEST(ReadMBM5, CopiesTheMonitorsTableWhileItRuns) {
    auto machine = platform::createNativePlatform();
    SystemSources sources;
    Bool16 loaded = kFalse;
    shm_unlink(kMbm5SharedMemory);
    EXPECT_EQ(sources.ReadMBM5(*machine, loaded).bytes, Mbm5Snapshot{}.bytes);
    EXPECT_EQ(loaded, kFalse);

    std::vector<uint8_t> bytes(Mbm5Snapshot::kSize + 100, 0);
    bytes[8 + 4] = 2;     // two temperatures
    bytes[16 + 4] = 1;    // one voltage
    bytes[16 + 6] = 0x7;  // above the low 16 bits of Count: not read
    PutSensor(bytes, 0, 1, "CPU", 45.5, 30.0, 61.25);
    PutSensor(bytes, 1, 1, "Mainboard", 33.0, 31.0, 35.0);
    PutSensor(bytes, 2, 2, "Vcore", 1.475, 1.45, 1.5);
    bytes[Mbm5Snapshot::kCopied] = 0xAA;  // beyond the copied part
    {
        PublishedTable table(bytes);
        const Mbm5Snapshot snapshot = sources.ReadMBM5(*machine, loaded);
        EXPECT_EQ(loaded, kTrue);
        EXPECT_EQ(snapshot.indexCount(0), 2);
        EXPECT_EQ(snapshot.indexCount(1), 1);
        const Mbm5Sensor cpu = snapshot.sensor(0);
        EXPECT_EQ(cpu.Kind, 1);
        EXPECT_EQ(cpu.Name, std::string("CPU\0\0\0\0\0\0\0\0\0", 12));
        EXPECT_EQ(cpu.Current, 45.5);
        EXPECT_EQ(cpu.Low, 30.0);
        EXPECT_EQ(cpu.High, 61.25);
        EXPECT_EQ(snapshot.sensor(2).Kind, 2);
        EXPECT_EQ(snapshot.sensor(2).Current, 1.475);
        EXPECT_EQ(snapshot.bytes[Mbm5Snapshot::kCopied], 0);
    }
    // The monitor has stopped: zeros, and the flag stays.
    const Mbm5Snapshot gone = sources.ReadMBM5(*machine, loaded);
    EXPECT_EQ(gone.indexCount(0), 0);
    EXPECT_EQ(loaded, kTrue);

    // A table shorter than the layout gives what is there and zeros after it.
    std::vector<uint8_t> shortTable(20, 0);
    shortTable[12] = 5;
    PublishedTable table(shortTable);
    Bool16 again = kFalse;
    const Mbm5Snapshot part = sources.ReadMBM5(*machine, again);
    EXPECT_EQ(again, kTrue);
    EXPECT_EQ(part.indexCount(0), 5);
    EXPECT_EQ(part.sensor(0).Kind, 0);
}

}  // namespace
}  // namespace torvek::viewer
