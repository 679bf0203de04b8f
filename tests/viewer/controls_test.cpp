// The sunken frame, the main window's control arrays, the FID/VID tables and the command line.
#include <gtest/gtest.h>

#include <QImage>

#include "viewer/core/fidvid_tables.h"
#include "viewer/core/instance.h"
#include "viewer/core/main_window.h"
#include "viewer/windows/label_frame.h"

namespace torvek::viewer {
namespace {

TEST(LabelFrame, LinesFollowTheSize) {
    LabelFrame frame(true);
    frame.resize(1890 / 15, 285 / 15);
    const auto lines = frame.lines();
    EXPECT_EQ(lines[0].from, QPoint(0, 0));
    EXPECT_EQ(lines[0].to, QPoint(1875, 0));
    EXPECT_EQ(lines[1].from, QPoint(0, 270));
    EXPECT_EQ(lines[1].to, QPoint(1890, 270));
    EXPECT_EQ(lines[2].from, QPoint(0, 0));
    EXPECT_EQ(lines[2].to, QPoint(0, 270));
    EXPECT_EQ(lines[3].from, QPoint(1875, 0));
    EXPECT_EQ(lines[3].to, QPoint(1875, 270));
}

TEST(LabelFrame, SunkenOnNtAllShadowElsewhere) {
    for (bool nt : {true, false}) {
        LabelFrame frame(nt);
        frame.resize(40, 19);
        const auto lines = frame.lines();
        EXPECT_EQ(lines[0].color, QPalette::Dark);
        EXPECT_EQ(lines[2].color, QPalette::Dark);
        const QPalette::ColorRole lower = nt ? QPalette::Light : QPalette::Dark;
        EXPECT_EQ(lines[1].color, lower);
        EXPECT_EQ(lines[3].color, lower);

        // What is drawn: top and left in the shadow colour, bottom and right in the other.
        const QImage image = frame.grab().toImage();
        const QColor shadow = frame.palette().color(QPalette::Dark);
        const QColor other = frame.palette().color(lower);
        EXPECT_EQ(image.pixel(20, 0), shadow.rgb());
        EXPECT_EQ(image.pixel(0, 9), shadow.rgb());
        EXPECT_EQ(image.pixel(20, 18), other.rgb());
        EXPECT_EQ(image.pixel(39, 9), other.rgb());
    }
}

TEST(MainWindowControls, ArraysAreIndexedAndTagged) {
    MainWindow window(true);
    struct Row {
        int caption;
        const char* text;
        const char* tag;
        int value;  // -1: none
    };
    const Row rows[] = {
        {0, "CPU Vendor:", "-2", 0},
        {27, "Platform:", "-1", 24},
        {1, "Processor:", "0", 1},
        {32, "Version:", "1", 31},
        {3, "CPU Type:", "2", 3},
        {7, "APIC ID:", "1", 25},
        {2, "Name String:", "3", 2},
        {16, "Instructions:", "19", 13},
        {11, "Family:", "5", 7},
        {9, "Model:", "6", 8},
        {10, "Stepping:", "7", 9},
        {25, "Process:", "11", 22},
        {14, "Ext. Family:", "8", 10},
        {12, "Ext. Model:", "9", 11},
        {13, "Brand ID:", "10", 12},
        {24, "Revision:", "12", 21},
        {28, "CPU Speed:", "50", 27},
        {29, "CPU Multiplier:", "52", 28},
        {30, "CPU FSB Speed:", "53", 29},
        {8, "Bus Speed:", "54", 26},
        {4, "L1 Instr. Cache size:", "13", 4},
        {5, "L1 Data Cache size:", "14", 5},
        {6, "L2 Cache size:", "15", 6},
        {22, "L3 Cache size:", "55", 20},
        {23, "Select CPU:", "NoEdit", -1},
    };
    int captions = 0;
    for (const Row& row : rows) {
        ASSERT_TRUE(HasCaption(window.captions, row.caption)) << row.text;
        EXPECT_EQ(window.captions.at(row.caption)->text(), row.text);
        EXPECT_EQ(window.captions.at(row.caption)->tag, row.tag) << row.text;
        ++captions;
        if (row.value < 0) continue;
        ASSERT_TRUE(window.values.has(row.value)) << row.text;
        EXPECT_EQ(window.values.at(row.value)->tag, row.tag) << row.text;
        EXPECT_TRUE(window.valueFrames.has(row.value));
    }
    EXPECT_EQ(window.captions.items().size(), static_cast<size_t>(captions));
    EXPECT_EQ(window.values.items().size(), static_cast<size_t>(captions - 1));
    EXPECT_FALSE(HasCaption(window.captions, 15));  // a gap
    EXPECT_FALSE(HasCaption(window.captions, 60));

    // Design texts and states.
    EXPECT_EQ(window.values.at(25)->text(), "7");
    EXPECT_EQ(window.values.at(20)->text(), "N/A");
    EXPECT_FALSE(window.captions.at(22)->isEnabled());
    EXPECT_FALSE(window.captions.at(23)->isEnabled());
    EXPECT_FALSE(window.captions.at(7)->isVisibleTo(&window));

    // Frames: there is no frame 2; "CPU && Bus Speed" shows one ampersand.
    EXPECT_EQ(window.frames.at(1)->title(), "Processor Information");
    EXPECT_EQ(window.frames.at(0)->title(), "CPUID Information");
    EXPECT_EQ(window.frames.at(4)->title(), "CPU && Bus Speed");
    EXPECT_EQ(window.frames.at(3)->title(), "Basic Cache Information");
    EXPECT_FALSE(window.frames.has(2));
    EXPECT_EQ(window.frames.at(4)->geometry(), QRect(2, 258, 201, 105));
}

TEST(MainWindowControls, PlacesValuesInTheirFramesAndCaptionsBesideThem) {
    MainWindow window(true);
    // "CPU Vendor:" row: value at 1170,330 (twips) inside the processor frame, 1185 wide; its
    // sunken frame 30 twips higher and 285 high.
    EXPECT_EQ(window.values.at(0)->geometry(), QRect(78, 22, 79, 15));
    EXPECT_EQ(window.valueFrames.at(0)->geometry(), QRect(78, 20, 79, 19));
    EXPECT_EQ(window.values.at(13)->geometry().topLeft(), QPoint(78, 102));  // fifth row
    EXPECT_EQ(window.values.at(21)->geometry(), QRect(333, 42, 62, 15));
    // Every caption ends left of its value and inside its frame; none overlaps another label.
    for (const auto& [index, caption] : window.captions.items()) {
        const QRect c = caption->geometry();
        EXPECT_GE(c.left(), 0) << caption->text().toStdString();
        for (const auto& [vindex, value] : window.values.items()) {
            if (value->parentWidget() != caption->parentWidget()) continue;
            EXPECT_FALSE(c.intersects(value->geometry()))
                << caption->text().toStdString() << " " << c.left() << "-" << c.right()
                << " / value " << vindex << " " << value->geometry().left() << "-"
                << value->geometry().right();
        }
    }
    EXPECT_EQ(window.size(), QSize(407, 365));
}

TEST(FidVidTables, BuiltOnceAtStartUp) {
    const FidVidTables t = InitFidVidTables();
    EXPECT_EQ(t.FidMultipliers[0], 11.0f);
    EXPECT_EQ(t.FidMultipliers[3], 12.5f);
    EXPECT_EQ(t.FidMultipliers[16], 3.0f);
    EXPECT_EQ(t.FidMultipliers[31], 24.0f);
    const std::array<float, 32> sorted = {
        3,  4,     5,  5.5f,  6,  6.5f, 7,  7.5f,  8,  8.5f, 9,  9.5f, 10, 10.5f, 11, 11.5f,
        12, 12.5f, 13, 13.5f, 14, 15,   16, 16.5f, 17, 18,   19, 20,   21, 22,    23, 24};
    EXPECT_EQ(t.SortedMultipliers, sorted);
    EXPECT_EQ(t.VidVoltages[0], 2.0f);
    EXPECT_EQ(t.VidVoltages[3], 1.85f);
    EXPECT_EQ(t.VidVoltages[14], 1.3f);
    EXPECT_EQ(t.VidVoltages[15], 0.0f);
    EXPECT_EQ(t.VidVoltages[16], 1.275f);
    EXPECT_EQ(t.VidVoltages[30], 0.925f);
    EXPECT_EQ(t.VidVoltages[31], 0.0f);
    EXPECT_EQ(t.VidVoltages[36], 0.8f);
    EXPECT_EQ(t.VidVoltages[37], 1.525f);
    EXPECT_EQ(t.VidVoltages[41], 1.325f);
}

TEST(CommandLine, ArgumentsAfterTheProgramWithoutTheMachineOption) {
    EXPECT_EQ(CommandLineText({"torvek"}), "");
    EXPECT_EQ(CommandLineText({"torvek", "-mult(9)", "-ghost"}), "-mult(9) -ghost");
    EXPECT_EQ(CommandLineText({"torvek", "--machine", "m.profile", "-GHOST"}), "-GHOST");
}

}  // namespace
}  // namespace torvek::viewer
