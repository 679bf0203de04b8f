// Dumps of other tools read as machine profiles. Expected values are read off the dumps by eye.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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
        {"instlatx64-GenuineIntel0000F34_P4_Prescott_CPUID.txt", DumpFormat::InstLatx64},
        {"instlatx64-CentaurHauls000067A_C5C_Ezra_CPUID.txt", DumpFormat::InstLatx64},
        {"libcpuid-arm-cortex-a53.test", DumpFormat::LibcpuidTest},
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

// One dump text and what it must give: the processors found and one CPUID answer read off the
// text, or, when refused, the line named (0: the file as a whole) and a piece of the message.
struct DumpCase {
    const char* what;
    std::string text;
    size_t cpus = 0;  // 0: refused
    size_t cpu = 0;
    uint32_t leaf = 0;
    uint32_t sub = 0;
    CpuidRegs regs{};
    int line = 0;
    std::string message{};
};

// A processor header and its leaf 0 (eight leaves of Intel's) and leaf 1 with APIC id n.
std::string InstLatxProcessor(const std::string& header, int n) {
    char leaf1[80];
    std::snprintf(leaf1, sizeof leaf1, "CPUID 00000001: 000306F2-%02X200800-7FFEFBFF-BFEBFBFF\n",
                  n & 0xFF);
    return header + "\nCPUID 00000000: 0000000F-756E6547-6C65746E-49656E69\n" + leaf1;
}

std::string ManyProcessors(int count) {
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += InstLatxProcessor(
            "------[ CPUID Registers / Logical CPU #" + std::to_string(n) + " ]------", n);
    }
    return text;
}

TEST(DumpImport, EveryLineFormAndRefusal) {
    const std::string leaf0 = "CPUID 00000000: 00000001-68747541-444D4163-69746E65\n";
    const std::string dashes(80, '-');
    const DumpCase cases[] = {
        // --- InstLatx64 text dumps, oldest forms last ---
        {.what = "colon after the leaf",
         .text = "CPUID 00000001: 00000F4A-00000800-00000000-078BFBFF [x]\n",
         .cpus = 1,
         .leaf = 1,
         .regs = {0xF4A, 0x800, 0, 0x078BFBFF}},
        {.what = "tab after the leaf, sub-leaf marks",
         .text = "CPUID 0000000B  \t00000001-00000002-00000100-00000000 [SL 00]\n"
                 "CPUID 0000000B  \t00000007-00000008-00000201-00000000 [SL 01]\n",
         .cpus = 1,
         .leaf = 0xB,
         .sub = 1,
         .regs = {7, 8, 0x201, 0}},
        {.what = "blank after the leaf, no colon",
         .text = "CPUID 00000000 00000001-68747541-444D4163-69746E65\n"
                 "CPUID 00000001 00000612-00000000-00000000-0081F9FF\n",
         .cpus = 1,
         .leaf = 1,
         .regs = {0x612, 0, 0, 0x0081F9FF}},
        {.what = "two blanks after the leaf, a blank at the end",
         .text = "CPUID 00000001  00000F4A-00000800-00000000-078BFBFF \n",
         .cpus = 1,
         .leaf = 1,
         .regs = {0xF4A, 0x800, 0, 0x078BFBFF}},
        {.what = "\" :\" right before the registers",
         .text = "CPUID 00000001 :00000F4A-00000800-00000000-078BFBFF\n",
         .cpus = 1,
         .leaf = 1,
         .regs = {0xF4A, 0x800, 0, 0x078BFBFF}},
        {.what = "\" : \" and blanks between the registers",
         .text = "CPUID 00000000 : 00000001 746E6543 736C7561 48727561\n"
                 "CPUID 00000001 : 0000067A 00000000 00000000 00803135\n",
         .cpus = 1,
         .leaf = 1,
         .regs = {0x67A, 0, 0, 0x00803135}},
        {.what = "processors numbered from 1, a virtual one",
         .text = InstLatxProcessor("CPUID Registers (CPU #1):", 0) + " \n" +
                 InstLatxProcessor("CPUID Registers (CPU #2 Virtual):", 1),
         .cpus = 2,
         .cpu = 1,
         .leaf = 1,
         .regs = {0x306F2, 0x01200800, 0x7FFEFBFF, 0xBFEBFBFF}},
        {.what = "register sections name processors, they start none",
         .text = ManyProcessors(2) + "------[ MSR Registers / Logical CPU #0 ]------\n" +
                 "MSR 0000001B: 0000-0000-FEE0-0900\n" +
                 "------[ MSR Registers / Logical CPU # Multiplier,31.0x ]------\n" +
                 "------[ MSR Registers / Logical CPU #1 ]------\n" +
                 "MSR 0000001B: 0000-0000-FEE0-0800\n",
         .cpus = 2,
         .cpu = 1,
         .leaf = 1,
         .regs = {0x306F2, 0x01200800, 0x7FFEFBFF, 0xBFEBFBFF}},
        {.what = "processor headers without values describe no processor",
         .text = InstLatxProcessor("------[ Logical CPU #0 ]------", 0) +
                 "------[ Logical CPU #1 ]------\n------[ Logical CPU #2 ]------\n" +
                 InstLatxProcessor("------[ Logical CPU #3 ]------", 2),
         .cpus = 2,
         .cpu = 1,
         .leaf = 1,
         .regs = {0x306F2, 0x02200800, 0x7FFEFBFF, 0xBFEBFBFF}},
        {.what = "more processors than a mask reaches",
         .text = ManyProcessors(300),
         .cpus = 300,
         .cpu = 299,
         .leaf = 1,
         .regs = {0x306F2, 0x2B200800, 0x7FFEFBFF, 0xBFEBFBFF}},
        // --- libcpuid .test files ---
        {.what = ".test with CPUID lines",
         .text = "------[ Logical CPU #0 ]------\n" + leaf0 +
                 "CPUID 00000001: 00000662-00000000-00000000-0383F9FF\n" + dashes + "\nx86\n",
         .cpus = 1,
         .leaf = 1,
         .regs = {0x662, 0, 0, 0x0383F9FF}},
        {.what = ".test with the older CPUID block",
         .text =
             "CPUID Registers (CPU #1):\nCPUID 00000000  \t00000001-68747541-444D4163-69746E65\n"
             "CPUID 00000001  \t00000662-00000000-00000000-0383F9FF\n" +
             dashes + "\nx86\n",
         .cpus = 1,
         .leaf = 1,
         .regs = {0x662, 0, 0, 0x0383F9FF}},
        {.what = ".test with a cpuid_tool dump",
         .text = "basic_cpuid[0]=00000001 68747541 444d4163 69746e65\n"
                 "basic_cpuid[1]=00000662 00000000 00000000 0383f9ff\n" +
                 dashes + "\nx86\n",
         .cpus = 1,
         .leaf = 1,
         .regs = {0x662, 0, 0, 0x0383F9FF}},
        // --- cpuid -r ---
        {.what = "cpuid -r with sub-leaf",
         .text = "CPU 0:\n   0x00000004 0x01: eax=0x04000122 ebx=0x01c0003f ecx=0x0000003f "
                 "edx=0x00000000\n",
         .cpus = 1,
         .leaf = 4,
         .sub = 1,
         .regs = {0x04000122, 0x01c0003f, 0x3f, 0}},
        {.what = "cpuid -r without sub-leaf",
         .text = "CPU 0:\n   0x00000001: eax=0x00000f4a ebx=0x00000800 ecx=0x00000000 "
                 "edx=0x078bfbff\n",
         .cpus = 1,
         .leaf = 1,
         .regs = {0xF4A, 0x800, 0, 0x078BFBFF}},
        // --- refusals ---
        {.what = "ARM processor",
         .text = "_________________ Logical CPU #0 _________________\n"
                 "arm_midr=00000000410fd034\narm_id_afr0=00000000\n" +
                 dashes + "\nARM\n",
         .line = 0,
         .message = "no x86 CPUID values in bad.dump"},
        {.what = "cpuid -r short line",
         .text = "CPU 0:\n   0x00000000 0x00: eax=0x00000001 ebx=0x0\n",
         .line = 2,
         .message = "0xLLLLLLLL 0xSS"},
        {.what = "cpuid -r bad hex",
         .text = "CPU 0:\n   0x00000000 0x00: eax=0x0000000g ebx=0x0 ecx=0x0 edx=0x0\n",
         .line = 2,
         .message = "eax=0xHHHHHHHH"},
        {.what = "cpuid -r stray text",
         .text = "   0x00000000 0x00: eax=0x00000001 ebx=0x0 ecx=0x0 edx=0x0\nhello\n",
         .line = 2,
         .message = "CPU N:"},
        {.what = "cpuid -r conflicting leaf",
         .text = "   0x00000000 0x00: eax=0x00000001 ebx=0x0 ecx=0x0 edx=0x0\n"
                 "   0x00000000 0x00: eax=0x00000002 ebx=0x0 ecx=0x0 edx=0x0\n",
         .line = 2,
         .message = "given twice"},
        {.what = "InstLatx64 three registers",
         .text = "CPUID 00000001: 00000F4A-00000800-00000000\n",
         .line = 1,
         .message = "EAX-EBX-ECX-EDX"},
        {.what = "InstLatx64 register of seven digits",
         .text = "CPUID 00000001 : 0000F4A 00000800 00000000 078BFBFF\n",
         .line = 1,
         .message = "EAX-EBX-ECX-EDX"},
        {.what = "InstLatx64 short register",
         .text = leaf0 + "MSR 00000017: 0010-0000\n",
         .line = 2,
         .message = "16 hex digits"},
        {.what = "InstLatx64 bad sub-leaf mark",
         .text = "CPUID 00000004: 04000121-01C0003F-0000003F-00000000 [SL zz]\n",
         .line = 1,
         .message = "[SL SS]"},
        {.what = "cpuid_tool short array",
         .text = "version=0.6.2\nbasic_cpuid[0]=00000001 756e6547\n",
         .line = 2,
         .message = "NAME[N]="},
        {.what = "cpuid_tool bad index",
         .text = "basic_cpuid[0]=00000001 0 0 0\nbasic_cpuid[x]=0 0 0 0\n",
         .line = 2,
         .message = "NAME[N]="},
        {.what = "more processors than a machine holds",
         .text = ManyProcessors(kMaxProcessors + 1),
         .line = 3 * kMaxProcessors + 1,
         .message = "more than 8192 processors"},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedProfile parsed = importDump(c.text, "bad.dump");
        if (c.cpus > 0) {
            ASSERT_TRUE(parsed.profile) << parsed.error->text();
            EXPECT_EQ(parsed.profile->cpus.size(), c.cpus);
            EXPECT_EQ(Leaf(*parsed.profile, c.cpu, c.leaf, c.sub), c.regs);
            continue;
        }
        ASSERT_TRUE(parsed.error.has_value());
        EXPECT_FALSE(parsed.profile.has_value());
        EXPECT_EQ(parsed.error->line, c.line);
        const std::string text = parsed.error->text();
        if (c.line == 0) {
            EXPECT_EQ(text, c.message);
        } else {
            EXPECT_EQ(text.rfind("bad.dump:" + std::to_string(c.line) + ": ", 0), 0u) << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        }
    }
}

TEST(DumpImport, FailedRegisterLinesFailOnTheMachine) {
    // Tolapai's own register section: three reads failed, register 0x198 is listed three times.
    const MachineProfile tolapai = Load("instlatx64-GenuineIntel0010650_Tolapai_CPUID2.txt");
    ASSERT_EQ(tolapai.cpus.size(), 1u);
    EXPECT_EQ(tolapai.cpus[0].msrs.at(0x17), 0x00100000C1070480ull);
    EXPECT_EQ(tolapai.cpus[0].msrs.at(0x198), 0x0900090008000900ull);
    EXPECT_EQ(tolapai.cpus[0].failedMsrs, (std::set<uint32_t>{0xE7, 0xE8, 0xEE}));

    // A processor's own line wins over the section that holds the registers of all of them.
    ParsedProfile parsed = importDump(
        "------[ Logical CPU #0 ]------\n"
        "CPUID 00000000: 00000001-68747541-444D4163-69746E65\n"
        "MSR 00000017: < FAILED >\n"
        "------[ Logical CPU #1 ]------\n"
        "CPUID 00000000: 00000001-68747541-444D4163-69746E65\n"
        "MSR C0010070  \t< FAILED >\n"
        "------[ MSR Registers ]------\n"
        "MSR 00000017: 0010-0000-0000-0000\n"
        "MSR C0010070: 0000-0000-0000-0001\n"
        "MSR 000000E7: < FAILED >\n",
        "failed.txt");
    ASSERT_TRUE(parsed.profile) << parsed.error->text();
    const MachineProfile& p = *parsed.profile;
    ASSERT_EQ(p.cpus.size(), 2u);
    EXPECT_EQ(p.cpus[0].msrs, (std::map<uint32_t, uint64_t>{{0xC0010070, 1}}));
    EXPECT_EQ(p.cpus[0].failedMsrs, (std::set<uint32_t>{0x17, 0xE7}));
    EXPECT_EQ(p.cpus[1].msrs, (std::map<uint32_t, uint64_t>{{0x17, 0x0010000000000000ull}}));
    EXPECT_EQ(p.cpus[1].failedMsrs, (std::set<uint32_t>{0xC0010070, 0xE7}));

    // The machine fails those reads as the driver fails a register it cannot reach.
    EmulatedMachine m(p);
    uint64_t value = 0;
    EXPECT_FALSE(m.readMsr(0x17, &value));
    EXPECT_TRUE(m.readMsr(0xC0010070, &value));
    ASSERT_TRUE(m.setAffinityMask(2));
    EXPECT_TRUE(m.readMsr(0x17, &value));
    EXPECT_FALSE(m.readMsr(0xC0010070, &value));
    EXPECT_FALSE(m.writeMsr(0xC0010070, 2));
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
