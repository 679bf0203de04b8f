// The program's command line, run as a user runs it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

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
        {"--bogus", "unknown option \"--bogus\" (see torvek --help)"},
        {"--json --colour=red", "unknown option \"--colour\" (see torvek --help)"},
        {"-x", "unknown option \"-x\" (see torvek --help)"},
        {"--machine", "--machine needs a FILE (see torvek --help)"},
        {"--json --machine=", "--machine needs a FILE (see torvek --help)"},
        {"--save-machine", "--save-machine needs a FILE (see torvek --help)"},
        {"--json=yes", "--json takes no value (see torvek --help)"},
        {"--json --text",
         "choose one of --json, --text, --html and --save-machine (see torvek --help)"},
        {"--html", "--html needs a FILE (see torvek --help)"},
        {"--json extra-word", "unexpected argument \"extra-word\" (see torvek --help)"},
        {"extra-word", "unexpected argument \"extra-word\" (see torvek --help)"},
        {"--json -- extra", "unexpected argument \"extra\" (see torvek --help)"},
        {"--json --json", "--json given twice (see torvek --help)"},
        {"--text a.txt --text b.txt", "--text given twice (see torvek --help)"},
        {"--machine " + venice + " --machine " + venice + " --json",
         "--machine given twice (see torvek --help)"},
        {"--json " + std::string(200, 'w'),
         "unexpected argument \"" + std::string(60, 'w') + "...\" (see torvek --help)"},
        {"--json \"$(printf '\\033[31mred')\"",
         "unexpected argument \"\\x1B[31mred\" (see torvek --help)"},
        {"--machine /nonexistent.profile --json", "/nonexistent.profile: cannot open"},
        {"--machine " + Quote(bad) + " --json", bad + ":2: expected \"CPU N:\""},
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
    const ProgramRun run =
        Torvek("-ghost '--MULT(12.5)' '-volt(1.35)' --json --machine " +
               Quote(kMachines + "/athlonxp-palomino.profile") + " -mult '(12)' -- -GHOST");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["CpuRecord"]["Vendor"], "AuthenticAMD");
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
    const struct {
        const char* word;
        const char* start;
    } cases[] = {{"-h", "Usage: torvek "},
                 {"--help", "Usage: torvek "},
                 {"-V", "TORVEK "},
                 {"--version", "TORVEK "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const ProgramRun run = Torvek(
            c.word, "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind(c.start, 0), 0u) << run.out;
    }
}

TEST(CommandLine, VersionNamesTheProgram) {
    const ProgramRun run = Torvek("--version");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "TORVEK " + std::to_string(TORVEK_VERSION_MAJOR) + "." +
                           std::to_string(TORVEK_VERSION_MINOR) + "." +
                           std::to_string(TORVEK_VERSION_PATCH) + "\n");
}

// The option names of the help's option lines, and those the man page describes.
std::set<std::string> OptionNames(const std::string& line) {
    std::set<std::string> names;
    const std::regex option(R"((^|[ ,])(--?[a-zA-Z][a-z-]*))");
    for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it)
        names.insert((*it)[2]);
    return names;
}

std::set<std::string> HelpOptions(const std::string& help) {
    std::set<std::string> names;
    std::istringstream in(help);
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] != '-' || first > 6) continue;
        names.merge(OptionNames(line.substr(0, line.find("  ", first))));
    }
    return names;
}

std::set<std::string> ManOptions(const std::string& man) {
    std::set<std::string> names;
    std::istringstream in(man);
    std::string line, previous;
    bool options = false;  // in the OPTIONS section
    while (std::getline(in, line)) {
        if (line.rfind(".SH", 0) == 0) options = line == ".SH OPTIONS";
        if (options && previous == ".TP" && line.rfind(".B", 0) == 0) {
            std::string plain;  // without the font escapes and the backslashes
            for (size_t i = 3; i < line.size(); ++i) {
                if (line.compare(i, 2, "\\f") == 0) {
                    i += 2;
                } else if (line[i] != '\\' && line[i] != '"') {
                    plain += line[i];
                }
            }
            names.merge(OptionNames(" " + plain));
        }
        previous = line;
    }
    return names;
}

std::string ReadDoc(const std::string& name) {
    return ReadFile(std::string(TORVEK_FIXTURES) + "/../../docs/" + name);
}

TEST(CommandLine, HelpListsEveryOptionAsTheManPageDoes) {
    const ProgramRun run = Torvek("--help");
    ASSERT_EQ(run.status, 0);
    const std::set<std::string> help = HelpOptions(run.out);
    const std::set<std::string> expected = {"-h",     "--help", "-V",     "--version",
                                            "--json", "--text", "--html", "--machine",
                                            "-mult",  "-volt",  "-ghost", "--save-machine"};
    EXPECT_EQ(help, expected);
    const std::string man = ReadDoc("torvek.1");
    ASSERT_FALSE(man.empty());
    EXPECT_EQ(ManOptions(man), expected);
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
    for (const char* section : {".SH SEE ALSO", ".SH FILES", ".SH EXIT STATUS", ".SH ENVIRONMENT"})
        EXPECT_NE(man.find(section), std::string::npos) << section;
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
    EXPECT_EQ(run.err,
              "torvek: the machine has 200 logical processors; the processor count and "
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

namespace {

// A folder of the test's own, open to every user.
struct OutputFolder {
    OutputFolder() {
        std::string pattern = (fs::temp_directory_path() / "torvek-cli-out-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root = pattern;
        chmod(root.c_str(), 0755);
    }
    ~OutputFolder() {
        std::error_code ec;
        fs::permissions(root, fs::perms::all, ec);
        fs::remove_all(root, ec);
    }
    std::string operator/(const std::string& name) const { return root + "/" + name; }
    std::string root;
};

// The program may be run by another user: every folder above it is open to others.
bool OthersReach(const fs::path& file) {
    for (fs::path p = file.parent_path(); p != p.root_path(); p = p.parent_path()) {
        if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none) return false;
    }
    return true;
}

TEST(CommandLine, WritingModesNeverDestroyTheTarget) {
    const std::string machine = "--machine " + Quote(kMachines + "/athlon64-venice.profile");
    const std::string text = Torvek(machine + " --text").out;
    ASSERT_FALSE(text.empty());
    struct Mode {
        const char* option;
        std::string start;  // how the written file begins
    } const modes[] = {
        {"--text", text},
        {"--html", "<html><head><title>TORVEK</title>"},
        {"--save-machine", "# TORVEK machine profile written by torvek --save-machine"},
    };
    const bool asNobody = geteuid() == 0 && system("command -v setpriv >/dev/null") == 0 &&
                          OthersReach(TORVEK_PROGRAM);
    struct Kind {
        const char* what;
        std::function<std::string(const OutputFolder&)> setUp;  // the path to write
        std::string reason;  // "" for success, else the end of the one message line
        std::function<void(const OutputFolder&, const std::string& written)> check;
        bool unprivileged = false;
    };
    const std::string old = "an earlier file\n";
    const Kind kinds[] = {
        {"regular file",
         [&](const OutputFolder& f) {
             std::ofstream(f / "out") << old;
             chmod((f / "out").c_str(), 0640);
             return f / "out";
         },
         "",
         [&](const OutputFolder& f, const std::string& start) {
             EXPECT_EQ(ReadFile(f / "out").rfind(start, 0), 0u);
             EXPECT_EQ(fs::status(f / "out").permissions(),
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             EXPECT_EQ(std::distance(fs::directory_iterator(f.root), {}), 1);
         }},
        {"symbolic link",
         [&](const OutputFolder& f) {
             std::ofstream(f / "target") << old;
             fs::create_symlink("target", f / "link");
             return f / "link";
         },
         "",
         [&](const OutputFolder& f, const std::string& start) {
             EXPECT_TRUE(fs::is_symlink(f / "link"));
             EXPECT_EQ(ReadFile(f / "target").rfind(start, 0), 0u);
         }},
        {"character device", [](const OutputFolder&) { return std::string("/dev/null"); }, "",
         [](const OutputFolder&, const std::string&) {
             EXPECT_TRUE(fs::is_character_file("/dev/null"));
         }},
        {"full device", [](const OutputFolder&) { return std::string("/dev/full"); },
         "No space left on device",
         [](const OutputFolder&, const std::string&) {
             EXPECT_TRUE(fs::is_character_file("/dev/full"));
         }},
        {"directory",
         [&](const OutputFolder& f) {
             fs::create_directory(f / "dir");
             return f / "dir";
         },
         "Is a directory",
         [](const OutputFolder& f, const std::string&) {
             EXPECT_TRUE(fs::is_directory(f / "dir"));
             EXPECT_TRUE(fs::is_empty(f / "dir"));
         }},
        {"missing folder", [](const OutputFolder& f) { return f / "missing/out"; },
         "No such file or directory",
         [](const OutputFolder& f, const std::string&) { EXPECT_TRUE(fs::is_empty(f.root)); }},
        {"folder without write right",
         [&](const OutputFolder& f) {
             std::ofstream(f / "kept") << old;
             chmod((f / "kept").c_str(), 0666);
             if (geteuid() != 0) chmod(f.root.c_str(), 0555);
             return f / "kept";
         },
         "Permission denied",
         [&](const OutputFolder& f, const std::string&) {
             EXPECT_EQ(ReadFile(f / "kept"), old);
             EXPECT_EQ(std::distance(fs::directory_iterator(f.root), {}), 1);
         },
         true},
    };
    for (const Mode& mode : modes) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(mode.option) + " to a " + kind.what);
            if (kind.unprivileged && geteuid() == 0 && !asNobody) continue;
            OutputFolder folder;
            const std::string path = kind.setUp(folder);
            const std::string as = kind.unprivileged && geteuid() == 0
                                       ? "setpriv --reuid=65534 --regid=65534 --clear-groups"
                                       : "";
            const ProgramRun run = Torvek(machine + " " + mode.option + " " + Quote(path), as);
            if (kind.reason.empty()) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err, "torvek: cannot write " + path + ": " + kind.reason + "\n");
            }
            EXPECT_EQ(run.out, "");
            kind.check(folder, mode.start);
        }
        // A FIFO is written into; "-" is standard output.
        OutputFolder folder;
        const std::string fifo = folder / "fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string got;
        std::thread reader([&] { got = ReadFile(fifo); });
        const ProgramRun run = Torvek(machine + " " + mode.option + " " + Quote(fifo));
        reader.join();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(got.rfind(mode.start, 0), 0u);
        EXPECT_TRUE(fs::is_fifo(fifo));
        const ProgramRun dash = Torvek(machine + " " + mode.option + " -");
        EXPECT_EQ(dash.status, 0) << dash.err;
        EXPECT_EQ(dash.out.rfind(mode.start, 0), 0u);
    }
}

}  // namespace
