// The FID/VID control window on emulated K7 and K8 processors with frequency control, and its
// row and list rules over chosen FID/VID records.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "fidvid_support.h"
#include "viewer/windows/fidvid_window.h"
#include "viewer_support.h"

namespace torvek::viewer::testing {
namespace {

std::string Text(const QString& text) {
    return text.toLatin1().toStdString();
}

std::vector<std::string> Entries(QComboBox* box) {
    std::vector<std::string> entries;
    for (int i = 0; i < box->count(); ++i) entries.push_back(Text(box->itemText(i)));
    return entries;
}

std::string Row(FidVidWindow& w, int index) {
    return Text(w.values.at(index)->text());
}

// The clock inside a K7 multiplier row " x12.5 ( 2200.00MHz )".
double RowClock(const std::string& row) {
    const size_t open = row.find("( ");
    return open == std::string::npos ? -1 : std::atof(row.c_str() + open + 2);
}

// The FID/VID window the toolbar button opened.
FidVidWindow* OpenFromToolbar(TestViewer& t) {
    t.main().button(kButtonFidVid)->trigger();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<FidVidWindow*>(widget);
        if (window != nullptr && window->isVisible()) return window;
    }
    return nullptr;
}

// The codes the processor reports once any change has ended: a K7 voltage change is not waited
// for and stays pending for the next three status reads of the emulated machine.
FidVidRecord Codes(TestViewer& t) {
    FidVidRecord r{};
    for (int read = 0; read < 4; ++read) EXPECT_TRUE(t.viewer->probe().RetFIDVID(r));
    return r;
}

double MainClock(TestViewer& t) {
    return std::atof(t.value(27).c_str());  // " 1400.00MHz"
}

// K7 with maximum FID 3 (x12.5), start-up and current FID 15 (x10.5); maximum VID 3 (1.85 V),
// start-up and current VID 12 (1.40 V). The machine runs 1400 MHz = 10.5 x 133.33 MHz.
TEST(FidVidWindow, K7ListsRowsAndSet) {
    auto t = LibraryViewer(
        WithFidVid(ShippedProfile(kK7Profile), "00030c0c 00030f0f", "00000000 00000c0f"));
    ASSERT_TRUE(t->viewer->StartUp());
    ASSERT_TRUE(t->main().button(kButtonFidVid)->isVisible());
    const double mainClock = MainClock(*t);
    EXPECT_NEAR(mainClock, 1400, 2);

    t->main().show();
    FidVidWindow* w = OpenFromToolbar(*t);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "FID/VID Control");
    EXPECT_TRUE(t->main().isVisible());
    EXPECT_TRUE(t->main().isEnabled());

    // Rows: multiplier, then the clock from the main window's bus clock.
    EXPECT_EQ(Row(*w, 0).substr(0, 9), " x10.5 ( ");
    EXPECT_EQ(Row(*w, 0).substr(Row(*w, 0).size() - 5), "MHz )");
    EXPECT_NEAR(RowClock(Row(*w, 0)), 1400, 2);
    EXPECT_EQ(Row(*w, 1).substr(0, 9), " x12.5 ( ");
    EXPECT_NEAR(RowClock(Row(*w, 1)), 1666.67, 3);
    EXPECT_EQ(Row(*w, 2).substr(0, 9), " x10.5 ( ");
    EXPECT_EQ(Row(*w, 3), " 1.400v");
    EXPECT_EQ(Row(*w, 4), " 1.850v");
    EXPECT_EQ(Row(*w, 5), " 1.400v");

    // x 3.0 up to the maximum x 12.5: 18 entries, the current x 10.5 selected.
    const std::vector<std::string> multipliers = {
        "x 3.0", "x 4.0", "x 5.0", "x 5.5",  "x 6.0",  "x 6.5",  "x 7.0",  "x 7.5",  "x 8.0",
        "x 8.5", "x 9.0", "x 9.5", "x 10.0", "x 10.5", "x 11.0", "x 11.5", "x 12.0", "x 12.5"};
    EXPECT_EQ(Entries(w->multiplierList), multipliers);
    EXPECT_EQ(w->multiplierList->currentIndex(), 13);

    // Codes 3 to 31: 1.850v first, "Off" for codes 15 and 31, 1.400v (code 12) selected.
    const std::vector<std::string> voltages = Entries(w->voltageList);
    ASSERT_EQ(voltages.size(), 29u);
    EXPECT_EQ(voltages[0], "1.850v");
    EXPECT_EQ(voltages[11], "1.300v");
    EXPECT_EQ(voltages[12], "Off");
    EXPECT_EQ(voltages[13], "1.275v");
    EXPECT_EQ(voltages[27], "0.925v");
    EXPECT_EQ(voltages[28], "Off");
    EXPECT_EQ(w->voltageList->currentIndex(), 9);

    // 1.275v sets code 16.
    w->voltageList->setCurrentIndex(13);
    w->setVidButton->click();
    EXPECT_EQ(Codes(*t).CurrentVid, 16);
    EXPECT_EQ(Row(*w, 3), " 1.275v");
    EXPECT_EQ(w->voltageList->currentIndex(), 13);

    // x 12.5 sets code 3; the row's clock comes from the main window's last bus clock, and the
    // main window shows the old clock until it is refreshed.
    w->multiplierList->setCurrentIndex(17);
    w->setFidButton->click();
    EXPECT_EQ(Codes(*t).CurrentFid, 3);
    EXPECT_EQ(Row(*w, 0).substr(0, 9), " x12.5 ( ");
    EXPECT_NEAR(RowClock(Row(*w, 0)), 1666.67, 3);
    EXPECT_EQ(w->multiplierList->currentIndex(), 17);
    EXPECT_EQ(MainClock(*t), mainClock);
    t->main().button(kButtonRefresh)->trigger();
    EXPECT_NEAR(MainClock(*t), 1666.67, 3);
    EXPECT_EQ(t->value(28).substr(0, 6), "x 12.5");
    EXPECT_TRUE(t->boxes.boxes.empty());
}

// K8 with maximum FID 12 (x10), start-up and current FID 10 (x9); maximum, start-up and current
// VID 2 (1.50 V). The machine runs 1800 MHz = 9 x 200 MHz.
TEST(FidVidWindow, K8ListsRowsAndSet) {
    auto t = LibraryViewer(
        WithFidVid(ShippedProfile(kK8Profile), "00020202 000c0a0a", "00000000 0000020a"));
    ASSERT_TRUE(t->viewer->StartUp());
    FidVidWindow* w = OpenFromToolbar(*t);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Row(*w, 0), " x9.0");
    EXPECT_EQ(Row(*w, 1), " x10.0");
    EXPECT_EQ(Row(*w, 2), " x9.0");
    EXPECT_EQ(Row(*w, 3), " 1.500v");
    EXPECT_EQ(Row(*w, 4), " 1.500v");
    EXPECT_EQ(Row(*w, 5), " 1.500v");

    const std::vector<std::string> multipliers = {"x 4.0", "x 4.5", "x 5.0", "x 5.5", "x 6.0",
                                                  "x 6.5", "x 7.0", "x 7.5", "x 8.0", "x 8.5",
                                                  "x 9.0", "x 9.5", "x 10.0"};
    EXPECT_EQ(Entries(w->multiplierList), multipliers);
    // The current x9 and the maximum x10 differ: no entry is chosen, and "Set!" asks for one.
    EXPECT_EQ(w->multiplierList->currentIndex(), -1);
    w->setFidButton->click();
    ASSERT_EQ(t->boxes.boxes.size(), 1u);
    EXPECT_EQ(t->boxes.boxes[0].text, "Please select a new multiplier setting first.");
    EXPECT_EQ(Codes(*t).CurrentFid, 10);

    // 1.500v (code 2) down to 0.800v (code 30): 29 entries.
    const std::vector<std::string> voltages = Entries(w->voltageList);
    ASSERT_EQ(voltages.size(), 29u);
    EXPECT_EQ(voltages.front(), "1.500v");
    EXPECT_EQ(voltages[6], "1.350v");
    EXPECT_EQ(voltages.back(), "0.800v");
    EXPECT_EQ(w->voltageList->currentIndex(), 0);

    // 1.350v: code (1.55 - 1.35) / 0.025 = 8.
    w->voltageList->setCurrentIndex(6);
    w->setVidButton->click();
    EXPECT_EQ(Codes(*t).CurrentVid, 8);
    EXPECT_EQ(Row(*w, 3), " 1.350v");

    // x 10.0: code (10 - 4) x 2 = 12; after Refresh the main window shows 10 x 200 MHz.
    w->multiplierList->setCurrentIndex(12);
    w->setFidButton->click();
    EXPECT_EQ(Codes(*t).CurrentFid, 12);
    EXPECT_EQ(Row(*w, 0), " x10.0");
    EXPECT_NEAR(MainClock(*t), 1800, 2);
    t->main().button(kButtonRefresh)->trigger();
    EXPECT_NEAR(MainClock(*t), 2000, 3);
    EXPECT_EQ(t->boxes.boxes.size(), 1u);
}

TEST(FidVidWindow, SetWithoutSelectionAsksForOne) {
    auto t = LibraryViewer(ShippedProfile(kK8Profile));
    ASSERT_TRUE(t->viewer->StartUp());
    FidVidWindow* w = OpenFromToolbar(*t);
    ASSERT_NE(w, nullptr);
    const FidVidRecord before = Codes(*t);
    w->multiplierList->setCurrentIndex(-1);
    w->setFidButton->click();
    w->voltageList->setCurrentIndex(-1);
    w->setVidButton->click();
    ASSERT_EQ(t->boxes.boxes.size(), 2u);
    EXPECT_EQ(t->boxes.boxes[0].text, "Please select a new multiplier setting first.");
    EXPECT_EQ(t->boxes.boxes[1].text, "Please select a new voltage setting first.");
    for (const auto& box : t->boxes.boxes) {
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.icon, BoxIcon::Exclamation);
    }
    const FidVidRecord after = Codes(*t);
    EXPECT_EQ(after.CurrentFid, before.CurrentFid);
    EXPECT_EQ(after.CurrentVid, before.CurrentVid);
    // The lists keep no selection: nothing was reloaded.
    EXPECT_EQ(w->multiplierList->currentIndex(), -1);
}

TEST(FidVidWindow, ButtonOnlyWithFidControl) {
    auto p4 = LibraryViewer(ShippedProfile("pentium4-northwood.profile"));
    ASSERT_TRUE(p4->viewer->StartUp());
    EXPECT_FALSE(p4->main().button(kButtonFidVid)->isVisible());
    EXPECT_FALSE(p4->main().button(kButtonFidVidSeparator)->isVisible());
    auto k7 = LibraryViewer(ShippedProfile(kK7Profile));
    ASSERT_TRUE(k7->viewer->StartUp());
    EXPECT_TRUE(k7->main().button(kButtonFidVid)->isVisible());
    EXPECT_TRUE(k7->main().button(kButtonFidVidSeparator)->isVisible());
}

TEST(FidVidWindow, Layout) {
    auto t = LibraryViewer(ShippedProfile(kK7Profile));
    ASSERT_TRUE(t->viewer->StartUp());
    FidVidWindow* w = OpenFromToolbar(*t);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), QSize(Px(3600), Px(4140)));
    // Frames 3525 x 1815 centred in the inner width, the VID frame below the FID frame.
    const int left = (Px(3600) - Px(3525)) / 2;
    EXPECT_EQ(w->fidFrame->geometry(), QRect(left, Px(30), Px(3525), Px(1815)));
    EXPECT_EQ(w->vidFrame->geometry(), QRect(left, Px(1890), Px(3525), Px(1815)));
    EXPECT_EQ(w->fidFrame->title(), "FID Control");
    EXPECT_EQ(w->vidFrame->title(), "VID Control");
    EXPECT_EQ(w->refreshButton->x(), (Px(3600) - Px(915)) / 2);
    EXPECT_GE(w->refreshButton->y(), w->vidFrame->geometry().bottom());
    EXPECT_LE(w->refreshButton->geometry().bottom(), w->height());
    for (QComboBox* list : {w->multiplierList, w->voltageList}) {
        EXPECT_EQ(list->geometry(), QRect(Px(1560), Px(1410), Px(915), Px(315)));
        EXPECT_FALSE(list->isEditable());
    }
    for (QPushButton* set : {w->setFidButton, w->setVidButton}) {
        EXPECT_EQ(set->geometry(), QRect(Px(2520), Px(1410), Px(915), Px(315)));
        EXPECT_EQ(set->text(), "Set!");
    }
    const char* captions[] = {
        "Current Multiplier: ", "Maximum Multiplier: ", "Startup Multiplier: ", "Current Voltage: ",
        "Maximum Voltage: ",    "Startup Voltage: ",    "New Multiplier: ",     "New Voltage: "};
    for (int i = 0; i < 8; ++i) {
        TagLabel* caption = w->captions.at(i);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(Text(caption->text()), captions[i]);
        EXPECT_GE(caption->x(), 0);
        // Clear of the values and of the list.
        EXPECT_LE(caption->geometry().right(), Px(1560)) << captions[i];
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(w->values.at(i)->geometry().left(), Px(1560));
        EXPECT_EQ(w->values.at(i)->width(), Px(1875));
    }
}

// Row and list rules over chosen records.
TEST(FidVidRules, RowTexts) {
    const FidVidTables t = InitFidVidTables();
    FidVidRecord r{};
    r.CurrentFid = 3;   // x12.5
    r.MaxFid = 31;      // x24
    r.StartFid = 16;    // x3
    r.CurrentVid = 15;  // off
    r.MaxVid = 7;       // 1.65 V
    r.StartVid = 30;    // 0.925 V
    const auto k7 = FidVidRows(6, r, t, 176.0f);
    ASSERT_TRUE(k7.has_value());
    EXPECT_EQ((*k7)[0], " x12.5 ( 2200.00MHz )");
    EXPECT_EQ((*k7)[1], " x24.0 ( 4224.00MHz )");
    EXPECT_EQ((*k7)[2], " x3.0 ( 528.00MHz )");
    EXPECT_EQ((*k7)[3], " 0.000v");
    EXPECT_EQ((*k7)[4], " 1.650v");
    EXPECT_EQ((*k7)[5], " 0.925v");

    r.CurrentFid = 12;  // x10
    r.MaxFid = 1;       // x4.5
    r.StartFid = 0;     // x4
    r.CurrentVid = 30;  // 0.8 V
    r.MaxVid = 0;       // 1.55 V
    r.StartVid = 9;     // 1.325 V
    const auto k8 = FidVidRows(15, r, t, 200.0f);
    ASSERT_TRUE(k8.has_value());
    EXPECT_EQ(*k8, (std::array<std::string, 6>{" x10.0", " x4.5", " x4.0", " 0.800v", " 1.550v",
                                               " 1.325v"}));
    EXPECT_FALSE(FidVidRows(5, r, t, 200.0f).has_value());
}

TEST(FidVidRules, ListsAndCodes) {
    const FidVidTables t = InitFidVidTables();
    FidVidRecord r{};

    // K7: both off codes match a current off code; the later one (code 31) is selected.
    r.MaxFid = 16;  // x3: a list of one entry
    r.CurrentFid = 0;
    r.MaxVid = 0;
    r.CurrentVid = 15;
    EXPECT_EQ(MultiplierList(6, r, t).entries, std::vector<std::string>{"x 3.0"});
    EXPECT_EQ(MultiplierList(6, r, t).selected, -1);  // x11 is not in the list
    const FidVidList k7v = VoltageList(6, r, t);
    EXPECT_EQ(k7v.entries.size(), 32u);
    EXPECT_EQ(k7v.entries.front(), "2.000v");
    EXPECT_EQ(k7v.selected, 31);
    EXPECT_EQ(VidCodeOf(6, r, t, 15, "Off"), 15);
    EXPECT_EQ(FidCodeOf(6, r, t, 0, "x 3.0"), 16);

    // K8 with an odd maximum: 11 is x9.5, rounded to x10 (code 12) the processor does not allow.
    // The list stops at x 9.5, and no entry asks for more than code 11.
    r.MaxFid = 11;
    r.CurrentFid = 11;
    const FidVidList k8 = MultiplierList(15, r, t);
    ASSERT_EQ(k8.entries.size(), 12u);
    EXPECT_EQ(k8.entries.back(), "x 9.5");
    EXPECT_EQ(k8.selected, 11);
    EXPECT_EQ(FidCodeOf(15, r, t, 11, "x 9.5"), 11);
    EXPECT_EQ(FidCodeOf(15, r, t, 12, "x 10.0"), std::nullopt);
    // 9 is x8.5, rounded to x8 (halves to even): the list ends at x 8.0.
    r.MaxFid = 9;
    EXPECT_EQ(MultiplierList(15, r, t).entries.back(), "x 8.0");

    // K8: an entry is chosen only when the current and the maximum multiplier round to the same
    // whole number (halves to even): the current one, or the top of the list when the list does
    // not reach it.
    struct Chosen {
        int32_t maxFid, currentFid;
        int selected;
    };
    const Chosen chosen[] = {
        {12, 12, 12},  // x10 and x10
        {12, 10, -1},  // x10 and x9
        {12, 11, 11},  // x10 and x9.5, which rounds to 10
        {13, 13, 12},  // x10.5 rounds to 10: the list ends at x 10.0
        {13, 12, 12},  // x10.5 and x10
        {9, 8, 8},     // x8.5 rounds to 8: x8 and x8
        {9, 9, 8},     // x8.5 and x8.5: the list ends at x 8.0
        {9, 7, 7},     // x8.5 and x7.5: both round to 8
        {9, 6, -1},    // x8.5 and x7
        {14, 0, -1},   // x11 and x4
    };
    for (const Chosen& c : chosen) {
        r.MaxFid = c.maxFid;
        r.CurrentFid = c.currentFid;
        EXPECT_EQ(MultiplierList(15, r, t).selected, c.selected) << c.maxFid << " " << c.currentFid;
    }

    // K8 voltages: codes MaxVid to 30; a voltage above the maximum is refused.
    r.MaxVid = 2;
    r.CurrentVid = 0;  // above the maximum: not in the list
    EXPECT_EQ(VoltageList(15, r, t).selected, -1);
    EXPECT_EQ(VidCodeOf(15, r, t, 0, "1.500v"), 2);
    EXPECT_EQ(VidCodeOf(15, r, t, 28, "0.800v"), 30);
    EXPECT_EQ(VidCodeOf(15, r, t, 0, "1.550v"), std::nullopt);

    // Other families: empty lists, no codes.
    EXPECT_TRUE(MultiplierList(5, r, t).entries.empty());
    EXPECT_TRUE(VoltageList(5, r, t).entries.empty());
    EXPECT_EQ(FidCodeOf(5, r, t, 0, "x 4.0"), std::nullopt);
}

}  // namespace
}  // namespace torvek::viewer::testing
