// The feature flags window on the shipped AMD and Intel profiles.
#include <gtest/gtest.h>

#include <map>

#include "viewer/windows/flags_window.h"
#include "window_test_support.h"

namespace {

using namespace windowtest;

constexpr const char* kTrue = "Supported";
constexpr const char* kFalse = "Not Supported";

FlagsWindow& Flags(std::unique_ptr<TestViewer>& t) {
    return static_cast<FlagsWindow&>(t->viewer->flagsWindow());
}

QString ValueOf(FlagsWindow& w, int tag) {
    return w.values.at(tag)->text();
}

// Standard EDX 078BFBFF, ECX 00000001; extended EDX E3D3FBFF (family 15): everything but PSN,
// DS, ACPI, SS, HTT (bit 28 clear) and TM, which are Intel's.
const std::map<int, const char*> kVeniceNotSupported = {
    {18, "PSN:"}, {20, "DS:"}, {21, "ACPI:"}, {26, "SS:"}, {27, "HTT:"}, {13, "TM:"}, {29, "MPC:"}};

TEST(FlagsWindow, AmdShowsEveryFlagOfItsOwnRecords) {
    auto t = StartedProfile("athlon64-venice.profile");
    ASSERT_FALSE(t->viewer->ended());
    FlagsWindow& w = Flags(t);
    for (int tag = 0; tag <= 35; ++tag) {
        SCOPED_TRACE(tag);
        const bool no = kVeniceNotSupported.count(tag) > 0;
        EXPECT_EQ(ValueOf(w, tag), QString::fromLatin1(no ? kFalse : kTrue));
    }
    EXPECT_EQ(w.captions.at(28)->text(), "SEP:");
    EXPECT_EQ(w.captions.at(28)->toolTip(), "SYSCAL and SYSRET Instructions");
    EXPECT_EQ(w.captions.at(35)->text(), "X86-64:");
    EXPECT_EQ(w.captions.at(21)->toolTip(), "Thermal Monitor and Software Controlled Facilities");
}

TEST(FlagsWindow, AmdWholeCopyHasThirtyAndSixLines) {
    auto t = StartedProfile("athlon64-venice.profile");
    FlagsWindow& w = Flags(t);
    MarkClipboard();
    w.toolbar()->button(kDetailCopy)->trigger();
    const QString text = ClipboardText();
    QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 1 + 30 + 1 + 1 + 6 + 1);  // the last line ends with CR LF too
    EXPECT_EQ(lines[0], "Standard Feature Flags:");
    EXPECT_EQ(lines[1], "Floating Point Unit (FPU): Supported");
    EXPECT_EQ(lines[28], "Hyper Threading (HTT): Not Supported");
    // SSE3 and X86-64 come after HTT (their Tags are 34 and 35).
    EXPECT_EQ(lines[29],
              "Streaming SIMD (Single Instruction, Multiple Data) Extensions 3 (SSE3): Supported");
    EXPECT_EQ(lines[30], "x86 64bit instruction set (X86-64): Supported");
    EXPECT_EQ(lines[31], "");
    EXPECT_EQ(lines[32], "Extended Feature Flags:");
    EXPECT_EQ(lines[33], "SYSCAL and SYSRET Instructions (SEP): Supported");
    EXPECT_EQ(lines[34], "Multiprocessing capability (AMD) (MPC): Not Supported");
    EXPECT_EQ(lines[35], "Multi-Media Extensions (MMX): Supported");
    EXPECT_EQ(lines[36], "Extended Multi-Media Extensions (AMD) (MMX+): Supported");
    EXPECT_EQ(lines[37], "3DNow! Instructions (AMD) (3DNow!): Supported");
    EXPECT_EQ(lines[38], "Extended 3DNow! Instructions (AMD) (3DNow!+): Supported");
    EXPECT_EQ(lines[39], "");
    EXPECT_TRUE(text.endsWith("\r\n"));
}

TEST(FlagsWindow, FrameAndRowDoubleClicks) {
    auto t = StartedProfile("athlon64-venice.profile");
    FlagsWindow& w = Flags(t);
    DoubleClick(w.frames.at(kFrameExtendedFlags));
    EXPECT_TRUE(ClipboardText().startsWith("\r\nExtended Feature Flags:\r\nSYSCAL"));
    EXPECT_EQ(ClipboardText().count("\r\n"), 8);

    DoubleClick(w.frames.at(kFrameStandardFlags));
    EXPECT_TRUE(ClipboardText().startsWith("Standard Feature Flags:\r\nFloating Point Unit"));
    EXPECT_EQ(ClipboardText().count("\r\n"), 31);

    // A row: its caption and its value, the double-click going no further than the label.
    DoubleClick(w.values.at(24));
    EXPECT_EQ(ClipboardText(), "SSE: Supported");
    DoubleClick(w.captions.at(32));
    EXPECT_EQ(ClipboardText(), "3DNow!: Supported");
}

TEST(FlagsWindow, IntelRelabelsTheExtendedRows) {
    auto t = StartedProfile("pentium4-northwood.profile");
    ASSERT_FALSE(t->viewer->ended());
    FlagsWindow& w = Flags(t);
    // Standard EDX 3FEBFBFF, ECX 0, no extended flags: all but PSN, SSE3 and X86-64.
    for (int tag = 0; tag <= 27; ++tag) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(ValueOf(w, tag), QString::fromLatin1(tag == 18 ? kFalse : kTrue));
    }
    EXPECT_EQ(ValueOf(w, 34), kFalse);
    EXPECT_EQ(ValueOf(w, 35), kFalse);

    EXPECT_EQ(w.captions.at(28)->text(), "IEM64T:");
    EXPECT_EQ(w.captions.at(28)->toolTip(), "Intel Extended Memory 64 Technology");
    EXPECT_EQ(ValueOf(w, 28), kFalse);  // the X86-64 value
    EXPECT_EQ(ValueOf(w, 30), kTrue);   // the standard MMX flag
    for (int tag : {29, 31, 32, 33}) EXPECT_EQ(ValueOf(w, tag), kFalse) << tag;
    // The relabelled caption still ends just left of its value.
    EXPECT_LE(w.captions.at(28)->geometry().right(), w.values.at(28)->x());
    EXPECT_GE(w.captions.at(28)->x(), 0);

    MarkClipboard();
    DoubleClick(w.frames.at(kFrameExtendedFlags));
    EXPECT_EQ(ClipboardText(), "marker");

    w.CopyFlags(true, true);
    const QStringList lines = ClipboardText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 1 + 30 + 1);
    EXPECT_EQ(lines[19], "Processor Serial Number (PSN): Not Supported");
    EXPECT_EQ(lines[28], "Hyper Threading (HTT): Supported");

    DoubleClick(w.values.at(28));
    EXPECT_EQ(ClipboardText(), "IEM64T: Not Supported");
}

// An Intel processor with long mode: IEM64T shows the X86-64 value, the MMX row the standard flag.
TEST(FlagsWindow, IntelWithLongModeCopiesItIntoIem64t) {
    FakeProcessor p;
    p.cpu.Vendor = "GenuineIntel";
    p.ext.LM = -1;
    p.ext.SYSCALL = -1;
    p.std.MMX = -1;
    auto t = StartedFake(p);
    FlagsWindow& w = Flags(t);
    EXPECT_EQ(ValueOf(w, 35), kTrue);
    EXPECT_EQ(ValueOf(w, 28), kTrue);
    EXPECT_EQ(ValueOf(w, 30), kTrue);
    EXPECT_EQ(ValueOf(w, 0), kFalse);
}

TEST(FlagsWindow, CloseHidesAndShowsTheMainWindowAgain) {
    FakeProcessor p;
    p.cpu.Vendor = "AuthenticAMD";
    p.std.FPU = -1;
    auto t = StartedFake(p);
    MainWindow& main = t->viewer->mainWindow();
    main.show();
    main.button(kButtonFlags)->trigger();
    FlagsWindow& w = Flags(t);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(w.pos(), main.pos());
    EXPECT_EQ(ValueOf(w, 0), kTrue);

    w.toolbar()->button(kDetailClose)->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.isEnabled());

    // The hidden window is rewritten by the next refresh.
    t->fake->cpu().std.FPU = 0;
    t->viewer->RefreshAll(false);
    EXPECT_EQ(ValueOf(w, 0), kFalse);

    // The close box does the same as the Close button.
    main.button(kButtonFlags)->trigger();
    EXPECT_TRUE(w.isVisible());
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(main.isVisible());
}

}  // namespace
