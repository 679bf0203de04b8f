// What a user gets from bad input and bad conditions: the program run as a user runs it, each case
// with its exit status and message (or the documented fallback), never a crash, hang or made-up
// value.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/emulated.h"
#include "platform/native_util.h"
#include "viewer/core/instance.h"
#include "viewer/windows/system_sources.h"
#include "viewer_support.h"

namespace torvek::viewer {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;  // exit status; -1 when the program died of a signal
    int signal = 0;
    std::string out;  // standard output and standard error together
};

// Runs a shell command line (with a time limit), capturing both output streams.
ProgramRun Shell(const std::string& command) {
    ProgramRun run;
    FILE* pipe = popen(("timeout -s KILL 30 env " + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
    const int status = pclose(pipe);
    if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
        // The shell reports a child killed by a signal as 128 + the signal.
        if (run.status > 128 && run.status < 128 + 65) run.signal = run.status - 128;
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

std::string Program() {
    return Quoted(TORVEK_PROGRAM);
}

// --- machine profiles ---------------------------------------------------------------------------

struct ProfileCase {
    const char* what;
    std::string text;  // empty with `missing`: no file at all
    bool directory = false;
    bool missing = false;
    std::string message;  // a part of the message after "torvek: FILE"
};

TEST(BadInput, EveryKindOfBadProfileIsRefusedWithItsLineAndStatus2) {
    QTemporaryDir dir;
    // Eight kilobytes of a binary file without a blank: one word, quoted as a short excerpt.
    std::string binary =
        "\x7f"
        "ELF";
    for (int i = 0; binary.size() < 8192; ++i) binary += static_cast<char>('a' + i % 26);
    const std::vector<ProfileCase> cases = {
        {"unknown keyword", "cpu 0\nleef 00000000 sub 00000000 : 0 0 0 0\n", false, false,
         ":2: unknown keyword \"leef\""},
        {"bad hex", "cpu 0\nleaf 0000000g sub 00000000 : 00000000 00000000 00000000 00000000\n",
         false, false, ":2: "},
        {"duplicate leaf",
         "cpu 0\nleaf 00000001 sub 00000000 : 00000000 00000000 00000000 00000000\n"
         "leaf 00000001 sub 00000000 : 00000001 00000000 00000000 00000000\n",
         false, false, ":3: duplicate leaf"},
        {"leaf before cpu", "leaf 00000000 sub 00000000 : 00000000 00000000 00000000 00000000\n",
         false, false, ":1: "},
        {"processors out of order", "cpu 1\n", false, false, ":1: "},
        {"huge clock", "clock 1e999\ncpu 0\n", false, false, ":1: "},
        {"negative clock", "clock -5\ncpu 0\n", false, false, ":1: "},
        {"empty file", "", false, false, "no processor section"},
        {"binary bytes",
         std::string("\x7f"
                     "ELF\0\0\xff\xfe\n\x01",
                     10),
         false, false, ":1: unknown keyword \"\\x7FELF\\x00\\x00\\xFF\\xFE\"\n"},
        {"a binary file", binary, false, false,
         ":1: unknown keyword \"\\x7FELF" + binary.substr(4, 53) + "...\"\n"},
        {"a directory", "", true, false, ": is a directory, not a machine profile\n"},
        {"no such file", "", false, true,
         ": cannot open the machine profile: No such file or directory\n"},
    };
    int n = 0;
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path().toStdString() + "/case" + std::to_string(n++);
        if (c.directory) {
            fs::create_directory(path);
        } else if (!c.missing) {
            std::ofstream(path, std::ios::binary) << c.text;
        }
        // Named by the option or by the environment, for a report and for the window alike.
        for (const std::string& how : {" --machine " + Quoted(path), std::string()}) {
            for (const char* mode : {" --json", ""}) {
                const std::string env = how.empty() ? "TORVEK_MACHINE=" + Quoted(path) + " " : "";
                const ProgramRun run =
                    Shell("QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" +
                          Quoted(dir.path().toStdString()) + " " + env + Program() + how + mode);
                EXPECT_EQ(run.signal, 0) << run.out;
                EXPECT_EQ(run.status, 2) << run.out;
                EXPECT_EQ(run.out.rfind("torvek: " + path, 0), 0u) << run.out;
                EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
                EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
                EXPECT_LT(run.out.size(), path.size() + 150) << "a short excerpt";
            }
        }
    }
}

TEST(BadInput, MachineFromAPipeIsReadOnce) {
    // `--machine <(cpuid -r)`: the library reads the machine again, so the program keeps it.
    const std::string dump = std::string(TORVEK_FIXTURES) + "/dumps/cpuid-r-xeon-kvm-2cpu.txt";
    const ProgramRun run =
        Shell("bash -c " + Quoted(Program() + " --machine <(cat \"" + dump + "\") --json"));
    ASSERT_EQ(run.status, 0) << run.out;
    const auto j = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << run.out;
    EXPECT_EQ(j["CpuRecord"]["Vendor"], "GenuineIntel");
    EXPECT_EQ(j["RetCPUCount"], 2);
}

// --- display ------------------------------------------------------------------------------------

TEST(BadInput, NoDisplayIsToldInOneLineWithStatus1) {
    QTemporaryDir dir;
    const std::string machine = Quoted(std::string(TORVEK_MACHINES) + "/athlon64-venice.profile");
    for (const char* display : {"", "DISPLAY=:97 "}) {
        SCOPED_TRACE(display);
        const ProgramRun run =
            Shell(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") + display +
                  "XDG_RUNTIME_DIR=" + Quoted(dir.path().toStdString()) + " " + Program() +
                  " --machine " + machine);
        EXPECT_EQ(run.signal, 0) << run.out;
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_EQ(run.out,
                  "torvek: the window cannot be shown (no usable display); torvek --json writes "
                  "the report without one\n");
    }
}

TEST(BadInput, ModesWithoutAWindowSayNothingOfTheToolkit) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string machine =
        " --machine " + Quoted(std::string(TORVEK_MACHINES) + "/athlon64-venice.profile");
    for (const std::string& mode :
         {std::string(" --json"), " --text " + Quoted(folder + "/r.txt"),
          " --html " + Quoted(folder + "/r.htm"), " --save-machine " + Quoted(folder + "/m"),
          std::string(" --help")}) {
        SCOPED_TRACE(mode);
        const ProgramRun run =
            Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR " +
                  Program() + machine + mode + " 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
    }
}

// --- the library file ---------------------------------------------------------------------------

// The program alone in a folder of its own, with an optional stand-in for the library.
std::string ProgramCopy(const QTemporaryDir& dir, const std::string& library) {
    const std::string program = dir.path().toStdString() + "/torvek";
    fs::copy_file(TORVEK_PROGRAM, program);
    if (!library.empty()) fs::copy_file(library, dir.path().toStdString() + "/libtorvek.so.1");
    return program;
}

TEST(BadInput, MissingLibraryIsToldWithStatus1) {
    QTemporaryDir dir;
    const std::string program = ProgramCopy(dir, "");
    const ProgramRun run = Shell("env -u LD_LIBRARY_PATH " + Quoted(program) + " --json");
    EXPECT_EQ(run.signal, 0) << run.out;
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.out.rfind("torvek: ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("libtorvek.so"), std::string::npos) << run.out;
}

TEST(BadInput, LibraryLackingItsRoutinesIsToldWithStatus1) {
    // Any shared library that is not the probe library: it loads, but has none of the routines.
    std::string other;
    for (const char* candidate : {"/lib/x86_64-linux-gnu/libm.so.6",
                                  "/usr/lib/x86_64-linux-gnu/libm.so.6", "/lib64/libm.so.6"}) {
        if (fs::exists(candidate)) {
            other = candidate;
            break;
        }
    }
    if (other.empty()) GTEST_SKIP() << "no libm to stand in for the library";
    QTemporaryDir dir;
    const std::string program = ProgramCopy(dir, other);
    const ProgramRun run = Shell("env -u LD_LIBRARY_PATH " + Quoted(program) + " --json");
    EXPECT_EQ(run.signal, 0) << run.out;
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("no routine"), std::string::npos) << run.out;
}

TEST(BadInput, LibraryBesideTheProgramIsTheOneLoaded) {
    // The program binds the library next to it, also where the loader's own search would not
    // look (a sanitizer's wrapped dlopen, a program started through a symbolic link).
    QTemporaryDir dir;
    const std::string program = ProgramCopy(dir, TORVEK_LIBRARY);
    const ProgramRun run = Shell("env -u LD_LIBRARY_PATH TORVEK_MACHINE=" +
                                 Quoted(std::string(TORVEK_MACHINES) + "/athlon64-venice.profile") +
                                 " " + Quoted(program) + " --json");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("AuthenticAMD"), std::string::npos) << run.out;
}

// --- register rights ----------------------------------------------------------------------------

std::string NativeJson(const std::string& prefix) {
    const ProgramRun run = Shell(prefix + Program() + " --json");
    EXPECT_EQ(run.status, 0) << run.out;
    return run.out;
}

TEST(BadInput, NoRightToTheRegistersStillDescribesTheProcessor) {
    if (geteuid() != 0 || system("command -v setpriv >/dev/null") != 0) {
        GTEST_SKIP() << "needs root and setpriv to run the program as an unprivileged user";
    }
    // The build folder must be reachable for the other user.
    for (fs::path p = fs::path(TORVEK_PROGRAM).parent_path(); p != p.root_path();
         p = p.parent_path()) {
        if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none) {
            GTEST_SKIP() << p << " is closed to other users";
        }
    }
    const auto nobody = nlohmann::json::parse(
        NativeJson("setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all "
                   "--bounding-set=-all "),
        nullptr, false);
    const auto root = nlohmann::json::parse(NativeJson(""), nullptr, false);
    ASSERT_FALSE(nobody.is_discarded());
    ASSERT_FALSE(root.is_discarded());
    // CPUID and the clock need no rights: the same processor, a measured clock.
    EXPECT_EQ(nobody["CpuRecord"], root["CpuRecord"]);
    EXPECT_EQ(nobody["StepRecord"]["Family"], root["StepRecord"]["Family"]);
    EXPECT_GT(std::stod(nobody["SpeedRecord"]["CoreClock"].dump()), 0.0);
    EXPECT_EQ(nobody["RetCPUIDSup"], true);
    // The text report says why its registers and its PCI list are missing, and makes up none.
    const ProgramRun text = Shell(
        "setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all " +
        Program() + " --text");
    ASSERT_EQ(text.status, 0) << text.out;
    const std::string why = "no right to read hardware registers (root or CAP_SYS_RAWIO needed)";
    EXPECT_NE(text.out.find("\tPCI Device list - not read: " + why + "\r\n"), std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("MSR 0x", 0) == std::string::npos ||
                  text.out.find("not read (" + why + ")\r\n") != std::string::npos,
              true);
    EXPECT_EQ(text.out.find(":\t\t0x"), std::string::npos) << "a register value made up";
}

// --- the monitor's shared memory ----------------------------------------------------------------

// A segment of the given size under a name of this test's own.
class Segment {
  public:
    Segment(const std::string& name, size_t size, uint8_t fill) : name_(name) {
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        std::vector<uint8_t> bytes(size, fill);
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        if (size > 0) {
            EXPECT_EQ(write(fd, bytes.data(), size), static_cast<ssize_t>(size));
        }
        close(fd);
    }
    ~Segment() { shm_unlink(name_.c_str()); }

  private:
    std::string name_;
};

TEST(BadInput, SharedMemoryOfTheWrongSizeIsCopiedAsFarAsItGoes) {
    const std::string name = "/torvek-test-segment-" + std::to_string(getpid());
    struct Case {
        size_t size;
        std::optional<size_t> copied;
    };
    for (const Case c : {Case{0, std::nullopt}, Case{1, 1}, Case{100, 100},
                         Case{Mbm5Snapshot::kCopied - 1, Mbm5Snapshot::kCopied - 1},
                         Case{1 << 20, Mbm5Snapshot::kCopied}}) {
        SCOPED_TRACE(c.size);
        Segment segment(name, c.size, 0xA5);
        const auto copy = platform::ReadPosixSharedMemory(name, Mbm5Snapshot::kCopied);
        ASSERT_EQ(copy.has_value(), c.copied.has_value());
        if (copy) {
            EXPECT_EQ(copy->size(), *c.copied);
            EXPECT_EQ(std::count(copy->begin(), copy->end(), 0xA5),
                      static_cast<std::ptrdiff_t>(*c.copied));
        }
    }
}

// The monitor's segment as the viewer reads it, of a size the monitor did not write.
class ShortSegmentMachine : public platform::EmulatedMachine {
  public:
    explicit ShortSegmentMachine(size_t size)
        : EmulatedMachine(platform::MachineProfile{}), size_(size) {}
    std::optional<std::vector<uint8_t>> readSharedMemory(const std::string&, size_t) override {
        return std::vector<uint8_t>(size_, 0xFF);
    }

  private:
    size_t size_;
};

TEST(BadInput, ShortMonitorSegmentLeavesTheRestZero) {
    ShortSegmentMachine machine(90);  // the index table and two bytes of the first sensor
    SystemSources sources;
    Bool16 loaded = kFalse;
    const Mbm5Snapshot snap = sources.ReadMBM5(machine, loaded);
    EXPECT_EQ(loaded, kTrue);
    EXPECT_EQ(snap.indexCount(0), 0xFFFF);
    EXPECT_EQ(snap.sensor(0).Kind, 0xFF);
    EXPECT_EQ(snap.sensor(0).Current, 0.0);  // not read: zero, not garbage
    EXPECT_EQ(snap.sensor(1).Kind, 0);
    EXPECT_TRUE(
        std::all_of(snap.bytes.begin() + 90, snap.bytes.end(), [](uint8_t b) { return b == 0; }));
}

// --- command-line options ---------------------------------------------------------------------

TEST(BadInput, OptionsWithHugeNegativeOrGarbledValuesSetNothing) {
    struct Case {
        const char* commandLine;
        const char* message;  // "" for none
    };
    // A K7 and a K8 with frequency control; the lenient number reading stops at the first
    // character that is not a digit or the one point.
    const Case cases[] = {
        {"-mult(-5)", "The multiplier x0 is too low"},
        {"-mult(9999)", "The multiplier x9999 is too high"},
        {"-mult(99999)", "Wrong syntax in ''-mult''"},
        {"-mult(1e9)", "The multiplier x1 is too low"},
        {"-mult(.)", "The multiplier x0 is too low"},
        {"-mult(\xff\xfe)", "The multiplier x0 is too low"},
        {"-mult((12))", "The multiplier x0 is too low"},  // the argument "(12" reads 0
        {"-mult)12(", "Wrong syntax in ''-mult''"},
        {"-volt(-1.5)", "The voltage 0v is too low"},
        {"-volt(99999)", "The voltage 99999v is too high"},
        {"-volt(999999)", "Wrong syntax in ''-volt''"},
        {"-volt(", "Wrong syntax in ''-volt''"},
        {"-volt)", "Wrong syntax in ''-volt''"},
    };
    for (int family : {6, 15}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(family) + " " + c.commandLine);
            auto probe = std::make_unique<testing::FakeProbe>();
            probe->cpu().cpu.Vendor = "AuthenticAMD";
            probe->cpu().step.Family = static_cast<int16_t>(family);
            probe->cpu().std.FidControl = kTrue;
            probe->cpu().speed.MaxMultiplier = 25;
            auto t = testing::FakeViewer(std::move(probe));
            t->commandLine = c.commandLine;
            ASSERT_TRUE(t->viewer->StartUp());
            ASSERT_EQ(t->boxes.boxes.size(), 1u);
            EXPECT_EQ(t->boxes.boxes[0].text, c.message);
            EXPECT_EQ(t->fake->count("SetFID"), 0);
            EXPECT_EQ(t->fake->count("SetVID"), 0);
        }
    }
    // A command line of a megabyte with the option at its very end is read, not hung on.
    auto probe = std::make_unique<testing::FakeProbe>();
    probe->cpu().cpu.Vendor = "AuthenticAMD";
    probe->cpu().step.Family = 15;
    probe->cpu().std.FidControl = kTrue;
    auto t = testing::FakeViewer(std::move(probe));
    t->commandLine = std::string(1 << 20, '(') + "-mult(30)";
    ASSERT_TRUE(t->viewer->StartUp());
    ASSERT_EQ(t->boxes.boxes.size(), 1u);
    EXPECT_EQ(t->boxes.boxes[0].text, "The multiplier x30 is too high");
}

// --- a second instance --------------------------------------------------------------------------

TEST(BadInput, ReportModeRunsBesideARunningViewer) {
    QTemporaryDir dir;
    auto first = InstanceLock::Acquire(dir.path().toStdString());
    ASSERT_TRUE(first.has_value());
    const ProgramRun run =
        Shell("XDG_RUNTIME_DIR=" + Quoted(dir.path().toStdString()) + " TORVEK_MACHINE=" +
              Quoted(std::string(TORVEK_MACHINES) + "/athlon64-venice.profile") + " " + Program() +
              " --json");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(nlohmann::json::parse(run.out, nullptr, false).is_discarded()) << run.out;
}

TEST(BadInput, AViewerOfAMachineRunsBesideTheViewerOfThisOne) {
    QTemporaryDir dir;
    const std::string lockDir = dir.path().toStdString();
    const std::string venice = std::string(TORVEK_MACHINES) + "/athlon64-venice.profile";
    const std::string copy = lockDir + "/venice-copy.profile";
    fs::copy_file(venice, copy);
    // The lock of this machine's viewer: a viewer of a profile starts (and ends at once).
    auto mine = InstanceLock::Acquire(lockDir);
    ASSERT_TRUE(mine.has_value());
    const ProgramRun run = Shell("QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + Quoted(lockDir) +
                                 " " + Program() + " --machine " + Quoted(venice) + " -ghost");
    EXPECT_EQ(run.status, 0) << run.out;
    // Two viewers of one machine (by its contents, wherever the file lies) meet one lock.
    const std::string key = MachineKey(venice);
    EXPECT_EQ(MachineKey(copy), key);
    EXPECT_NE(MachineKey(std::string(TORVEK_MACHINES) + "/pentium4-northwood.profile"), key);
    EXPECT_EQ(MachineKey(""), "");
    auto first = InstanceLock::Acquire(lockDir, key);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(InstanceLock::Acquire(lockDir, MachineKey(copy)).has_value());
    EXPECT_TRUE(InstanceLock::Acquire(lockDir, MachineKey(std::string(TORVEK_MACHINES) +
                                                          "/pentium4-northwood.profile"))
                    .has_value());
}

}  // namespace
}  // namespace torvek::viewer

namespace torvek::viewer {
namespace {

TEST(BadInput, HtmlModeBesideARunningViewerStillWrites) {
    // A report starts the viewer without windows; its single-instance lock is its own, so an
    // open window does not stop it.
    QTemporaryDir dir;
    auto first = InstanceLock::Acquire(dir.path().toStdString());
    ASSERT_TRUE(first.has_value());
    const std::string page = dir.path().toStdString() + "/r.htm";
    const ProgramRun run =
        Shell("TMPDIR=" + Quoted(dir.path().toStdString()) + " " + Program() + " --machine " +
              Quoted(std::string(TORVEK_MACHINES) + "/athlon64-venice.profile") + " --html " +
              Quoted(page));
    EXPECT_EQ(run.signal, 0) << run.out;
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(page)));
}
}  // namespace
}  // namespace torvek::viewer
