// Written profiles read back as they were; a captured machine replays as the machine answered.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../probe/probe_test_util.h"
#include "platform/dump_import.h"
#include "platform/machine_capture.h"
#include "platform/profile.h"
#include "platform/profile_writer.h"
#include "probe/core/system.h"
#include "probe/identify/passes.h"

namespace torvek::platform {
namespace {

void ExpectSameProfile(const MachineProfile& a, const MachineProfile& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.version.platformId, b.version.platformId);
    EXPECT_EQ(a.version.major, b.version.major);
    EXPECT_EQ(a.version.minor, b.version.minor);
    EXPECT_EQ(a.version.build, b.version.build);
    EXPECT_EQ(a.version.csdVersion, b.version.csdVersion);
    EXPECT_EQ(a.version.servicePackMajor, b.version.servicePackMajor);
    EXPECT_EQ(a.version.servicePackMinor, b.version.servicePackMinor);
    EXPECT_EQ(a.version.suiteMask, b.version.suiteMask);
    EXPECT_EQ(a.version.productType, b.version.productType);
    EXPECT_EQ(a.versionFails, b.versionFails);
    EXPECT_EQ(a.wow64, b.wow64);
    EXPECT_EQ(a.clockMhz, b.clockMhz);
    EXPECT_EQ(a.hasCpuid, b.hasCpuid);
    EXPECT_EQ(a.pci, b.pci);
    ASSERT_EQ(a.memory.has_value(), b.memory.has_value());
    if (a.memory) {
        EXPECT_EQ(a.memory->totalPhys, b.memory->totalPhys);
        EXPECT_EQ(a.memory->availPhys, b.memory->availPhys);
        EXPECT_EQ(a.memory->totalPageFile, b.memory->totalPageFile);
        EXPECT_EQ(a.memory->availPageFile, b.memory->availPageFile);
        EXPECT_EQ(a.memory->totalVirtual, b.memory->totalVirtual);
        EXPECT_EQ(a.memory->availVirtual, b.memory->availVirtual);
    }
    ASSERT_EQ(a.cpus.size(), b.cpus.size());
    for (size_t i = 0; i < a.cpus.size(); ++i) {
        EXPECT_EQ(a.cpus[i].leaves, b.cpus[i].leaves) << "cpu " << i;
        EXPECT_EQ(a.cpus[i].msrs, b.cpus[i].msrs) << "cpu " << i;
        EXPECT_EQ(a.cpus[i].failedMsrs, b.cpus[i].failedMsrs) << "cpu " << i;
    }
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

MachineProfile ReadBack(const MachineProfile& p) {
    const std::string text = writeProfile(p);
    ParsedProfile parsed = parseProfile(text, "written");
    if (parsed.error) {
        ADD_FAILURE() << parsed.error->text() << "\n" << text;
        return {};
    }
    return std::move(*parsed.profile);
}

TEST(ProfileWriter, EveryFieldReadsBack) {
    MachineProfile p;
    p.name = "Two Opterons\non a board";
    p.version = VersionInfo{1, 4, 90, 3000, " A", 1, 2, 0x0110, 3};
    p.versionFails = true;
    p.wow64 = 1;
    p.clockMhz = 1800.123;
    p.hasCpuid = false;
    p.memory = MemoryStatus{uint64_t{64} << 30, 12345, 3, 2, 1, 0};
    std::array<uint8_t, 256> space{};
    for (size_t i = 0; i < space.size(); ++i) space[i] = static_cast<uint8_t>(i * 7);
    p.pci[0 << 8 | 24 << 3 | 0] = space;
    p.pci[7 << 8 | 31 << 3 | 7] = space;
    p.cpus.resize(2);
    p.cpus[0].leaves[{0, 0}] = {1, 0x68747541, 0x444d4163, 0x69746e65};
    p.cpus[1].leaves[{0x8000001D, 3}] = {0xFFFFFFFF, 0, 1, 2};
    p.cpus[1].msrs[0xC0010042] = 0x00000200000A0A0Aull;
    p.cpus[1].failedMsrs = {0x17, 0xC0010070};

    const MachineProfile back = ReadBack(p);
    p.name = "Two Opterons on a board";  // one line
    ExpectSameProfile(p, back);
}

TEST(ProfileWriter, ShippedProfilesReadBack) {
    for (const auto& entry : std::filesystem::directory_iterator(TORVEK_MACHINES)) {
        SCOPED_TRACE(entry.path().string());
        ParsedProfile parsed = loadProfile(entry.path().string());
        ASSERT_TRUE(parsed.profile);
        ExpectSameProfile(*parsed.profile, ReadBack(*parsed.profile));
    }
}

// Captures the machine, replays the capture and captures the replay: both captures must agree
// (the clock to the kHz the capture keeps).
void ExpectReplayAnswersAlike(Platform& machine) {
    const MachineProfile first = captureMachine(machine);
    auto replay = createEmulatedPlatform(ReadBack(first));
    const MachineProfile second = captureMachine(*replay);
    ASSERT_EQ(first.cpus.size(), second.cpus.size());
    for (size_t i = 0; i < first.cpus.size(); ++i) {
        EXPECT_EQ(first.cpus[i].leaves, second.cpus[i].leaves) << "cpu " << i;
        EXPECT_EQ(first.cpus[i].msrs, second.cpus[i].msrs) << "cpu " << i;
    }
    EXPECT_EQ(first.pci, second.pci);
    EXPECT_EQ(first.version.build, second.version.build);
    EXPECT_EQ(first.wow64, second.wow64);
    EXPECT_NEAR(first.clockMhz, second.clockMhz, 0.001);
}

TEST(MachineCapture, EmulatedMachineCapturesWhatItReplays) {
    ParsedProfile parsed =
        loadProfile(std::string(TORVEK_MACHINES) + "/opteron-sledgehammer-dual.profile");
    ASSERT_TRUE(parsed.profile);
    const MachineProfile source = *parsed.profile;
    auto machine = createEmulatedPlatform(source);
    const MachineProfile captured = captureMachine(*machine);
    ASSERT_EQ(captured.cpus.size(), 2u);
    EXPECT_EQ(captured.clockMhz, source.clockMhz);
    for (size_t i = 0; i < 2; ++i) {
        // Every leaf up to the maxima, as the profile lists it.
        for (const auto& [key, regs] : source.cpus[i].leaves) {
            if (key.first > 0x80000018 && key.first != 0x80000000) continue;  // beyond the maximum
            EXPECT_EQ(captured.cpus[i].leaves.at(key), regs) << std::hex << key.first;
        }
    }
    // The registers the library reads, as listed; others (0x1B) are not taken.
    const std::map<uint32_t, uint64_t> msrs = {{0xC0010015, 0x0000000006000040ull}};
    EXPECT_EQ(captured.cpus[0].msrs, msrs);
    EXPECT_EQ(captured.cpus[1].msrs, msrs);
    EXPECT_EQ(captureMachine(*machine).cpus[1].leaves, captured.cpus[1].leaves);
    ExpectReplayAnswersAlike(*machine);
}

TEST(MachineCapture, TakesThePciFunctionsTheScanFinds) {
    auto space = [](uint16_t vendor, uint8_t headerType) {
        std::array<uint8_t, 256> bytes{};
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
        bytes[0] = static_cast<uint8_t>(vendor);
        bytes[1] = static_cast<uint8_t>(vendor >> 8);
        bytes[0x0E] = headerType;
        return bytes;
    };
    auto key = [](uint32_t bus, uint32_t dev, uint32_t fn) { return bus << 8 | dev << 3 | fn; };
    MachineProfile p;
    p.cpus.resize(1);
    p.pci[key(0, 0, 0)] = space(0x8086, 0x00);   // single function
    p.pci[key(0, 0, 1)] = space(0x8086, 0x00);   //   so this one is never probed
    p.pci[key(0, 24, 0)] = space(0x1022, 0x80);  // multi-function
    p.pci[key(0, 24, 3)] = space(0x1022, 0x00);
    p.pci[key(0, 31, 2)] = space(0x8086, 0x00);  // function 0 absent: still probed
    p.pci[key(8, 0, 0)] = space(0x10DE, 0x00);   // beyond the buses scanned
    auto machine = createEmulatedPlatform(p);
    const MachineProfile captured = captureMachine(*machine);
    std::map<uint32_t, std::array<uint8_t, 256>> expected = p.pci;
    expected.erase(key(0, 0, 1));
    expected.erase(key(8, 0, 0));
    EXPECT_EQ(captured.pci, expected);
}

TEST(MachineCapture, CapsBogusMaxima) {
    MachineProfile p;
    p.cpus.resize(1);
    p.cpus[0].leaves[{0, 0}] = {0xFFFFFFFF, 0, 0, 0};
    p.cpus[0].leaves[{0x80000000, 0}] = {0x8FFFFFFF, 0, 0, 0};
    auto machine = createEmulatedPlatform(p);
    const MachineProfile captured = captureMachine(*machine);
    // Leaves 0-0xFF (0xD also at sub-leaf 1) and 0x80000000 only.
    EXPECT_EQ(captured.cpus[0].leaves.size(), 0x100u + 1 + 1);
}

// An imported dump saved as --save-machine saves it and read back gives the same records, also
// on other processors the library selects.
TEST(MachineCapture, ImportedDumpsSaveAndReadBackAlike) {
    std::string many;
    for (int n = 0; n < 70; ++n) {
        char leaf1[80];
        std::snprintf(leaf1, sizeof leaf1,
                      "CPUID 00000001: 000306F2-%02X200800-7FFEFBFF-BFEBFBFF\n", n);
        many += "------[ CPUID Registers / Logical CPU #" + std::to_string(n) + " ]------\n" +
                "CPUID 00000000: 0000000F-756E6547-6C65746E-49656E69\n" + leaf1;
    }
    many +=
        "------[ MSR Registers ]------\nMSR 00000017: 0010-0000-C107-0480\n"
        "MSR 0000002A: < FAILED >\n";
    const std::string dumps = std::string(TORVEK_FIXTURES) + "/dumps/";
    const std::pair<std::string, std::string> cases[] = {
        {"Tolapai", ReadText(dumps + "instlatx64-GenuineIntel0010650_Tolapai_CPUID2.txt")},
        {"Prescott", ReadText(dumps + "instlatx64-GenuineIntel0000F34_P4_Prescott_CPUID.txt")},
        {"Ezra", ReadText(dumps + "instlatx64-CentaurHauls000067A_C5C_Ezra_CPUID.txt")},
        {"K8", ReadText(dumps + "instlatx64-AuthenticAMD0000F4A_K8_Clawhammer_CPUID.txt")},
        {"70 processors", many},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        ParsedProfile imported = importDump(text, what);
        ASSERT_TRUE(imported.profile) << imported.error->text();
        auto machine = createEmulatedPlatform(*imported.profile);
        const MachineProfile saved = ReadBack(captureMachine(*machine));
        EXPECT_EQ(saved.cpus.size(), imported.profile->cpus.size());
        auto direct = test::LoadedProbe(createEmulatedPlatform(*imported.profile));
        auto replay = test::LoadedProbe(createEmulatedPlatform(saved));
        EXPECT_EQ(test::RecordsText(*direct), test::RecordsText(*replay));
        for (int n : {1, 31}) {  // 31: the last processor a selection reaches
            if (n >= probe::ProcessorCount(*direct)) continue;
            SCOPED_TRACE(n);
            probe::SelectProcessor(*direct, n);
            probe::SelectProcessor(*replay, n);
            EXPECT_EQ(test::RecordsText(*direct), test::RecordsText(*replay));
        }
    }
}

TEST(MachineCapture, ThisMachineReplaysAlike) {
    auto native = createNativePlatform();
    ExpectReplayAnswersAlike(*native);
}

}  // namespace
}  // namespace torvek::platform
