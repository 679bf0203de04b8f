#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/profile.h"

namespace torvek::platform {
namespace {

struct BadProfile {
    const char* what;
    const char* text;
    int line;
    const char* message;  // a part of the message
};

const BadProfile kBadProfiles[] = {
    {"unknown keyword", "cpu 0\nleef 00000000 sub 00000000 : 0 0 0 0\n", 2,
     "unknown keyword \"leef\""},
    {"bad hex", "cpu 0\nleaf 0000000g sub 00000000 : 00000000 00000000 00000000 00000000\n", 2,
     "eight hex digits"},
    {"short hex", "cpu 0\nleaf 00000000 sub 00000000 : 0000000 00000000 00000000 00000000\n", 2,
     "eight hex digits"},
    {"missing register", "cpu 0\nleaf 00000000 sub 00000000 : 00000000 00000000 00000000\n", 2,
     "eight hex digits"},
    {"duplicate leaf",
     "cpu 0\nleaf 00000001 sub 00000000 : 00000000 00000000 00000000 00000000\n"
     "leaf 00000001 sub 00000000 : 00000001 00000000 00000000 00000000\n",
     3, "duplicate leaf 00000001"},
    {"leaf before cpu",
     "name x\nleaf 00000000 sub 00000000 : 00000000 00000000 00000000 00000000\n", 2,
     "before any \"cpu N\" line"},
    {"processor out of order", "cpu 1\n", 1, "expected \"cpu 0\""},
    {"bad clock", "clock fast\ncpu 0\n", 1, "clock MHZ"},
    {"bad msr", "cpu 0\nmsr 00000017 : 00000000\n", 2, "msr IIIIIIII : EDX EAX"},
    {"bad pci", "cpu 0\npci 00:1f.0 : 00\n", 2, "256 configuration bytes"},
    {"bad os platform", "os-platform 3\ncpu 0\n", 1, "os-platform"},
    {"no processor", "# nothing\n", 0, "no processor section"},
};

TEST(ProfileParser, RejectsBadInputWithFileAndLine) {
    for (const BadProfile& c : kBadProfiles) {
        SCOPED_TRACE(c.what);
        const ParsedProfile parsed = parseProfile(c.text, "bad.profile");
        ASSERT_TRUE(parsed.error.has_value());
        EXPECT_FALSE(parsed.profile.has_value());
        EXPECT_EQ(parsed.error->line, c.line);
        const std::string text = parsed.error->text();
        EXPECT_EQ(text.rfind(
                      c.line ? "bad.profile:" + std::to_string(c.line) + ": " : "bad.profile: ", 0),
                  0u)
            << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

TEST(ProfileParser, LinesOfAnyWhiteSpaceAreBlank) {
    const ParsedProfile parsed = parseProfile("    \v\n\t\f\r\ncpu 0\n  # indented comment\n", "p");
    EXPECT_FALSE(parsed.error.has_value()) << parsed.error->text();
}

TEST(ProfileParser, MissingFileNamesTheFile) {
    const ParsedProfile parsed = loadProfile("/nonexistent/machine.profile");
    ASSERT_TRUE(parsed.error.has_value());
    EXPECT_EQ(parsed.error->text(),
              "/nonexistent/machine.profile: cannot open the machine profile: No such file or "
              "directory");
}

TEST(ProfileParser, DirectoryIsNotAProfile) {
    const ParsedProfile parsed = loadProfile(TORVEK_FIXTURES);
    ASSERT_TRUE(parsed.error.has_value());
    EXPECT_EQ(parsed.error->text(),
              std::string(TORVEK_FIXTURES) + ": is a directory, not a machine profile");
}

TEST(ProfileParser, DefaultsAreWindowsXpProfessionalSp2) {
    const ParsedProfile parsed = parseProfile("cpu 0\n", "p");
    ASSERT_TRUE(parsed.profile.has_value());
    const MachineProfile& m = *parsed.profile;
    EXPECT_EQ(m.version.platformId, 2u);
    EXPECT_EQ(m.version.major, 5u);
    EXPECT_EQ(m.version.minor, 1u);
    EXPECT_EQ(m.version.build, 2600u);
    EXPECT_EQ(m.version.servicePackMajor, 2);
    EXPECT_EQ(m.version.servicePackMinor, 0);
    EXPECT_EQ(m.version.productType, 1);
    EXPECT_EQ(m.version.suiteMask, 0);
    EXPECT_EQ(m.wow64, 0);
    EXPECT_EQ(m.clockMhz, 0.0);
    EXPECT_TRUE(m.hasCpuid);
}

TEST(ProfileParser, ReadsEveryKindOfLine) {
    const std::string text =
        "# a comment\n"
        "name Test machine  with blanks\n"
        "os-platform 1\n"
        "os-version 4.10.2222\n"
        "os-servicepack 0.0  A \n"
        "os-suite 0x0200\n"
        "os-product 3\n"
        "wow64 1\n"
        "clock 1400.5\n"
        "memory 1 2 3 4 5 6\n"
        "\r\n"
        "cpu 0\n"
        "leaf 80000001 sub 00000000 : 00000f4a 00000000 00000000 e1d3fbff\r\n"
        "msr c0010042 : 12040606 040C0C0C\n"
        "pci 00:18.3 : " +
        std::string(512, 'a') +
        "\n"
        "cpu 1\n";
    const ParsedProfile parsed = parseProfile(text, "p");
    ASSERT_FALSE(parsed.error.has_value()) << parsed.error->text();
    const MachineProfile& m = *parsed.profile;
    EXPECT_EQ(m.name, "Test machine  with blanks");
    EXPECT_EQ(m.version.platformId, 1u);
    EXPECT_EQ(m.version.minor, 10u);
    EXPECT_EQ(m.version.build, 2222u);
    EXPECT_EQ(m.version.csdVersion, " A ");
    EXPECT_EQ(m.version.suiteMask, 0x200);
    EXPECT_EQ(m.version.productType, 3);
    EXPECT_EQ(m.wow64, 1);
    EXPECT_DOUBLE_EQ(m.clockMhz, 1400.5);
    ASSERT_TRUE(m.memory.has_value());
    EXPECT_EQ(m.memory->availVirtual, 6u);
    ASSERT_EQ(m.cpus.size(), 2u);
    EXPECT_EQ(m.cpus[0].leaves.at({0x80000001, 0}).edx, 0xe1d3fbffu);
    EXPECT_EQ(m.cpus[0].msrs.at(0xC0010042), 0x12040606040C0C0Cull);
    EXPECT_EQ(m.pci.at(0x18 << 3 | 3)[255], 0xAA);
    EXPECT_TRUE(m.cpus[1].leaves.empty());
}

TEST(ProfileParser, RealDumpsLoadAsTheyAre) {
    for (const char* name :
         {"amd-f6-m6-s2-athlonxp-palomino.cpuid", "amd-f5-m8-s0-k6-2-chomper.cpuid",
          "intel-ff-m2-s4-pentium4-northwood.cpuid",
          "amd-ff-m5-s1-opteron-sledgehammer-dual.cpuid"}) {
        SCOPED_TRACE(name);
        const ParsedProfile parsed = loadProfile(std::string(TORVEK_FIXTURES) + "/" + name);
        ASSERT_FALSE(parsed.error.has_value()) << parsed.error->text();
        EXPECT_FALSE(parsed.profile->cpus.at(0).leaves.empty());
    }
}

TEST(ProfileParser, ShippedProfilesLoad) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TORVEK_MACHINES)) {
        if (entry.path().extension() != ".profile") continue;
        SCOPED_TRACE(entry.path().string());
        const ParsedProfile parsed = loadProfile(entry.path().string());
        EXPECT_FALSE(parsed.error.has_value()) << parsed.error->text();
        ++count;
    }
    EXPECT_GE(count, 7);
}

}  // namespace
}  // namespace torvek::platform

namespace torvek::platform {
namespace {

TEST(ProfileParser, NameMayStartWithLettersOfItsKeyword) {
    // The first word of the name is looked for after the keyword, not inside it.
    for (const char* name : {"n Windows", "a machine", "name", "me too", "e"}) {
        const ParsedProfile parsed = parseProfile(std::string("name ") + name + "\ncpu 0\n", "p");
        ASSERT_TRUE(parsed.profile.has_value()) << name;
        EXPECT_EQ(parsed.profile->name, name);
    }
}

}  // namespace
}  // namespace torvek::platform

namespace torvek::platform {
namespace {

TEST(ProfileParser, TheLibraryGivenABadProfileDescribesAMachineWithoutCpuid) {
    // The program refuses such a file itself; another host of the library gets this machine.
    const std::string path = ::testing::TempDir() + "/bad-library-host.profile";
    std::ofstream(path) << "cpu 0\nbogus line\n";
    setenv("TORVEK_MACHINE", path.c_str(), 1);
    ::testing::internal::CaptureStderr();
    const auto machine = createPlatform(MachineFileFromEnvironment());
    const std::string said = ::testing::internal::GetCapturedStderr();
    unsetenv("TORVEK_MACHINE");
    EXPECT_TRUE(machine->isEmulated());
    EXPECT_FALSE(machine->cpuidSupported());
    EXPECT_EQ(said, "torvek: " + path + ":2: unknown keyword \"bogus\"\n");
}

}  // namespace
}  // namespace torvek::platform
