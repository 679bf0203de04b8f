// The viewer from the keyboard: the command keys of every window, Tab through the controls in
// reading order, and the dialogs that stay above the window that opened them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "fidvid_support.h"
#include "viewer/windows/about_window.h"
#include "viewer/windows/fidvid_window.h"
#include "viewer/windows/flags_window.h"
#include "viewer/windows/save_html_window.h"
#include "viewer/windows/sysinfo_window.h"
#include "window_test_support.h"

namespace {

using namespace windowtest;

FakeProcessor Athlon() {
    FakeProcessor p;
    p.cpu.Vendor = "AuthenticAMD";
    p.cpu.Name = "AMD Athlon 64 3200+ (Venice)";
    p.step.Family = 15;
    p.speed.CoreClock = 2000;
    p.speed.Multiplier = 10;
    p.l1.CodeSize = "64KBytes";
    p.l1.DataSize = "64KBytes";
    p.l2.DataSize = "512KBytes";
    p.ext.MMX = p.ext.LM = kTrue;
    return p;
}

// Shows a window and makes it the active one, as the user's click on it would.
bool Activate(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// A key pressed in a window: it goes to the control that has the focus.
void Press(QWidget& window, QKeyCombination key) {
    QWidget* target = window.focusWidget() != nullptr ? window.focusWidget() : &window;
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
    QApplication::processEvents();
}

template <typename Window>
Window* Shown() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window != nullptr && window->isVisible())
            return window;
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window != nullptr && window->isVisible())
            return window;
    }
    return nullptr;
}

QString ClipboardAfter(const std::function<void()>& act) {
    MarkClipboard();
    act();
    QApplication::processEvents();
    return ClipboardText();
}

TEST(Keyboard, MainWindowKeysDoWhatTheirButtonsDo) {
    auto t = StartedFake(Athlon());
    MainWindow& main = t->main();
    ASSERT_TRUE(Activate(main));

    // Ctrl+C copies as "Copy to clipboard" does.
    const QString byButton = ClipboardAfter([&] { main.button(kButtonCopy)->trigger(); });
    EXPECT_TRUE(byButton.startsWith("Processor #1\r\n"));
    EXPECT_EQ(ClipboardAfter([&] { Press(main, Qt::CTRL | Qt::Key_C); }), byButton);

    // F5 re-measures the clock and refreshes.
    const int measured = t->fake->count("RetSpeed(1)");
    Press(main, Qt::Key_F5);
    EXPECT_EQ(t->fake->count("RetSpeed(1)"), measured + 1);

    // F1 opens About over the main window; Escape closes it and gives the main window back.
    Press(main, Qt::Key_F1);
    auto* about = Shown<AboutWindow>();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(main.isEnabled());
    EXPECT_TRUE(about->isEnabled());
    ASSERT_TRUE(Activate(*about));
    EXPECT_EQ(about->focusWidget(), about->closeButton());
    Press(*about, Qt::Key_Escape);
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(main.isEnabled());

    // Ctrl+S opens Save HTML; Escape cancels it without asking for a file.
    ASSERT_TRUE(Activate(main));
    Press(main, Qt::CTRL | Qt::Key_S);
    auto* save = Shown<SaveHtmlWindow>();
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(Activate(*save));
    Press(*save, Qt::Key_Escape);
    EXPECT_FALSE(save->isVisible());
    EXPECT_TRUE(t->dialogs.shown.empty());
    EXPECT_TRUE(main.isEnabled());

    // Return presses Ok: the report asks for its file name (here the user cancels that).
    ASSERT_TRUE(Activate(main));
    Press(main, Qt::CTRL | Qt::Key_S);
    save = Shown<SaveHtmlWindow>();
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(Activate(*save));
    save->box(kBoxFlags)->setFocus();
    Press(*save, Qt::Key_Return);
    EXPECT_FALSE(save->isVisible());
    ASSERT_EQ(t->dialogs.shown.size(), 1u);
    EXPECT_EQ(t->dialogs.shown[0].filter, "HTML File (*.htm;*.html)|*.htm");

    // Ctrl+Q ends the program as "Exit" does: the library is let go.
    ASSERT_TRUE(Activate(main));
    Press(main, Qt::CTRL | Qt::Key_Q);
    EXPECT_EQ(t->fake->count("DrvUnload"), 1);
    EXPECT_EQ(t->terminated, 1);
}

TEST(Keyboard, ReturnOnAFocusedButtonOfSaveHtmlPressesThatButton) {
    auto t = StartedFake(Athlon());
    t->main().button(kButtonSaveHtml)->trigger();
    auto* save = Shown<SaveHtmlWindow>();
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(Activate(*save));
    save->pushButton(kSaveHtmlCancel)->setFocus();
    Press(*save, Qt::Key_Return);
    EXPECT_FALSE(save->isVisible());
    EXPECT_TRUE(t->dialogs.shown.empty());  // cancelled: nothing written
    EXPECT_TRUE(t->main().isEnabled());
}

TEST(Keyboard, DetailWindowKeys) {
    auto t = StartedFake(Athlon());
    Viewer& viewer = *t->viewer;

    // The feature flags window: Ctrl+C copies it whole, Ctrl+S writes its page, F5 refreshes as
    // the main window does, Escape closes it and the main window comes back.
    t->main().button(kButtonFlags)->trigger();
    auto& flags = static_cast<FlagsWindow&>(viewer.flagsWindow());
    ASSERT_TRUE(Activate(flags));
    EXPECT_EQ(ClipboardAfter([&] { Press(flags, Qt::CTRL | Qt::Key_C); }),
              flags.FlagsText(true, true));
    Press(flags, Qt::CTRL | Qt::Key_S);
    ASSERT_EQ(t->dialogs.shown.size(), 1u);
    EXPECT_EQ(t->dialogs.shown[0].filter, "HTML File (*.htm;*.html)|*.htm");
    const int measured = t->fake->count("RetSpeed(1)");
    Press(flags, Qt::Key_F5);
    EXPECT_EQ(t->fake->count("RetSpeed(1)"), measured + 1);
    Press(flags, Qt::Key_Escape);
    EXPECT_FALSE(flags.isVisible());
    EXPECT_TRUE(t->main().isVisible());

    // The system information window: F5 is its own Refresh (values cleared, then the refresh
    // without a new measurement); F1 opens About over it.
    t->main().button(kButtonSystemInformation)->trigger();
    auto& sysInfo = static_cast<SysInfoWindow&>(viewer.sysInfoWindow());
    ASSERT_TRUE(Activate(sysInfo));
    const int remeasured = t->fake->count("RetSpeed(1)");
    const int refreshed = t->fake->count("RetSpeed(0)");
    Press(sysInfo, Qt::Key_F5);
    EXPECT_EQ(t->fake->count("RetSpeed(1)"), remeasured);
    EXPECT_EQ(t->fake->count("RetSpeed(0)"), refreshed + 1);
    EXPECT_EQ(ClipboardAfter([&] { Press(sysInfo, Qt::CTRL | Qt::Key_C); }),
              sysInfo.SysInfoText(true, true, true));

    Press(sysInfo, Qt::Key_F1);
    auto* about = Shown<AboutWindow>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->parentWidget(), &sysInfo);
    EXPECT_FALSE(sysInfo.isEnabled());
    ASSERT_TRUE(Activate(*about));
    Press(*about, Qt::Key_Return);  // Close has the focus
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(sysInfo.isEnabled());

    // Ctrl+Q in a detail window ends the program too.
    ASSERT_TRUE(Activate(sysInfo));
    Press(sysInfo, Qt::CTRL | Qt::Key_Q);
    EXPECT_EQ(t->fake->count("DrvUnload"), 1);
    EXPECT_EQ(t->terminated, 1);
}

TEST(Keyboard, FidVidWindowRefreshesWithF5AndClosesWithEscape) {
    auto t = StartedProfile(torvek::viewer::testing::kK7Profile);
    ASSERT_TRUE(t->main().button(kButtonFidVid)->isVisible());
    t->main().button(kButtonFidVid)->trigger();
    auto* fidVid = Shown<FidVidWindow>();
    ASSERT_NE(fidVid, nullptr);
    ASSERT_TRUE(Activate(*fidVid));
    fidVid->values.at(0)->setText(QStringLiteral("stale"));
    Press(*fidVid, Qt::Key_F5);
    EXPECT_NE(fidVid->values.at(0)->text(), "stale");
    Press(*fidVid, Qt::Key_Escape);
    EXPECT_FALSE(fidVid->isVisible());
    EXPECT_TRUE(t->main().isEnabled());
}

TEST(Keyboard, TheProgramCanBeEndedWhileAboutIsOpen) {
    // From the About window itself.
    {
        auto t = StartedFake(Athlon());
        t->main().show();
        t->main().button(kButtonAbout)->trigger();
        auto* about = Shown<AboutWindow>();
        ASSERT_NE(about, nullptr);
        ASSERT_TRUE(Activate(*about));
        Press(*about, Qt::CTRL | Qt::Key_Q);
        EXPECT_EQ(t->fake->count("DrvUnload"), 1);
        EXPECT_EQ(t->terminated, 1);
        EXPECT_FALSE(about->isVisible());
    }
    // By the window manager's close of the (disabled) main window.
    {
        auto t = StartedFake(Athlon());
        t->main().show();
        t->main().button(kButtonAbout)->trigger();
        ASSERT_NE(Shown<AboutWindow>(), nullptr);
        ASSERT_NE(t->main().windowHandle(), nullptr);
        t->main().windowHandle()->close();
        QApplication::processEvents();
        EXPECT_EQ(t->fake->count("DrvUnload"), 1);
        EXPECT_EQ(t->terminated, 1);
    }
}

TEST(Keyboard, DialogsStayAboveTheWindowThatOpenedThem) {
    auto t = StartedFake(Athlon());
    MainWindow& main = t->main();
    main.move(200, 150);
    main.show();
    for (int button : {kButtonAbout, kButtonSaveHtml}) {
        main.button(button)->trigger();
        QWidget* dialog = button == kButtonAbout ? static_cast<QWidget*>(Shown<AboutWindow>())
                                                 : Shown<SaveHtmlWindow>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isWindow());
        EXPECT_EQ(dialog->parentWidget(), &main);
        EXPECT_EQ(dialog->windowType(), Qt::Dialog);
        ASSERT_NE(dialog->windowHandle(), nullptr);
        EXPECT_EQ(dialog->windowHandle()->transientParent(), main.windowHandle());
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowTitleHint);
        EXPECT_FALSE(dialog->windowTitle().isEmpty());
        if (button == kButtonSaveHtml) {
            // Centred on the main window.
            const QPoint offset = dialog->frameGeometry().center() - main.frameGeometry().center();
            EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
        }
        static_cast<DetailWindow*>(dialog)->RunCommand(WindowCommand::Close);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(main.isEnabled());
    }
}

// The controls Tab reaches, from the one that has the focus, until it comes round again.
std::vector<QWidget*> TabRound(QWidget& window, QWidget* first) {
    first->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> seen{first};
    for (int i = 0; i < 40; ++i) {
        Press(window, Qt::Key_Tab);
        QWidget* now = window.focusWidget();
        if (now == first || now == nullptr) break;
        seen.push_back(now);
    }
    return seen;
}

// Every control of a window that takes the focus from Tab, in reading order: rows top to bottom,
// each row left to right.
std::vector<QWidget*> ReadingOrder(QWidget& window) {
    std::vector<QWidget*> controls;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (child->isVisibleTo(&window) && child->isEnabled() && child->window() == &window &&
            (child->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && child->focusProxy() == nullptr)
            controls.push_back(child);
    }
    const auto place = [&window](QWidget* w) {
        const QPoint at = w->mapTo(&window, QPoint(0, 0));
        return std::pair(at.y() + w->height() / 2, at.x());
    };
    std::stable_sort(controls.begin(), controls.end(), [&](QWidget* a, QWidget* b) {
        const auto [ay, ax] = place(a);
        const auto [by, bx] = place(b);
        // Controls whose middles lie within a few pixels share a row.
        if (std::abs(ay - by) > 6) return ay < by;
        return ax < bx;
    });
    return controls;
}

std::string Names(const std::vector<QWidget*>& widgets) {
    std::string text;
    for (QWidget* w : widgets) {
        QString name = w->accessibleName();
        if (name.isEmpty()) name = w->metaObject()->className();
        text += name.toStdString() + "; ";
    }
    return text;
}

void ExpectTabInReadingOrder(QWidget& window) {
    ASSERT_TRUE(Activate(window));
    const std::vector<QWidget*> expected = ReadingOrder(window);
    ASSERT_FALSE(expected.empty());
    const std::vector<QWidget*> round = TabRound(window, expected.front());
    EXPECT_EQ(Names(round), Names(expected)) << window.windowTitle().toStdString();
}

TEST(Keyboard, TabMovesThroughEveryControlInReadingOrder) {
    auto t = StartedProfile(torvek::viewer::testing::kK7Profile);
    Viewer& viewer = *t->viewer;
    ExpectTabInReadingOrder(t->main());
    for (DetailWindow* window :
         {&viewer.flagsWindow(), &viewer.cacheWindow(), &viewer.sysInfoWindow()}) {
        ExpectTabInReadingOrder(*window);
        window->hide();
    }
    t->main().show();
    t->main().button(kButtonAbout)->trigger();
    ExpectTabInReadingOrder(*Shown<AboutWindow>());
    Shown<AboutWindow>()->closeButton()->click();
    t->main().button(kButtonSaveHtml)->trigger();
    ExpectTabInReadingOrder(*Shown<SaveHtmlWindow>());
    Shown<SaveHtmlWindow>()->pushButton(kSaveHtmlCancel)->click();
    t->main().button(kButtonFidVid)->trigger();
    ExpectTabInReadingOrder(*Shown<FidVidWindow>());
}

TEST(Keyboard, ToolbarButtonsAreNamedByTheirTipsAndPressedWithSpace) {
    auto t = StartedFake(Athlon());
    MainWindow& main = t->main();
    ASSERT_TRUE(Activate(main));
    for (int index = 1; index <= 12; ++index) {
        QAction* action = main.button(index);
        if (action->isSeparator()) continue;
        auto* button = qobject_cast<QToolButton*>(main.toolbar()->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->accessibleName(), action->toolTip());
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << index;
    }
    auto* refresh = main.toolbar()->widgetForAction(main.button(kButtonRefresh));
    refresh->setFocus(Qt::TabFocusReason);
    const int measured = t->fake->count("RetSpeed(1)");
    Press(main, Qt::Key_Space);
    EXPECT_EQ(t->fake->count("RetSpeed(1)"), measured + 1);
}

}  // namespace
