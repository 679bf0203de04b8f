// The command-line options "-mult", "-volt" and "-ghost", on emulated K7 and K8 processors with
// frequency control (the library really changes their FID and VID).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fidvid_support.h"
#include "viewer/core/options.h"
#include "viewer_support.h"

namespace torvek::viewer::testing {
namespace {

constexpr const char* kK7 = kK7Profile;
constexpr const char* kK8 = kK8Profile;

struct Box {
    std::string text, title;
};

struct Case {
    const char* profile;  // shipped profile
    const char* status;   // "" or the status register as "HIGH LOW"
    const char* commandLine;
    std::vector<Box> boxes;
    int32_t fid, vid;  // the processor's current codes afterwards
};

constexpr const char* kMult = "Cannot set new multiplier";
constexpr const char* kVolt = "Cannot set new voltage";

// K7 as shipped: FID 15 (x10.5) and VID 12 (1.40 V) current, start-up and maximum.
// K8 (status 00000204 000c0a02): maximum FID 12 (x10), start-up 10, current FID 2 (x5); maximum
// VID 0 (1.55 V), start-up 2, current VID 4 (1.45 V); the control register holds the same codes.
constexpr const char* kK8Status = "00000204 000c0a02";
constexpr const char* kK8Control = "00000000 00000402";

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // K7: the multiplier by its table (12.5 is code 3), no maximum check.
        {kK7, "", "-MULT(12.5)", {}, 3, 12},
        {kK7, "", "-mult (12)", {{"Wrong syntax in ''-mult''", kMult}}, 15, 12},
        // Five characters between the brackets are one too many, whatever they read.
        {kK7, "", "-mult(12.25)", {{"Wrong syntax in ''-mult''", kMult}}, 15, 12},
        {kK7, "", "-mult(9.25)", {{"Invalid multiplier setting entered", kMult}}, 15, 12},
        {kK7, "", "-mult(12.50)", {{"Wrong syntax in ''-mult''", kMult}}, 15, 12},
        {kK7, "", "-mult()", {{"The multiplier x0 is too low", kMult}}, 15, 12},
        {kK7, "", "-mult(2.5)", {{"The multiplier x2.5 is too low", kMult}}, 15, 12},
        {kK7, "", "-mult(24.5)", {{"The multiplier x24.5 is too high", kMult}}, 15, 12},
        {kK7, "", "-mult(18.5)", {}, 15, 12},  // a half the table does not hold: nothing
        {kK7, "", "-mult(3)", {}, 16, 12},
        {kK7, "", "-mult(24)", {}, 31, 12},
        {kK7, "", "-mult12.5)", {{"Wrong syntax in ''-mult''", kMult}}, 15, 12},
        {kK7, "", "-mult(12.5", {{"Wrong syntax in ''-mult''", kMult}}, 15, 12},
        {kK7, "", "-mult( 5x)", {}, 4, 12},  // lenient reading: blanks skipped, stops at x
        {kK7, "", "-volt(1.325)", {{"Invalid voltage setting entered", kVolt}}, 15, 12},
        {kK7, "", "-volt(1.275)", {}, 15, 16},
        {kK7, "", "-volt(2)", {}, 15, 0},
        {kK7, "", "-volt(0.925)", {}, 15, 30},
        {kK7, "", "-volt(0.9)", {{"The voltage 0.9v is too low", kVolt}}, 15, 12},
        {kK7, "", "-volt(2.05)", {{"The voltage 2.05v is too high", kVolt}}, 15, 12},
        {kK7, "", "-volt(1.2750)", {{"Wrong syntax in ''-volt''", kVolt}}, 15, 12},
        {kK7, "", "-volt (1.3)", {{"Wrong syntax in ''-volt''", kVolt}}, 15, 12},
        {kK7, "", "x -mult(5) y -VOLT(1.5) z", {}, 4, 10},
        // Both messages, multiplier first.
        {kK7,
         "",
         "-volt(3) -mult(1)",
         {{"The multiplier x1 is too low", kMult}, {"The voltage 3v is too high", kVolt}},
         15,
         12},
        // K8: code = (m - 4) * 2, within the processor's maximum; VID = (1.55 - v) / 0.025.
        {kK8, kK8Status, "-mult(30)", {{"The multiplier x30 is too high", kMult}}, 2, 4},
        {kK8, kK8Status, "-mult(4.5)", {}, 1, 4},
        {kK8, kK8Status, "-mult(10)", {}, 12, 4},
        {kK8, kK8Status, "-mult(10.5)", {{"The multiplier x10.5 is too high", kMult}}, 2, 4},
        {kK8, kK8Status, "-mult(3.5)", {{"The multiplier x3.5 is too low", kMult}}, 2, 4},
        {kK8, kK8Status, "-volt(1.325)", {}, 2, 9},
        {kK8, kK8Status, "-volt(1.55)", {}, 2, 0},
        {kK8, kK8Status, "-volt(0.8)", {}, 2, 30},
        {kK8, kK8Status, "-volt(.8)", {}, 2, 30},
        {kK8, kK8Status, "-volt(1.350)", {}, 2, 8},
        {kK8, kK8Status, "-volt(1.33)", {{"Invalid voltage setting entered", kVolt}}, 2, 4},
        {kK8, kK8Status, "-volt(1.56)", {{"The voltage 1.56v is too high", kVolt}}, 2, 4},
        {kK8, kK8Status, "-volt(0.79)", {{"The voltage 0.79v is too low", kVolt}}, 2, 4},
        {kK8, kK8Status, "-mult(9) -volt(1.35) -ghost", {}, 10, 8},
    };
    return cases;
}

// The codes the processor reports once any change has ended: a K7 voltage change is not waited
// for and stays pending for the next three status reads of the emulated machine.
FidVidRecord Settled(ProbeApi& probe) {
    FidVidRecord r{};
    for (int read = 0; read < 4; ++read) EXPECT_TRUE(probe.RetFIDVID(r));
    return r;
}

// The library, noting the codes the processor is left at when the program ends: the exit routine
// unloads the driver, after which no register can be read.
class RecordingLibraryProbe : public LibraryProbe {
  public:
    using LibraryProbe::LibraryProbe;
    bool DrvUnload() override {
        atExit = Settled(*this);
        return LibraryProbe::DrvUnload();
    }
    std::optional<FidVidRecord> atExit;
};

// As LibraryViewer, on the recording library.
std::unique_ptr<TestViewer> RecordingLibraryViewer(const std::string& profileText) {
    static int serial = 0;
    auto t = std::make_unique<TestViewer>();
    const std::string dir = t->lockDir.path().toStdString();
    const std::string profilePath = dir + "/machine.profile";
    std::ofstream(profilePath) << profileText;
    const std::string copy = dir + "/libtorvek-options-" + std::to_string(++serial) + ".so";
    std::filesystem::copy_file(TORVEK_LIBRARY, copy);
    auto probe = std::make_unique<RecordingLibraryProbe>(copy, profilePath);
    ViewerOptions options;
    TestViewer* raw = t.get();
    options.commandLine = [raw] { return raw->commandLine; };
    options.lockDirectory = dir;
    options.terminate = [raw] { ++raw->terminated; };
    t->viewer = std::make_unique<Viewer>(std::move(probe), Machine(profileText), t->boxes,
                                         t->dialogs, options);
    return t;
}

// The codes now, or those the processor was left at when the program ended.
FidVidRecord Codes(TestViewer& t) {
    auto& probe = dynamic_cast<RecordingLibraryProbe&>(t.viewer->probe());
    if (probe.atExit) return *probe.atExit;
    return Settled(probe);
}

std::unique_ptr<TestViewer> CaseMachine(const Case& c) {
    std::string profile = ShippedProfile(c.profile);
    if (*c.status != '\0') profile = WithFidVid(profile, c.status, kK8Control);
    return RecordingLibraryViewer(profile);
}

TEST(CommandLineOptions, TableOfCasesOnEmulatedK7AndK8) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.commandLine);
        auto t = CaseMachine(c);
        t->commandLine = c.commandLine;
        const bool ghost = ContainsNoCase(c.commandLine, "-ghost");
        EXPECT_EQ(t->viewer->StartUp(), !ghost);
        EXPECT_EQ(t->terminated, ghost ? 1 : 0);
        ASSERT_EQ(t->boxes.boxes.size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(t->boxes.boxes[i].text, c.boxes[i].text);
            EXPECT_EQ(t->boxes.boxes[i].title, c.boxes[i].title);
            EXPECT_EQ(t->boxes.boxes[i].icon, BoxIcon::Exclamation);
        }
        const FidVidRecord r = Codes(*t);
        EXPECT_EQ(r.CurrentFid, c.fid);
        EXPECT_EQ(r.CurrentVid, c.vid);
    }
}

// The shipped K8 (9 x 200 MHz, FID 10, VID 0) started as
//   torvek --machine machines/athlon64-clawhammer-fidvid.profile "-mult(9)" "-volt(1.35)" -ghost
// ends without a window and leaves the processor at FID (9 - 4) x 2 = 10 and VID
// (1.55 - 1.35) / 0.025 = 8.
TEST(CommandLineOptions, GhostOnTheShippedK8LeavesFid10AndVid8) {
    auto t = RecordingLibraryViewer(ShippedProfile(kK8));
    t->commandLine = "-mult(9) -volt(1.35) -ghost";
    EXPECT_FALSE(t->viewer->StartUp());
    EXPECT_EQ(t->terminated, 1);
    EXPECT_TRUE(t->boxes.boxes.empty());
    EXPECT_FALSE(t->main().isVisible());
    const auto& probe = dynamic_cast<RecordingLibraryProbe&>(t->viewer->probe());
    ASSERT_TRUE(probe.atExit.has_value());
    const FidVidRecord r = *probe.atExit;
    EXPECT_EQ(r.CurrentFid, 10);
    EXPECT_EQ(r.CurrentVid, 8);
}

// The program itself with that command line: exit status 0, no window (a message box would wait
// for the user and the run would time out).
TEST(CommandLineOptions, ProgramOnTheShippedK8ExitsZero) {
    QTemporaryDir runtime;
    const std::string command = "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" +
                                runtime.path().toStdString() + "' timeout 20 '" + TORVEK_PROGRAM +
                                "' --machine '" + TORVEK_MACHINES + "/" + kK8 +
                                "' '-mult(9)' '-volt(1.35)' -ghost";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CommandLineOptions, ReappliedOnEveryRefreshWithTheirMessages) {
    auto t = RecordingLibraryViewer(ShippedProfile(kK7));
    t->commandLine = "-mult(12.5) -volt(0.5)";
    ASSERT_TRUE(t->viewer->StartUp());
    EXPECT_EQ(Codes(*t).CurrentFid, 3);
    ASSERT_EQ(t->boxes.boxes.size(), 1u);
    EXPECT_EQ(t->boxes.boxes[0].text, "The voltage 0.5v is too low");
    // A change made meanwhile is set back by the next refresh.
    t->viewer->probe().SetFID(15);
    EXPECT_EQ(Codes(*t).CurrentFid, 15);
    t->viewer->Refresh();
    EXPECT_EQ(Codes(*t).CurrentFid, 3);
    ASSERT_EQ(t->boxes.boxes.size(), 2u);
    EXPECT_EQ(t->boxes.boxes[1].text, "The voltage 0.5v is too low");
}

TEST(CommandLineOptions, IgnoredWithoutFidControlGhostStillEnds) {
    // The Pentium 4 has no FID control: no message, and "-ghost" (any case) ends the program.
    auto t = LibraryViewer(ShippedProfile("pentium4-northwood.profile"));
    t->commandLine = "-mult(30) -volt(9) -GHOST";
    EXPECT_FALSE(t->viewer->StartUp());
    EXPECT_EQ(t->terminated, 1);
    EXPECT_TRUE(t->boxes.boxes.empty());
}

// A K7 with FID control on the stand-in library: nothing is set unless the command line asks.
TEST(CommandLineOptions, NothingIsSetWithoutMultOrVolt) {
    for (const char* commandLine : {"", "-ghost", "-other", "-multi", "mult(9) volt(1.5)"}) {
        SCOPED_TRACE(commandLine);
        auto probe = std::make_unique<FakeProbe>();
        probe->cpu().cpu.Vendor = "AuthenticAMD";
        probe->cpu().step.Family = 6;
        probe->cpu().std.FidControl = kTrue;
        auto t = FakeViewer(std::move(probe));
        t->commandLine = commandLine;
        t->viewer->StartUp();
        if (!t->viewer->ended()) t->main().button(kButtonFidVid)->trigger();  // opens the window
        EXPECT_EQ(t->fake->count("SetFID"), 0);
        EXPECT_EQ(t->fake->count("SetVID"), 0);
    }
}

TEST(CommandLineOptions, LenientNumbers) {
    struct Number {
        const char* text;
        double value;
    };
    const Number numbers[] = {{"12.5", 12.5}, {"  9", 9},  {"1.2.3", 1.2}, {"", 0},
                              {".", 0},       {"-5", 0},   {"7x", 7},      {"0.8", 0.8},
                              {"12.", 12},    {".5", 0.5}, {"1 2", 1}};
    for (const Number& n : numbers) EXPECT_EQ(ReadLenientNumber(n.text), n.value) << n.text;
}

TEST(CommandLineOptions, ArgumentPositions) {
    struct Found {
        const char* commandLine;
        bool present, ok;
        const char* text;
    };
    const Found cases[] = {
        {"", false, false, ""},
        {"-mult(9)", true, true, "9"},
        {"-Mult(12.5) -mult(3)", true, true, "12.5"},  // the first occurrence counts
        {"-mult(12.50)", true, false, ""},
        {"-mult (9)", true, false, ""},
        {"-mult", true, false, ""},
        {"-mult)9(", true, false, ""},
        {"-mult(9", true, false, ""},
        {"-mult() x", true, true, ""},
        {"a(-mult)b", true, false, ""},
    };
    for (const Found& f : cases) {
        const OptionArgument a = FindOptionArgument(f.commandLine, "-mult", 4);
        EXPECT_EQ(a.present, f.present) << f.commandLine;
        EXPECT_EQ(a.syntaxOk, f.ok) << f.commandLine;
        EXPECT_EQ(a.text, f.text) << f.commandLine;
    }
}

}  // namespace
}  // namespace torvek::viewer::testing
