// Row, frame and whole-window copies of the main window, and the screen shot.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QSet>

#include "viewer/windows/cache_window.h"
#include "viewer/windows/flags_window.h"
#include "window_test_support.h"

namespace {

using namespace windowtest;

FakeProcessor Athlon64() {
    FakeProcessor p;
    p.cpu.Vendor = "AuthenticAMD";
    p.cpu.Name = "AMD Athlon 64 3200+ (Venice)";
    p.cpu.BrandString = "AMD Athlon(tm) 64 Processor 3200+";
    p.cpu.Type = "Original OEM processor";
    p.cpu.Package = "Socket 939";
    p.cpu.RevisionMajor = 3;
    p.cpu.RevisionMinor = 2;
    p.step.Family = 15;
    p.step.Model = 15;
    p.step.ExtModel = 2;
    p.step.Process = "90nm";
    p.step.Revision = "E3";
    p.speed.CoreClock = 2000;
    p.speed.BusClock = 160;
    p.speed.Multiplier = 12.5f;
    p.speed.MinMultiplier = 4;
    p.speed.MaxMultiplier = 12.5f;
    p.speed.BusText = " 800MHz HyperTransport";
    p.l1.CodeSize = "64KBytes";
    p.l1.DataSize = "64KBytes";
    p.l2.DataSize = "512KBytes";
    p.ext.MMX = p.ext.MMXExt = p.ext.ThreeDNow = p.ext.ThreeDNowExt = p.ext.LM = kTrue;
    p.std.SSE = p.std.SSE2 = p.std.SSE3 = kTrue;
    return p;
}

// No clock measured: the speed rows but the first are greyed.
FakeProcessor Pentium4() {
    FakeProcessor p;
    p.cpu.Vendor = "GenuineIntel";
    p.cpu.Name = "Intel Pentium 4 (Northwood)";
    p.cpu.Type = "Original OEM processor";
    p.cpu.Package = "Socket 478";
    p.cpu.PlatformId = 2;
    p.step.Family = 15;
    p.step.Model = 2;
    p.step.Stepping = 4;
    p.step.BrandId = 9;
    p.step.Process = "130nm";
    p.step.Revision = "B0";
    p.l1.CodeSize = "12KuOps";
    p.l1.DataSize = "8KBytes";
    p.l2.DataSize = "512KBytes";
    return p;
}

TEST(CopyByTag, RowsOfTheMainWindow) {
    auto t = StartedFake(Athlon64());
    MainWindow& main = t->viewer->mainWindow();

    // The clock value's own leading blank separates it from the caption.
    DoubleClick(main.values.at(27));
    EXPECT_EQ(ClipboardText(), "CPU Speed: 2000.00MHz");
    // The multiplier has no blank at either end: one is put in.
    DoubleClick(main.captions.at(29));
    EXPECT_EQ(ClipboardText(), "CPU Multiplier: x 12.5 (4 - 12.5)");
    // The hidden APIC row shares Tag 1 and has the lower caption index.
    DoubleClick(main.values.at(31));
    EXPECT_EQ(ClipboardText(), "APIC ID: 7  3.2");
    // An empty value adds two blanks; the last character is cut.
    t->fake->cpu().step.Process.clear();
    t->viewer->RefreshAll(false);
    DoubleClick(main.values.at(22));
    EXPECT_EQ(ClipboardText(), "Process: ");
    // No value carries "NoEdit": the caption without its colon.
    CopyByTag(main, QStringLiteral("NoEdit"));
    EXPECT_EQ(ClipboardText(), "Select CPU");
    // A Tag no label carries leaves the clipboard alone.
    MarkClipboard();
    CopyByTag(main, QStringLiteral("99"));
    EXPECT_EQ(ClipboardText(), "marker");
}

TEST(CopyByTag, TakesTheFirstCaptionAndEveryValueInIndexOrder) {
    ControlArray<TagLabel> captions, values;
    QWidget owner;
    auto label = [&owner](const char* text, const char* tag) {
        return new TagLabel(QString::fromLatin1(text), QString::fromLatin1(tag), &owner);
    };
    captions.set(5, label("Second:", "4"));
    captions.set(2, label("First:", "4"));
    values.set(40, label("c ", "4"));
    values.set(3, label("a", "4"));
    values.set(7, label("", "4"));
    values.set(61, label("beyond", "4"));  // past the last index the copy reads
    values.set(9, label("other", "5"));
    EXPECT_EQ(RowCopyText(captions, values, QStringLiteral("4")), "First: a   c ");
    EXPECT_EQ(RowCopyText(captions, values, QStringLiteral("6")), "");
    // Hidden and greyed labels count like the others.
    values.at(3)->hide();
    values.at(3)->setEnabled(false);
    EXPECT_EQ(RowCopyText(captions, values, QStringLiteral("4")), "First: a   c ");
}

TEST(CopyMain, WholeWindowOnAnAthlon64) {
    auto t = StartedFake(Athlon64());
    MarkClipboard();
    t->viewer->mainWindow().button(kButtonCopy)->trigger();
    EXPECT_EQ(ClipboardText(),
              "Processor #1\r\n"
              "\r\n"
              "Processor Information:\r\n"
              "CPU Vendor: AuthenticAMD Platform: Socket 939\r\n"
              "Processor: AMD Athlon 64 3200+ (Venice) Version: 3.2\r\n"
              "CPU Type: Original OEM processor\r\n"
              "Name String: AMD Athlon(tm) 64 Processor 3200+\r\n"
              "Instructions: MMX (Ext), 3DNow (Ext), SSE, SSE2, SSE3, x64\r\n"
              "\r\n"
              "CPUID Information:\r\n"
              "Standard: Family: F Model: F Stepping: 0\r\n"
              "Extened: Ext. Family: 0 Ext. Model: 2 Brand ID: 0\r\n"
              "Process: 90nm\r\n"
              "Revision: E3\r\n"
              "\r\n"
              "CPU & Bus Speed:\r\n"
              "CPU Speed:  2000.00MHz\r\n"
              "CPU Multiplier: x 12.5 (4 - 12.5)\r\n"
              "Source Speed:  160.00MHz\r\n"
              "HTT Speed:  800MHz HyperTransport\r\n"
              "\r\n"
              "Basic Cache Information:\r\n"
              "L1 Instr. Cache size: 64KBytes\r\n"
              "L1 Data Cache size: 64KBytes\r\n"
              "L2 Cache size: 512KBytes\r\n");
}

TEST(CopyMain, TheL3RowComesTwiceWhenShown) {
    FakeProcessor p = Athlon64();
    p.l3 = "1024KBytes";
    auto t = StartedFake(p);
    t->viewer->CopyMain(true, false, false, true);
    const QString text = ClipboardText();
    // The processor section joins caption and value with nothing between them.
    EXPECT_TRUE(
        text.contains("Name String: AMD Athlon(tm) 64 Processor 3200+\r\n"
                      "L3 Cache size:1024KBytes\r\n"
                      "Instructions:"));
    EXPECT_TRUE(text.endsWith("L2 Cache size: 512KBytes\r\nL3 Cache size: 1024KBytes\r\n"));
}

TEST(CopyMain, FrameCopiesOnAPentium4) {
    auto t = StartedFake(Pentium4());
    MainWindow& main = t->viewer->mainWindow();
    // The CPUID frame begins with an empty line and uses the Intel captions.
    DoubleClick(main.frames.at(kFrameCpuid));
    EXPECT_EQ(ClipboardText(),
              "\r\n"
              "CPUID Information:\r\n"
              "Standard: Family: F Model: 2 Stepping: 4\r\n"
              "Extened: Ext. Family: 0 Ext. Model: 0 Brand ID: 9\r\n"
              "Process: 130nm\r\n"
              "Stepping: B0\r\n");
    // The CPU Speed line comes also when greyed; the other greyed rows do not.
    DoubleClick(main.frames.at(kFrameSpeed));
    EXPECT_EQ(ClipboardText(), "\r\nCPU & Bus Speed:\r\nCPU Speed:  N/A\r\n");
    // The processor frame begins with the selector's entry.
    DoubleClick(main.frames.at(kFrameProcessor));
    EXPECT_TRUE(ClipboardText().startsWith(
        "Processor #1\r\n\r\nProcessor Information:\r\n"
        "CPU Vendor: GenuineIntel Platform: Socket 478\r\n"
        "Processor: Intel Pentium 4 (Northwood) Platform ID: 2\r\n"
        "CPU Type: Original OEM processor\r\n"
        "Instructions: \r\n"));  // no brand string: the greyed row is left out
    DoubleClick(main.frames.at(kFrameCache));
    EXPECT_EQ(ClipboardText(),
              "\r\nBasic Cache Information:\r\n"
              "Trace Cahe: 12KuOps\r\n"
              "L1 Data Cache size: 8KBytes\r\n"
              "L2 Cache size: 512KBytes\r\n");
}

// Colours of a picture: a blank one has one.
int Colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
    }
    return static_cast<int>(seen.size());
}

TEST(ScreenShot, SavesTheWindowAsABitmapAndLeavesItOnTheClipboard) {
    auto t = StartedFake(Athlon64());
    MainWindow& main = t->viewer->mainWindow();
    main.show();
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/shot";
    t->dialogs.answers = {name};
    MarkClipboard();
    main.button(kButtonScreenShot)->trigger();

    ASSERT_EQ(t->dialogs.shown.size(), 1u);
    EXPECT_EQ(t->dialogs.shown[0].title, "Save screen shot");
    EXPECT_EQ(t->dialogs.shown[0].filter, "Bitmap (*.bmp)|*.bmp");
    EXPECT_EQ(t->dialogs.shown[0].defaultExtension, "bmp");

    QFile file(QString::fromStdString(name + ".bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(2), "BM");
    file.close();
    QImage saved;
    ASSERT_TRUE(saved.load(file.fileName(), "BMP"));
    EXPECT_EQ(saved.size(), main.size());
    EXPECT_GT(Colours(saved), 3);
    // The picture replaced the text on the clipboard.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    EXPECT_FALSE(data->hasText());

    // The dialog offers the last name again.
    t->dialogs.answers = {std::nullopt};
    main.button(kButtonScreenShot)->trigger();
    ASSERT_EQ(t->dialogs.shown.size(), 2u);
    EXPECT_EQ(t->dialogs.shown[1].fileName, name + ".bmp");
    EXPECT_TRUE(t->boxes.boxes.empty());
}

TEST(ScreenShot, CancelWritesNothingAndKeepsTheClipboard) {
    auto t = StartedFake(Athlon64());
    t->viewer->mainWindow().show();
    QTemporaryDir dir;
    t->dialogs.answers = {std::nullopt};
    MarkClipboard();
    t->viewer->ScreenShot();
    EXPECT_EQ(ClipboardText(), "marker");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(t->dialogs.shown.size(), 1u);
}

TEST(ScreenShot, AnHtmlNameIsNotOfferedAndAFailedWriteIsTold) {
    auto t = StartedFake(Athlon64());
    t->viewer->mainWindow().show();
    t->viewer->saveDialog.filter = kHtmlFilter;
    t->viewer->saveDialog.fileName = "/tmp/report.htm";
    t->dialogs.answers = {std::string("/nonexistent-directory/shot.bmp")};
    t->viewer->ScreenShot();
    ASSERT_EQ(t->dialogs.shown.size(), 1u);
    EXPECT_EQ(t->dialogs.shown[0].fileName, "");
    EXPECT_EQ(t->dialogs.shown[0].filter, kBitmapFilter);
    EXPECT_FALSE(QFile::exists("/nonexistent-directory/shot.bmp"));
    ASSERT_EQ(t->boxes.boxes.size(), 1u);
    EXPECT_EQ(t->boxes.boxes[0].text,
              "Cannot write /nonexistent-directory/shot.bmp: No such file or directory");
    EXPECT_EQ(t->boxes.boxes[0].title, "Save screen shot");
    EXPECT_EQ(t->boxes.boxes[0].icon, BoxIcon::Exclamation);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
}

TEST(ScreenShot, DetailWindowsShootThemselves) {
    auto t = StartedFake(Athlon64());
    QTemporaryDir dir;
    auto& flags = static_cast<FlagsWindow&>(t->viewer->flagsWindow());
    auto& cache = static_cast<CacheWindow&>(t->viewer->cacheWindow());
    struct Case {
        QWidget* window;
        QAction* button;
        const char* file;
    } cases[] = {
        {&flags, flags.toolbar()->button(kDetailScreenShot), "/flags.bmp"},
        {&cache, cache.toolbar()->button(kDetailScreenShot), "/cache.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        c.window->show();
        t->dialogs.answers = {dir.path().toStdString() + c.file};
        c.button->trigger();
        QImage saved;
        ASSERT_TRUE(saved.load(dir.path() + QString::fromLatin1(c.file), "BMP"));
        EXPECT_EQ(saved.size(), c.window->size());
        EXPECT_GT(Colours(saved), 3);
        c.window->hide();
    }
}

}  // namespace
