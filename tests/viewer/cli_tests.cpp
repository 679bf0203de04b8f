// The program's command line, run as a user runs it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program with a shell-quoted argument string, capturing both output streams.
ProgramRun Torvek(const std::string& args, const std::string& env = "") {
    static int calls = 0;
    const std::string errFile = testing::TempDir() + "/cli-stderr-" + std::to_string(getpid()) +
                                "-" + std::to_string(++calls) + ".txt";
    const std::string command = env + " '" + TORVEK_PROGRAM + "' " + args + " 2>'" + errFile + "'";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFile(errFile);
    std::remove(errFile.c_str());
    return run;
}

const std::string kMachines = TORVEK_MACHINES;
const std::string kDumps = std::string(TORVEK_FIXTURES) + "/dumps/";

std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

TEST(CommandLine, UsageErrorsExitWithTwoAndOneLine) {
    const std::string bad = testing::TempDir() + "/bad-dump-" + std::to_string(getpid()) + ".txt";
    std::ofstream(bad) << "CPU 0:\n   0x00000000 0x00: eax=0x00000001\n";
    const std::string venice = Quote(kMachines + "/athlon64-venice.profile");
    struct Case {
        std::string args;
        std::string message;  // the whole line after "torvek: ", or its start
    } cases[] = {
        {"--bogus", "unknown option --bogus (see torvek --help)"},
        {"--json --colour=red", "unknown option --colour (see torvek --help)"},
        {"--machine", "--machine needs a FILE (see torvek --help)"},
        {"--json --machine=", "--machine needs a FILE (see torvek --help)"},
        {"--save-machine", "--save-machine needs a FILE (see torvek --help)"},
        {"--json=yes", "--json takes no value (see torvek --help)"},
        {"--json --text",
         "choose one of --json, --text, --html and --save-machine (see torvek --help)"},
        {"--html", "--html needs a FILE (see torvek --help)"},
        {"--machine /nonexistent.profile --json", "/nonexistent.profile: cannot open"},
        {"--machine " + Quote(bad) + " --json", bad + ":2: expected \"CPU N:\""},
        {"--machine " + venice + " --save-machine /nonexistent-dir/x.profile",
         "cannot write /nonexistent-dir/x.profile: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun run = Torvek(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("torvek: " + c.message, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(CommandLine, ViewerWordsAreLeftToTheViewer) {
    const ProgramRun run = Torvek("-ghost '--MULT(12.5)' '-volt(1.35)' --json --machine " +
                                  Quote(kMachines + "/athlonxp-palomino.profile") + " stray");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["CpuRecord"]["Vendor"], "AuthenticAMD");
}

TEST(CommandLine, VersionNamesTheProgram) {
    const ProgramRun run = Torvek("--version");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "TORVEK " + std::to_string(TORVEK_VERSION_MAJOR) + "." +
                           std::to_string(TORVEK_VERSION_MINOR) + "." +
                           std::to_string(TORVEK_VERSION_PATCH) + "\n");
}

// The option names at the start of the help's lines, and those the man page describes.
std::set<std::string> HelpOptions(const std::string& help) {
    std::set<std::string> names;
    std::istringstream in(help);
    std::string line;
    const std::regex option(R"(^  (--?[a-z-]+))");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, option)) names.insert(m[1]);
    }
    return names;
}

std::set<std::string> ManOptions(const std::string& man) {
    std::set<std::string> names;
    std::istringstream in(man);
    std::string line, previous;
    const std::regex option(R"(^\.B[IR]? (\\-(\\-)?[a-z\\-]+))");
    std::smatch m;
    while (std::getline(in, line)) {
        if (previous == ".TP" && std::regex_search(line, m, option)) {
            std::string name;
            for (char c : std::string(m[1])) {
                if (c != '\\') name += c;
            }
            names.insert(name);
        }
        previous = line;
    }
    return names;
}

TEST(CommandLine, HelpListsEveryOptionAsTheManPageDoes) {
    const ProgramRun run = Torvek("--help");
    ASSERT_EQ(run.status, 0);
    const std::set<std::string> help = HelpOptions(run.out);
    const std::set<std::string> expected = {"--help", "--version",     "--json", "--text",
                                            "--html", "--machine",     "-mult",  "-volt",
                                            "-ghost", "--save-machine"};
    EXPECT_EQ(help, expected);
    const std::string man = ReadFile(std::string(TORVEK_FIXTURES) + "/../../docs/torvek.1");
    ASSERT_FALSE(man.empty());
    EXPECT_EQ(ManOptions(man), expected);
    // One line each.
    std::istringstream lines(run.out);
    std::string line;
    int optionLines = 0;
    while (std::getline(lines, line)) optionLines += line.rfind("  -", 0) == 0;
    EXPECT_EQ(optionLines, 10);
}

TEST(CommandLine, ForeignDumpsDescribeTheirMachines) {
    struct Case {
        const char* file;
        const char* vendor;
        int count;
        int family;
    } cases[] = {
        {"cpuid-r-xeon-kvm-2cpu.txt", "GenuineIntel", 2, 6},
        {"cpuid_tool-xeon-kvm-2cpu.txt", "GenuineIntel", 2, 6},
        {"instlatx64-AuthenticAMD0000F4A_K8_Clawhammer_CPUID.txt", "AuthenticAMD", 1, 15},
        {"instlatx64-GenuineIntel00006B1_P3_Tualatin_CPUID.txt", "GenuineIntel", 2, 6},
        {"instlatx64-GenuineIntel0000F29_P4_Northwood_CPUID.txt", "GenuineIntel", 2, 15},
        {"libcpuid-amd-athlon-xp-palomino.test", "AuthenticAMD", 1, 6},
        {"instlatx64-GenuineIntel0000F34_P4_Prescott_CPUID.txt", "GenuineIntel", 2, 15},
        {"instlatx64-CentaurHauls000067A_C5C_Ezra_CPUID.txt", "CentaurHauls", 1, 6},
        {"instlatx64-GenuineIntel0010650_Tolapai_CPUID2.txt", "GenuineIntel", 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run = Torvek("--machine " + Quote(kDumps + c.file) + " --json");
        ASSERT_EQ(run.status, 0) << run.err;
        const auto j = nlohmann::json::parse(run.out);
        EXPECT_EQ(j["CpuRecord"]["Vendor"], c.vendor);
        EXPECT_EQ(j["RetCPUCount"], c.count);
        EXPECT_EQ(j["StepRecord"]["Family"], c.family);
        // TORVEK_MACHINE takes the same files.
        const ProgramRun env = Torvek("--json", "TORVEK_MACHINE=" + Quote(kDumps + c.file));
        EXPECT_EQ(env.out, run.out);
    }
}

TEST(CommandLine, ArmDumpsAreRefusedAndLargeMachinesLoad) {
    const std::string arm = kDumps + "libcpuid-arm-cortex-a53.test";
    const ProgramRun refused = Torvek("--machine " + Quote(arm) + " --json");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "torvek: no x86 CPUID values in " + arm + "\n");

    // 200 logical processors: the count stops at what a mask reaches, and one line says so.
    const std::string big = testing::TempDir() + "/big-" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream out(big);
        for (int n = 0; n < 200; ++n) {
            char leaf1[80];
            std::snprintf(leaf1, sizeof leaf1,
                          "CPUID 00000001: 000306F2-%02X200800-7FFEFBFF-BFEBFBFF\n", n);
            out << "------[ CPUID Registers / Logical CPU #" << n << " ]------\n"
                << "CPUID 00000000: 0000000F-756E6547-6C65746E-49656E69\n"
                << leaf1;
        }
    }
    const ProgramRun run = Torvek("--machine " + Quote(big) + " --json");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["RetCPUCount"], 64);
    EXPECT_EQ(run.err, "torvek: " + fs::absolute(big).string() +
                           ": the machine has 200 logical processors; the processor count and "
                           "selection reach the first 64, 136 are left out\n");
    std::remove(big.c_str());
}

nlohmann::json WithoutClock(nlohmann::json j) {
    for (const char* field : {"CoreClock", "BusClock", "PrRating", "BusText"}) {
        j["SpeedRecord"].erase(field);
    }
    return j;
}

TEST(CommandLine, SavedMachineReplaysAsTheMachine) {
    // Every shipped machine saved and replayed gives the very same records and text report.
    const std::string copy = testing::TempDir() + "/saved-copy-" + std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator(kMachines)) {
        SCOPED_TRACE(entry.path().string());
        const std::string machine = "--machine " + Quote(entry.path().string());
        ASSERT_EQ(Torvek(machine + " --save-machine " + Quote(copy)).status, 0);
        for (const char* mode : {" --json", " --text"}) {
            const ProgramRun original = Torvek(machine + mode);
            const ProgramRun replay = Torvek("--machine " + Quote(copy) + mode);
            ASSERT_EQ(replay.status, original.status) << replay.err;
            EXPECT_EQ(replay.out, original.out);
        }
    }

    // This machine: the same records apart from the measured clock's last digits.
    const std::string saved = testing::TempDir() + "/this-machine.profile";
    const ProgramRun save = Torvek("--save-machine " + Quote(saved));
    ASSERT_EQ(save.status, 0) << save.err;
    const ProgramRun live = Torvek("--json");
    const ProgramRun again = Torvek("--machine " + Quote(saved) + " --json");
    ASSERT_EQ(again.status, 0) << again.err;
    const auto a = nlohmann::json::parse(live.out);
    const auto b = nlohmann::json::parse(again.out);
    EXPECT_EQ(WithoutClock(a), WithoutClock(b));
    const double liveMhz = a["SpeedRecord"]["CoreClock"];
    const double replayMhz = b["SpeedRecord"]["CoreClock"];
    EXPECT_NEAR(replayMhz, liveMhz, liveMhz * 0.05 + 0.01);
}

// SaveTXT called through the library in a directory of its own: in a child process, with a fresh
// copy of the library that sees the machine given to it.
std::optional<std::string> SaveTxtFile(const std::string& machine) {
    const std::string dir = testing::TempDir() + "/savetxt-" + std::to_string(getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    const pid_t child = fork();
    if (child == 0) {
        setenv("TORVEK_MACHINE", machine.c_str(), 1);
        if (chdir(dir.c_str()) != 0) _exit(3);
        // A copy under a name of its own is a library of its own even when this process has
        // the built one loaded already (a new link-map namespace would do the same, but the
        // sanitizers' runtime cannot follow the library there).
        const std::string copy = dir + "/libtorvek-savetxt.so";
        std::error_code ec;
        fs::copy_file(TORVEK_LIBRARY, copy, ec);
        if (ec) _exit(6);
        void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) _exit(4);
        auto* saveTxt = reinterpret_cast<uint8_t (*)(int32_t)>(dlsym(library, "SaveTXT"));
        if (saveTxt == nullptr) _exit(5);
        saveTxt(0);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "SaveTXT could not be called";
        return std::nullopt;
    }
    if (!fs::exists(dir + "/Output.txt")) return std::nullopt;
    return ReadFile(dir + "/Output.txt");
}

TEST(CommandLine, TextIsTheFileSaveTxtWrites) {
    for (const char* profile :
         {"opteron-sledgehammer-dual.profile", "pentium4-northwood.profile"}) {
        SCOPED_TRACE(profile);
        const std::string machine = kMachines + "/" + profile;
        const std::optional<std::string> expected = SaveTxtFile(machine);
        const ProgramRun toStdout = Torvek("--machine " + Quote(machine) + " --text");
        const std::string file = testing::TempDir() + "/report.txt";
        fs::remove(file);
        const ProgramRun toFile = Torvek("--text " + Quote(file) + " --machine " + Quote(machine));
        if (!expected) {
            // A library that writes no report: said so, nothing made up.
            EXPECT_EQ(toStdout.status, 1);
            EXPECT_EQ(toStdout.err, "torvek: the probe library wrote no text report\n");
            continue;
        }
        ASSERT_EQ(toStdout.status, 0) << toStdout.err;
        EXPECT_EQ(toStdout.out, *expected);
        ASSERT_EQ(toFile.status, 0) << toFile.err;
        EXPECT_EQ(toFile.out, "");
        EXPECT_EQ(ReadFile(file), *expected);
        // A relative TORVEK_MACHINE names the same machine.
        const std::string relative = fs::relative(machine).string();
        EXPECT_EQ(Torvek("--text", "TORVEK_MACHINE=" + Quote(relative)).out, *expected);
    }
}

}  // namespace
