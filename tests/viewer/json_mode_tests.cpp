// `torvek --json`, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "viewer/core/json_report.h"

namespace {

struct ShellRun {
    int status = -1;
    std::string out;
};

// Runs a shell command line, capturing standard output (and standard error when asked).
ShellRun Shell(const std::string& command) {
    ShellRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Program() {
    return std::string("'") + TORVEK_PROGRAM + "'";
}

TEST(JsonMode, Latin1TextBecomesUtf8) {
    EXPECT_EQ(torvek::viewer::Latin1ToUtf8("Athlon"), "Athlon");
    EXPECT_EQ(torvek::viewer::Latin1ToUtf8("Palomin\x7f\xbf"
                                           "00+"),
              "Palomin\x7f\xc2\xbf"
              "00+");
    EXPECT_EQ(torvek::viewer::Latin1ToUtf8("\xff"), "\xc3\xbf");
}

TEST(JsonMode, DescribesEveryShippedProfile) {
    for (const auto& entry : std::filesystem::directory_iterator(TORVEK_MACHINES)) {
        if (entry.path().extension() != ".profile") continue;
        SCOPED_TRACE(entry.path().string());
        const ShellRun run = Shell(Program() + " --machine '" + entry.path().string() + "' --json");
        ASSERT_EQ(run.status, 0);
        const auto j = nlohmann::json::parse(run.out);
        for (const char* member :
             {"CpuRecord", "StepRecord", "SpeedRecord", "L1CacheStatRecord", "L2CacheStatRecord",
              "L3CacheStat", "StdFlagsRecord", "ExtFlagsRecord", "FidVidRecord", "RetCPUCount",
              "RetCPUIDSup", "RetWinType"}) {
            EXPECT_TRUE(j.contains(member)) << member;
        }
        EXPECT_EQ(j["RetCPUIDSup"], true);
        EXPECT_EQ(j["StdFlagsRecord"].size(), 39u);
        EXPECT_EQ(j["ExtFlagsRecord"].size(), 10u);
        EXPECT_EQ(j["L1CacheStatRecord"]["Entries"].size(), 6u);
        const std::string vendor = j["CpuRecord"]["Vendor"];
        EXPECT_TRUE(vendor == "AuthenticAMD" || vendor == "GenuineIntel") << vendor;
    }
}

TEST(JsonMode, CountsFollowTheSystem) {
    struct Case {
        const char* profile;
        int count;
    } cases[] = {
        {"opteron-sledgehammer-dual.profile", 2},
        {"pentium3-coppermine-dual-xp.profile", 2},
        {"k6-2-win98.profile", 1},
    };
    for (const Case& c : cases) {
        const ShellRun run =
            Shell(Program() + " --machine '" TORVEK_MACHINES "/" + c.profile + "' --json");
        ASSERT_EQ(run.status, 0) << c.profile;
        EXPECT_EQ(nlohmann::json::parse(run.out)["RetCPUCount"], c.count) << c.profile;
    }
}

TEST(JsonMode, GarbledBrandStringStillGivesJson) {
    const std::string dir = testing::TempDir();
    const std::string path = dir + "/garbled.profile";
    std::ofstream(path) << "cpu 0\n"
                           "leaf 00000000 sub 00000000 : 00000001 68747541 444d4163 69746e65\n"
                           "leaf 00000001 sub 00000000 : 00000662 00000000 00000000 0383fbff\n"
                           "leaf 80000000 sub 00000000 : 80000004 00000000 00000000 00000000\n"
                           "leaf 80000002 sub 00000000 : 6c687441 58206e6f bf7f2850 2b3030bf\n";
    const ShellRun run = Shell(Program() + " --machine '" + path + "' --json");
    ASSERT_EQ(run.status, 0);
    const auto j = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["CpuRecord"]["Vendor"], "AuthenticAMD");
}

TEST(JsonMode, BadProfileIsRefusedBeforeTheLibraryLoads) {
    const std::string path = testing::TempDir() + "/bad.profile";
    std::ofstream(path) << "cpu 0\nleaf 1 sub 0 : 0 0 0 0\n";
    const ShellRun run = Shell(Program() + " --machine '" + path + "' --json 2>&1");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out.rfind(std::string("torvek: ") + path + ":2: ", 0), 0u) << run.out;
    EXPECT_EQ(Shell(Program() + " --machine /nonexistent.profile --json 2>/dev/null").status, 2);
    EXPECT_EQ(Shell(Program() + " --json --machine 2>/dev/null").status, 2);
}

TEST(JsonMode, BadProfileInTheEnvironmentIsRefusedAsTheOptionRefusesIt) {
    const std::string path = testing::TempDir() + "/bad-env.profile";
    std::ofstream(path) << "cpu 0\nbogus line\n";
    const ShellRun run = Shell("TORVEK_MACHINE='" + path + "' " + Program() + " --json 2>&1");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "torvek: " + path + ":2: unknown keyword \"bogus\"\n");
}

TEST(JsonMode, ShortestDecimalOfASinglePrecisionValue) {
    const struct {
        float value;
        const char* text;
    } rows[] = {
        {1400.0f / 10.5f, "133.33333"},  // not 133.3333282470703
        {0.1f, "0.1"},
        {1.475f, "1.475"},
        {2000.0f, "2000.0"},
        {1e-45f, "1e-45"},  // the smallest denormal
        {3.4028235e38f, "3.4028235e+38"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(nlohmann::json(torvek::viewer::ShortestFloat(r.value)).dump(), r.text);
        EXPECT_EQ(static_cast<float>(torvek::viewer::ShortestFloat(r.value)), r.value);
    }
}

TEST(JsonMode, FlagsAreBooleansAndWhatTheMachineDidNotGiveIsNull) {
    auto json = [](const char* profile) {
        const ShellRun run =
            Shell(Program() + " --machine '" TORVEK_MACHINES "/" + profile + "' --json");
        EXPECT_EQ(run.status, 0);
        // The schema comes first.
        EXPECT_EQ(run.out.rfind("{\n  \"Schema\": 1,\n", 0), 0u) << run.out.substr(0, 40);
        return std::make_pair(run.out, nlohmann::ordered_json::parse(run.out));
    };
    for (const char* profile : {"athlonxp-mobile-palomino-fidvid.profile",
                                "pentium4-northwood.profile", "athlon64-venice.profile"}) {
        SCOPED_TRACE(profile);
        const auto [text, j] = json(profile);
        EXPECT_EQ(j.begin().key(), "Schema");
        for (const char* record : {"StdFlagsRecord", "ExtFlagsRecord"}) {
            for (const auto& flag : j[record].items()) EXPECT_TRUE(flag.value().is_boolean());
        }
        EXPECT_EQ(j["RetCPUIDSup"], true);
        EXPECT_EQ(j["RetWinType"], false);
        // No level-3 cache on any of them; the level-1 record has no clock ratio.
        EXPECT_TRUE(j["L3CacheStat"].is_null());
        EXPECT_TRUE(j["L1CacheStatRecord"]["Ratio"].is_null());
    }
    // A mobile Athlon XP at 1400 MHz with the multiplier 10.5: the bus at 1400 / 10.5 MHz, in
    // the fewest digits that read back to the single-precision value.
    const auto [palomino, p] = json("athlonxp-mobile-palomino-fidvid.profile");
    EXPECT_NE(palomino.find("\"BusClock\": 133.33333,\n"), std::string::npos);
    EXPECT_EQ(p["SpeedRecord"]["Multiplier"], 10.5);
    EXPECT_EQ(p["StdFlagsRecord"]["FidControl"], true);
    EXPECT_TRUE(p["FidVidRecord"]["CurrentFid"].is_number());
    EXPECT_TRUE(p["StepRecord"]["BrandSub"].is_null());  // AMD family 15 only
    // A Pentium 4: its platform register read, no AMD revision, no frequency control.
    const auto [northwood, n] = json("pentium4-northwood.profile");
    EXPECT_TRUE(n["CpuRecord"]["PlatformId"].is_number());
    EXPECT_TRUE(n["CpuRecord"]["RevisionMajor"].is_null());
    EXPECT_TRUE(n["CpuRecord"]["RevisionMinor"].is_null());
    for (const auto& code : n["FidVidRecord"].items()) EXPECT_TRUE(code.value().is_null());
    EXPECT_TRUE(n["SpeedRecord"]["PrRating"].is_null());
    // An Athlon 64 whose profile lacks the revision register 0xC001001E.
    const auto [venice, v] = json("athlon64-venice.profile");
    EXPECT_EQ(v["SpeedRecord"]["CoreClock"], 2000.0);
    EXPECT_TRUE(v["CpuRecord"]["RevisionMajor"].is_null());
    EXPECT_TRUE(v["StepRecord"]["BrandSub"].is_number());
}

TEST(JsonMode, NativeMachineRunsCleanly) {
    const ShellRun run = Shell(Program() + " --json");
    ASSERT_EQ(run.status, 0);
    const auto j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["RetCPUIDSup"], true);
    EXPECT_GE(j["RetCPUCount"].get<int>(), 1);
    EXPECT_FALSE(j["CpuRecord"]["Vendor"].get<std::string>().empty());
}

}  // namespace
