// Dumps of other tools read as machine profiles. Expected values are read off the dumps by eye.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dump_import.h"
#include "platform/emulated.h"
#include "platform/profile.h"

namespace torvek::platform {
namespace {

const std::string kDumps = std::string(TORVEK_FIXTURES) + "/dumps/";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

MachineProfile Load(const std::string& file) {
    ParsedProfile parsed = loadProfile(kDumps + file);
    if (parsed.error) {
        ADD_FAILURE() << parsed.error->text();
        return {};
    }
    return std::move(*parsed.profile);
}

CpuidRegs Leaf(const MachineProfile& p, size_t cpu, uint32_t leaf, uint32_t sub = 0) {
    if (cpu >= p.cpus.size()) return {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
    auto it = p.cpus[cpu].leaves.find({leaf, sub});
    return it == p.cpus[cpu].leaves.end() ? CpuidRegs{0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD} : it->second;
}

TEST(DumpImport, DetectsEachFormatByContent) {
    struct Case {
        const char* file;
        DumpFormat format;
    } cases[] = {
        {"cpuid-r-xeon-kvm-2cpu.txt", DumpFormat::CpuidRaw},
        {"cpuid_tool-xeon-kvm-2cpu.txt", DumpFormat::LibcpuidRaw},
        {"instlatx64-AuthenticAMD0000F4A_K8_Clawhammer_CPUID.txt", DumpFormat::InstLatx64},
        {"instlatx64-GenuineIntel00006B1_P3_Tualatin_CPUID.txt", DumpFormat::InstLatx64},
        {"libcpuid-amd-athlon-xp-palomino.test", DumpFormat::LibcpuidTest},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detectDumpFormat(ReadFile(kDumps + c.file)), c.format) << c.file;
    }
    // Our own profiles, with or without leading comments, stay ours.
    for (const auto& entry : std::filesystem::directory_iterator(TORVEK_MACHINES)) {
        EXPECT_EQ(detectDumpFormat(ReadFile(entry.path().string())), DumpFormat::None)
            << entry.path();
    }
    EXPECT_EQ(detectDumpFormat("# CPUID 00000000: 00000001-68747541-444D4163-69746E65\ncpu 0\n"),
              DumpFormat::None);
}

TEST(DumpImport, CpuidRawKeepsProcessorsAndSubLeaves) {
    const MachineProfile p = Load("cpuid-r-xeon-kvm-2cpu.txt");
    ASSERT_EQ(p.cpus.size(), 2u);
    EXPECT_EQ(Leaf(p, 0, 0), (CpuidRegs{0x24, 0x756e6547, 0x6c65746e, 0x49656e69}));
    EXPECT_EQ(Leaf(p, 0, 4, 3), (CpuidRegs{0x04004163, 0x03c0003f, 0x00077fff, 0}));
    EXPECT_EQ(Leaf(p, 0, 0xD, 0x12), (CpuidRegs{0x2000, 0xb00, 6, 0}));
    EXPECT_EQ(Leaf(p, 1, 1).ebx, 0x01020800u);  // APIC ID 1 on the second processor
    EXPECT_EQ(Leaf(p, 1, 0xB, 1).edx, 1u);
    // Echoes beyond the maxima are kept as the processor answered them.
    EXPECT_EQ(Leaf(p, 0, 0x20000000), (CpuidRegs{0, 0x00070001, 0, 0}));
    EXPECT_EQ(Leaf(p, 0, 0x80000002).eax, 0x65746e49u);
    EXPECT_TRUE(p.cpus[0].msrs.empty());
    EXPECT_TRUE(p.pci.empty());
    EXPECT_EQ(p.clockMhz, 0);
}

TEST(DumpImport, CpuidToolRawDumpTakesSubLeafArrays) {
    const MachineProfile p = Load("cpuid_tool-xeon-kvm-2cpu.txt");
    ASSERT_EQ(p.cpus.size(), 2u);
    EXPECT_EQ(Leaf(p, 1, 1).ebx, 0x01020800u);
    // intel_fn4[0..3] are caches, [4..7] the slots the tool never read: cut off.
    EXPECT_EQ(Leaf(p, 0, 4, 3), (CpuidRegs{0x04004163, 0x03c0003f, 0x00077fff, 0}));
    EXPECT_EQ(p.cpus[0].leaves.count({4, 4}), 0u);
    EXPECT_EQ(Leaf(p, 0, 0xB, 3), (CpuidRegs{0, 0, 3, 0}));
    EXPECT_EQ(Leaf(p, 0, 0x8000001F), (CpuidRegs{0, 0x00070001, 0, 0}));  // ext_cpuid[31]
    EXPECT_EQ(p.cpus[0].leaves.count({0x12, 1}), 0u);  // an all-zero array adds nothing

    // The same machine dumped by cpuid -r answers the same leaves.
    const MachineProfile r = Load("cpuid-r-xeon-kvm-2cpu.txt");
    for (size_t cpu = 0; cpu < 2; ++cpu) {
        for (uint32_t leaf = 0; leaf < 32; ++leaf)
            EXPECT_EQ(Leaf(p, cpu, leaf), Leaf(r, cpu, leaf)) << leaf;
        for (uint32_t leaf = 0x80000000; leaf <= 0x80000008; ++leaf) {
            EXPECT_EQ(Leaf(p, cpu, leaf), Leaf(r, cpu, leaf)) << std::hex << leaf;
        }
        for (uint32_t sub = 0; sub < 4; ++sub)
            EXPECT_EQ(Leaf(p, cpu, 4, sub), Leaf(r, cpu, 4, sub));
    }
}

TEST(DumpImport, InstLatx64TakesRegistersClockAndEasterEgg) {
    const MachineProfile k8 = Load("instlatx64-AuthenticAMD0000F4A_K8_Clawhammer_CPUID.txt");
    ASSERT_EQ(k8.cpus.size(), 1u);
    EXPECT_EQ(k8.name, "AMD Athlon 64, 1800 MHz (9 x 200) 2800+");
    EXPECT_EQ(k8.clockMhz, 1800);
    EXPECT_EQ(Leaf(k8, 0, 1), (CpuidRegs{0xF4A, 0x800, 0, 0x078BFBFF}));
    EXPECT_EQ(Leaf(k8, 0, 0x8FFFFFFF), (CpuidRegs{0x53275449, 0x4D414820, 0x2052454D, 0x454D4954}));
    const std::map<uint32_t, uint64_t> msrs = {
        {0x1B, 0xFEE00900}, {0xC0010015, 0x0A000000}, {0xC0010042, 0x00000200000A0A0Aull}};
    EXPECT_EQ(k8.cpus[0].msrs, msrs);

    // Two processors; the register section belongs to both.
    const MachineProfile p3 = Load("instlatx64-GenuineIntel00006B1_P3_Tualatin_CPUID.txt");
    ASSERT_EQ(p3.cpus.size(), 2u);
    EXPECT_EQ(p3.clockMhz, 1266);
    EXPECT_EQ(Leaf(p3, 1, 2), (CpuidRegs{0x03020101, 0, 0, 0x0C040883}));
    for (const CpuProfile& cpu : p3.cpus) {
        EXPECT_EQ(cpu.msrs.at(0x17), 0x9492000000000000ull);
        EXPECT_EQ(cpu.msrs.at(0x8B), 0x0000001C00000000ull);
    }

    const MachineProfile p4 = Load("instlatx64-GenuineIntel0000F29_P4_Northwood_CPUID.txt");
    ASSERT_EQ(p4.cpus.size(), 2u);
    EXPECT_EQ(Leaf(p4, 1, 1).ebx, 0x01020809u);
    EXPECT_EQ(p4.cpus[1].msrs.at(0x2C), 0x0E12000Eull);
}

TEST(DumpImport, LibcpuidTestFileStopsAtItsExpectations) {
    const MachineProfile p = Load("libcpuid-amd-athlon-xp-palomino.test");
    ASSERT_EQ(p.cpus.size(), 1u);
    EXPECT_EQ(p.cpus[0].leaves.size(), 11u);  // two standard and nine extended leaves
    EXPECT_EQ(Leaf(p, 0, 0x80000001).eax, 0x762u);
    EXPECT_EQ(Leaf(p, 0, 0x80000008).eax, 0x2022u);

    // The older form: a raw cpuid_tool dump before the dashes.
    const ParsedProfile old = importDump(
        "basic_cpuid[0]=00000001 68747541 444d4163 69746e65\n"
        "basic_cpuid[1]=00000662 00000000 00000000 0383f9ff\n"
        "--------------------------------------------------------------------------------\n"
        "x86\nbasic_cpuid[0]=garbage\n",
        "old.test");
    ASSERT_TRUE(old.profile) << old.error->text();
    EXPECT_EQ(Leaf(*old.profile, 0, 1).eax, 0x662u);
}

TEST(DumpImport, SurvivesWhatRealDumpsHold) {
    // A Pentium II without headers: leaves beyond the maximum echo leaf 2, the extended
    // maximum is that echo too; leaf 0 coming again starts the second processor.
    const std::string echo = "03020101-00000000-00000000-0C040843";
    const std::string p2 =
        "CPUID 00000000: 00000002-756E6547-6C65746E-49656E69\n"
        "CPUID 00000001: 00000633-00000000-00000000-0080FBFF\n"
        "CPUID 00000002: " +
        echo +
        "\n"
        "CPUID 00000003: " +
        echo +
        "\n"
        "CPUID 80000000: " +
        echo +
        "\n"
        "CPUID 00000000: 00000002-756E6547-6C65746E-49656E69\n"
        "CPUID 00000001: 00000633-00000000-00000000-0080FBFF\n";
    ParsedProfile parsed = importDump(p2, "p2.txt");
    ASSERT_TRUE(parsed.profile) << parsed.error->text();
    ASSERT_EQ(parsed.profile->cpus.size(), 2u);
    EXPECT_EQ(Leaf(*parsed.profile, 0, 0x80000000).eax, 0x03020101u);

    // Sub-leaf marks, and a leaf repeated without marks taken as its next sub-leaf.
    parsed = importDump(
        "CPUID 00000004: 04000121-01C0003F-0000003F-00000000 [SL 00]\n"
        "CPUID 00000004: 04000122-01C0003F-0000003F-00000000 [SL 01]\n"
        "CPUID 0000000B: 00000001-00000002-00000100-00000000\n"
        "CPUID 0000000B: 00000004-00000004-00000201-00000000\n",
        "subleaves.txt");
    ASSERT_TRUE(parsed.profile) << parsed.error->text();
    EXPECT_EQ(Leaf(*parsed.profile, 0, 4, 1).eax, 0x04000122u);
    EXPECT_EQ(Leaf(*parsed.profile, 0, 0xB, 1).ecx, 0x201u);

    // cpuid -r without a processor header, CR LF line ends.
    parsed = importDump(
        "   0x00000000 0x00: eax=0x00000001 ebx=0x68747541 ecx=0x444d4163 edx=0x69746e65\r\n",
        "one.txt");
    ASSERT_TRUE(parsed.profile) << parsed.error->text();
    EXPECT_EQ(Leaf(*parsed.profile, 0, 0).ebx, 0x68747541u);

    // Older cpuid -r lines have no sub-leaf.
    parsed = importDump(
        "CPU 0:\n   0x00000001: eax=0x00000f4a ebx=0x00000800 ecx=0x00000000 edx=0x078bfbff\n",
        "old.txt");
    ASSERT_TRUE(parsed.profile) << parsed.error->text();
    EXPECT_EQ(Leaf(*parsed.profile, 0, 1), (CpuidRegs{0xF4A, 0x800, 0, 0x078BFBFF}));
}

struct BadDump {
    const char* what;
    std::string text;
    int line;
    const char* message;
};

TEST(DumpImport, MalformedDumpsNameFileAndLine) {
    const std::string leaf0 = "CPUID 00000000: 00000001-68747541-444D4163-69746E65\n";
    std::string many;
    for (int i = 0; i < 65; ++i)
        many += "------[ Logical CPU #" + std::to_string(i) + " ]------\n" + leaf0;
    const BadDump cases[] = {
        {"cpuid -r short line", "CPU 0:\n   0x00000000 0x00: eax=0x00000001 ebx=0x0\n", 2,
         "0xLLLLLLLL 0xSS"},
        {"cpuid -r bad hex", "CPU 0:\n   0x00000000 0x00: eax=0x0000000g ebx=0x0 ecx=0x0 edx=0x0\n",
         2, "eax=0xHHHHHHHH"},
        {"cpuid -r stray text",
         "   0x00000000 0x00: eax=0x00000001 ebx=0x0 ecx=0x0 edx=0x0\nhello\n", 2, "CPU N:"},
        {"cpuid -r conflicting leaf",
         "   0x00000000 0x00: eax=0x00000001 ebx=0x0 ecx=0x0 edx=0x0\n"
         "   0x00000000 0x00: eax=0x00000002 ebx=0x0 ecx=0x0 edx=0x0\n",
         2, "given twice"},
        {"InstLatx64 three registers", "CPUID 00000001: 00000F4A-00000800-00000000\n", 1,
         "EAX-EBX-ECX-EDX"},
        {"InstLatx64 short register", leaf0 + "MSR 00000017: 0010-0000\n", 2, "16 hex digits"},
        {"InstLatx64 bad sub-leaf mark",
         "CPUID 00000004: 04000121-01C0003F-0000003F-00000000 [SL zz]\n", 1, "[SL SS]"},
        {"cpuid_tool short array", "version=0.6.2\nbasic_cpuid[0]=00000001 756e6547\n", 2,
         "NAME[N]="},
        {"cpuid_tool bad index", "basic_cpuid[0]=00000001 0 0 0\nbasic_cpuid[x]=0 0 0 0\n", 2,
         "NAME[N]="},
        {"65 processors", many, 129, "more than 64 processors"},
    };
    for (const BadDump& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedProfile parsed = importDump(c.text, "bad.dump");
        ASSERT_TRUE(parsed.error.has_value());
        EXPECT_FALSE(parsed.profile.has_value());
        EXPECT_EQ(parsed.error->line, c.line);
        const std::string text = parsed.error->text();
        EXPECT_EQ(text.rfind("bad.dump:" + std::to_string(c.line) + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

TEST(DumpImport, CutDumpsNeverCrash) {
    for (const auto& entry : std::filesystem::directory_iterator(kDumps)) {
        if (entry.path().extension() == ".md") continue;
        const std::string text = ReadFile(entry.path().string());
        for (size_t cut = 0; cut < text.size(); cut += 23) {
            const ParsedProfile parsed = importDump(std::string_view(text).substr(0, cut), "cut");
            EXPECT_NE(parsed.profile.has_value(), parsed.error.has_value());
        }
    }
}

TEST(DumpImport, EmulatedMachineReplaysAnImportedDump) {
    EmulatedMachine m(Load("cpuid-r-xeon-kvm-2cpu.txt"));
    EXPECT_EQ(m.processorCount(), 2);
    EXPECT_EQ(m.cpuid(4, 2).eax, 0x04000143u);
    EXPECT_EQ(m.cpuid(1, 7).eax, 0x000a0671u);  // a leaf without sub-leaves ignores ECX
    ASSERT_TRUE(m.setAffinityMask(2));
    EXPECT_EQ(m.cpuid(1, 0).ebx >> 24, 1u);
}

}  // namespace
}  // namespace torvek::platform
