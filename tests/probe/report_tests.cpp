#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/emulated.h"
#include "probe/identify/report.h"
#include "probe_test_util.h"

namespace torvek::probe {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRule = "-----------------------------------------------------------------";

// Runs the report in a fresh directory and returns what it wrote to Output.txt.
std::string RunReport(ProbeState& s) {
    const fs::path before = fs::current_path();
    // A folder of this run's own: several builds may run the same test at the same moment.
    std::string pattern = (fs::temp_directory_path() / "torvek-report-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    const fs::path dir = pattern;
    fs::current_path(dir);
    WriteTextReport(s, 0);
    fs::current_path(before);
    std::ifstream in(dir / "Output.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    fs::remove_all(dir);
    return text.str();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool OnlyCrLf(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    return true;
}

// A processor of a vendor the naming rules do not know: the report needs no naming for it.
std::string OtherVendorCpu(const char* leaf0Eax, const char* edx) {
    return std::string("leaf 00000000 sub 00000000 : ") + leaf0Eax +
           " 756e6547 3638784d 54656e69\n"
           "leaf 00000001 sub 00000000 : 00000543 01000000 00000000 " +
           edx + "\n";
}

// --- pieces -------------------------------------------------------------------------------------

TEST(ReportPieces, InstructionSetLine) {
    struct Case {
        uint32_t edx, ecx, extEdx;
        const char* line;
    };
    const Case cases[] = {
        {0, 0, 0xFFFFFFFF, "CPU Instruction set:\tN/A\n"},  // no MMX: one tab, nothing else
        {1u << 23, 0, 1u << 31, "CPU Instruction set:\t\tMMX, 3DNow!\n"},
        {1u << 23, 0, 0, "CPU Instruction set:\t\tMMX\n"},
        {0x0383F9FF, 0, 0xC1C3F9FF,  // Athlon XP
         "CPU Instruction set:\t\tMMX, Extended MMX, 3DNow!, Extended 3DNow!, SSE\n"},
        {0x078BFBFF, 1, 0xE3D3FBFF,  // Athlon 64 Venice
         "CPU Instruction set:\t\tMMX, Extended MMX, 3DNow!, Extended 3DNow!, SSE, SSE2, SSE3, "
         "x86-64\n"},
        {0x0387FBFF, 0, 0, "CPU Instruction set:\t\tMMX, SSE\n"},  // Pentium III
        {1u << 23, 0, 1u << 30, "CPU Instruction set:\t\tMMX, Extended 3DNow!\n"},
    };
    for (const Case& c : cases) {
        std::string text;
        AppendInstructionSets(text, c.edx, c.ecx, c.extEdx);
        EXPECT_EQ(text, c.line);
    }
}

TEST(ReportPieces, MultiplierLines) {
    SpeedRecord speed{};
    speed.CoreClock = 1400;
    speed.BusClock = 133.33f;
    speed.BusText = "266.67 (DDR)";
    std::string text;
    AppendMultiplierLines(text, speed, false);
    EXPECT_EQ(text, "");  // multiplier 0: no multiplier, FSB, bus, source or HTT lines
    AppendMultiplierLines(text, speed, true);
    EXPECT_EQ(text, "");

    speed.Multiplier = 10.5f;
    AppendMultiplierLines(text, speed, false);
    EXPECT_EQ(text,
              "CPU Multiplier:\t\t\tx10.5\n"
              "CPU FSB Speed:\t\t\t133.33 MHz\n"
              "Bus Speed:\t\t\t266.67 (DDR)\n\n");

    // K8 with a range: the minimum without decimals, the maximum with one.
    SpeedRecord k8{};
    k8.Multiplier = 9;
    k8.MinMultiplier = 4;
    k8.MaxMultiplier = 9;
    k8.BusClock = 200;
    k8.BusText = "1000.00 (HTT)";
    text.clear();
    AppendMultiplierLines(text, k8, true);
    EXPECT_EQ(text,
              "CPU Multiplier:\t\t\tx9.0 (4 - 9.0)\n"
              "Source Speed:\t\t\t200.00 MHz\n"
              "HTT Speed:\t\t\t1000.00 (HTT)\n\n");
    // Only one end of the range known: no range.
    k8.MinMultiplier = 0;
    text.clear();
    AppendMultiplierLines(text, k8, false);
    EXPECT_EQ(text.substr(0, text.find('\n')), "CPU Multiplier:\t\t\tx9.0");
}

TEST(ReportPieces, PciDeviceDump) {
    PciDeviceRecord d{};
    d.Bus = 0;
    d.Device = 0x18;
    d.Function = 3;
    d.VendorId = 0x1022;
    d.DeviceId = 0x1103;
    d.ClassCode = 6;
    d.SubClassCode = 0;
    d.RevisionId = 0;
    d.SubsystemId = 0;
    d.SubsystemVendorId = 0;
    // Configuration bytes 0x00..0xFF: byte n holds n, each register's bytes from the lowest.
    for (uint32_t r = 0; r < 64; ++r)
        d.Config[r] = (4 * r) | (4 * r + 1) << 8 | (4 * r + 2) << 16 | (4 * r + 3) << 24;
    std::string text;
    AppendPciDevice(text, d);
    std::string expected =
        "Bus #: 0x00, Device #: 0x18, Function #: 0x03\t\t\n"
        "Vendor ID:\t\t0x1022\n"
        "Device ID:\t\t0x1103\n"
        "Class Code ID:\t\t0x0006\n"
        "Sub Class Code ID:\t0x0000\n"
        "Revision ID:\t\t0x0000\n"
        "Sub System Device ID:\t0x0000\n"
        "Sub System Vendor ID:\t0x0000\n\n"
        "\t 0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F\n"
        "00\t00  01  02  03  04  05  06  07  08  09  0A  0B  0C  0D  0E  0F  \n"
        "10\t10  11  12  13  14  15  16  17  18  19  1A  1B  1C  1D  1E  1F  \n"
        "20\t20  21  22  23  24  25  26  27  28  29  2A  2B  2C  2D  2E  2F  \n"
        "30\t30  31  32  33  34  35  36  37  38  39  3A  3B  3C  3D  3E  3F  \n"
        "40\t40  41  42  43  44  45  46  47  48  49  4A  4B  4C  4D  4E  4F  \n"
        "50\t50  51  52  53  54  55  56  57  58  59  5A  5B  5C  5D  5E  5F  \n"
        "60\t60  61  62  63  64  65  66  67  68  69  6A  6B  6C  6D  6E  6F  \n"
        "70\t70  71  72  73  74  75  76  77  78  79  7A  7B  7C  7D  7E  7F  \n"
        "80\t80  81  82  83  84  85  86  87  88  89  8A  8B  8C  8D  8E  8F  \n"
        "90\t90  91  92  93  94  95  96  97  98  99  9A  9B  9C  9D  9E  9F  \n"
        "A0\tA0  A1  A2  A3  A4  A5  A6  A7  A8  A9  AA  AB  AC  AD  AE  AF  \n"
        "B0\tB0  B1  B2  B3  B4  B5  B6  B7  B8  B9  BA  BB  BC  BD  BE  BF  \n"
        "C0\tC0  C1  C2  C3  C4  C5  C6  C7  C8  C9  CA  CB  CC  CD  CE  CF  \n"
        "D0\tD0  D1  D2  D3  D4  D5  D6  D7  D8  D9  DA  DB  DC  DD  DE  DF  \n"
        "E0\tE0  E1  E2  E3  E4  E5  E6  E7  E8  E9  EA  EB  EC  ED  EE  EF  \n"
        "F0\tF0  F1  F2  F3  F4  F5  F6  F7  F8  F9  FA  FB  FC  FD  FE  FF  \n"
        "\n";
    EXPECT_EQ(text, expected);
}

// --- whole reports ------------------------------------------------------------------------------

TEST(Report, TwoProcessorsGiveTwoNumberedSectionsAndStayOnTheLast) {
    auto s = test::LoadedProbeFromText("cpu 0\n" + OtherVendorCpu("00000001", "00800000") +
                                       "cpu 1\n" + OtherVendorCpu("00000001", "00800000"));
    const std::string text = RunReport(*s);
    ASSERT_TRUE(OnlyCrLf(text));
    EXPECT_EQ(text.rfind("\t\t\tTORVEK\r\n", 0), 0u);
    EXPECT_NE(text.find("Number of CPUs: 2\r\n\r\nCPU #0:\r\n\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\nCPU #1:\r\n\r\n"), std::string::npos);
    EXPECT_EQ(Count(text, "CPU #"), 2u);
    EXPECT_EQ(Count(text, kRule), 4u);  // two in the header, one after each section
    EXPECT_EQ(text.substr(text.size() - 71), std::string("\r\n\r\n") + kRule + "\r\n");
    EXPECT_EQ(s->platform->affinityMask(), 2u);                  // left on the last processor
    EXPECT_EQ(text.find("PCI Device list"), std::string::npos);  // no devices found
}

TEST(Report, ProcessorWithoutMmx) {
    auto s = test::LoadedProbeFromText("cpu 0\n" + OtherVendorCpu("00000001", "00000001"));
    const std::string text = RunReport(*s);
    EXPECT_NE(text.find("\r\nCPU Instruction set:\tN/A\r\nCPU Signature:\t\t\t0x543\r\n"),
              std::string::npos);
    // A vendor the rules do not know: no name string, no revision, no register dump.
    EXPECT_EQ(text.find("CPU Name String:"), std::string::npos);
    EXPECT_EQ(text.find("Revision:"), std::string::npos);
    EXPECT_EQ(text.find("\t\t\tedx\t\teax"), std::string::npos);
    EXPECT_NE(text.find("\t\t\teax\t\tebx\t\tecx\t\tedx\r\n"
                        "Function 0x00000000:\t0x00000001\t0x756E6547\t0x3638784D\t0x54656E69\r\n"
                        "Function 0x00000001:\t0x00000543\t0x01000000\t0x00000000\t0x00000001\r\n"
                        "\r\n-----"),
              std::string::npos);
    EXPECT_NE(text.find("APIC ID:\t\t\t1\r\n\r\n"), std::string::npos);
}

TEST(Report, Windows98HasOneSectionNoPciListAndKeepsTheAffinity) {
    auto s = test::LoadedProbeFromText("os-platform 1\nos-version 4.10.2222\ncpu 0\n" +
                                       OtherVendorCpu("00000001", "00800000") + "cpu 1\n" +
                                       OtherVendorCpu("00000001", "00800000"));
    ASSERT_TRUE(s->platform->setAffinityMask(2));
    const std::string text = RunReport(*s);
    EXPECT_NE(text.find("Number of CPUs: 1\r\n"), std::string::npos);
    EXPECT_EQ(Count(text, "CPU #"), 1u);
    EXPECT_EQ(s->platform->affinityMask(), 2u);
    EXPECT_EQ(text.find("PCI Device list"), std::string::npos);
}

TEST(Report, LongSectionIsWrittenWholeInPieces) {
    // Leaf 0 reports 0x500 standard leaves: far more than one 50000-byte piece.
    auto s = test::LoadedProbeFromText("cpu 0\n" + OtherVendorCpu("00000500", "00800000"));
    const std::string text = RunReport(*s);
    EXPECT_EQ(Count(text, "\r\nFunction 0x"), 0x501u);
    EXPECT_NE(text.find("Function 0x00000500:\t0x00000000\t0x00000000\t0x00000000\t0x00000000\r\n"
                        "\r\n-----"),
              std::string::npos);
    EXPECT_GT(text.size(), 50000u);
}

TEST(Report, AbsurdHighestLeafDoesNotRunForEver) {
    auto s = test::LoadedProbeFromText("cpu 0\n" + OtherVendorCpu("7fffffff", "00800000"));
    const std::string text = RunReport(*s);
    EXPECT_EQ(Count(text, "\r\nFunction 0x"), 4096u);
}

TEST(Report, ReportLeavesTheRecords) {
    for (const char* machine : {"/pentium3-coppermine-dual-xp.profile", "/athlon64-venice.profile",
                                "/athlonxp-palomino.profile", "/pentium4-northwood.profile"}) {
        auto s = test::LoadedProbeFromFile(std::string(TORVEK_MACHINES) + machine);
        const CpuRecord cpu = s->cpu;
        const StepRecord step = s->step;
        const SpeedRecord speed = s->speed;
        const std::string name(s->nameText.view()), brand(s->brandText.view()),
            package(s->packageText.view()), revision(s->revisionText.view());
        const std::string l1Data = s->l1.DataSize, l2Data = s->l2.DataSize;
        const int l2Kb = s->cache.l2SizeKb;
        RunReport(*s);
        EXPECT_EQ(cpu.RevisionMajor, s->cpu.RevisionMajor) << machine;
        EXPECT_EQ(cpu.RevisionMinor, s->cpu.RevisionMinor) << machine;
        EXPECT_EQ(cpu.PlatformId, s->cpu.PlatformId) << machine;
        EXPECT_EQ(cpu.Name, s->cpu.Name) << machine;  // the same buffers
        const int16_t before[] = {step.Stepping, step.Model,     step.Family,  step.ExtStepping,
                                  step.ExtModel, step.ExtFamily, step.BrandId, step.BrandSub};
        const int16_t after[] = {s->step.Stepping,    s->step.Model,    s->step.Family,
                                 s->step.ExtStepping, s->step.ExtModel, s->step.ExtFamily,
                                 s->step.BrandId,     s->step.BrandSub};
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(before[i], after[i]) << machine << " " << i;
        EXPECT_EQ(speed.CoreClock, s->speed.CoreClock) << machine;
        EXPECT_EQ(speed.Multiplier, s->speed.Multiplier) << machine;
        EXPECT_EQ(name, s->nameText.view()) << machine;
        EXPECT_EQ(brand, s->brandText.view()) << machine;
        EXPECT_EQ(package, s->packageText.view()) << machine;
        EXPECT_EQ(revision, s->revisionText.view()) << machine;
        EXPECT_EQ(l1Data, s->l1.DataSize) << machine;
        EXPECT_EQ(l2Data, s->l2.DataSize) << machine;
        EXPECT_EQ(l2Kb, s->cache.l2SizeKb) << machine;
    }
}

// The profile's text from its line "cpu 0" up to the next processor (its first processor).
std::string FirstProcessor(const std::string& file) {
    std::ifstream in(std::string(TORVEK_MACHINES) + "/" + file);
    std::string line, block;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("cpu ", 0) == 0) {
            if (inside) break;
            inside = line == "cpu 0";
            continue;
        }
        if (inside) block += line + "\n";
    }
    return block;
}

TEST(Report, SectionsOfUnlikeProcessorsLeaveTheLibrarysCaches) {
    // Processor 0 a Pentium 4 Northwood (leaf 2: 8 KBytes data, 12 K-uops trace, 512 KBytes level
    // 2), processor 1 a Pentium III Coppermine (16 KBytes data and code, 256 KBytes level 2).
    auto s = test::LoadedProbeFromText("name two unlike processors\ncpu 0\n" +
                                       FirstProcessor("pentium4-northwood.profile") + "cpu 1\n" +
                                       FirstProcessor("pentium3-coppermine-dual-xp.profile"));
    const std::string text = RunReport(*s);
    const size_t second = text.find("CPU #1:");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(text.find("CPU Name:\t\t\tIntel Pentium III (Coppermine)\r\n", second),
              std::string::npos);
    EXPECT_NE(text.find("L1 Data cache size:\t\t16KBytes\r\n", second), std::string::npos);
    EXPECT_NE(text.find("L2 cache size:\t\t\t256KBytes\r\n", second), std::string::npos);
    // The library still describes processor 0.
    EXPECT_STREQ(s->l1.DataSize, "8KBytes");
    EXPECT_STREQ(s->l1.CodeSize, "12KuOps");
    EXPECT_STREQ(s->l2.DataSize, "512KBytes");
    EXPECT_EQ(s->cache.l2SizeKb, 512);
    EXPECT_EQ(s->nameText.view(), "Intel Pentium 4 (Northwood)");
}

TEST(Report, LdtBlockLeavesOutZeroRegistersAndPciListFollows) {
    auto s = test::LoadedProbeFromFile(std::string(TORVEK_FIXTURES) +
                                       "/report/athlon64-venice-ldt.profile");
    const std::string text = RunReport(*s);
    // Registers 0xA8 and 0xC8 read 0: only the 0x88 line.
    EXPECT_NE(text.find("\r\n\r\n\t\t\tLDT\r\nPCI 0x00000088:\t\t0x00000622\r\n\r\n-----"),
              std::string::npos);
    EXPECT_NE(text.find("\tPCI Device list - 2 devices\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nA0\t00  00  "), std::string::npos);
    EXPECT_NE(
        text.find("\r\n80\t00  00  00  00  00  00  00  00  22  06  00  00  00  00  00  00  \r\n"),
        std::string::npos);
}

// Expected reports of emulated machines, worked out line by line from the report's rules and the
// machines' data (tests/fixtures/report/NAME.txt, LF line ends; the file has CR LF).
TEST(Report, GoldenMachines) {
    for (const char* name : {"k6-2-win98", "athlonxp-palomino", "athlon64-venice-ldt",
                             "pentium3-coppermine-dual-xp", "xeon-gallatin-l3"}) {
        SCOPED_TRACE(name);
        const std::string dir = std::string(TORVEK_FIXTURES) + "/report/";
        auto s = test::LoadedProbeFromFile(dir + name + ".profile");
        const std::string text = RunReport(*s);
        EXPECT_TRUE(OnlyCrLf(text));
        std::string lf;
        for (char c : text)
            if (c != '\r') lf += c;
        std::ifstream in(dir + name + ".txt", std::ios::binary);
        std::stringstream expected;
        expected << in.rdbuf();
        EXPECT_EQ(lf, expected.str());
    }
}

}  // namespace
}  // namespace torvek::probe
