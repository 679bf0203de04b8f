// How the windows look: greyed text that stays readable, long values cut visibly and shown whole
// in a tool tip, sharp icons, a title and the icon on every window, and nothing overlapping or
// cut at any scale of the screen (these tests run again with QT_SCALE_FACTOR 1.5 and 2).
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <map>

#include "fidvid_support.h"
#include "viewer/core/image_list.h"
#include "viewer/core/looks.h"
#include "viewer/windows/about_window.h"
#include "viewer/windows/fidvid_window.h"
#include "viewer/windows/save_html_window.h"
#include "viewer/windows/sysinfo_window.h"
#include "window_test_support.h"

namespace {

using namespace windowtest;

TEST(WindowLooks, ContrastFollowsTheWcagFormula) {
    struct Case {
        const char* text;
        const char* background;
        double ratio;
    };
    // Worked out by hand from the formula; #767676 on white is the palest grey that passes 4.5.
    const Case cases[] = {
        {"#000000", "#ffffff", 21.0}, {"#ffffff", "#ffffff", 1.0},  {"#767676", "#ffffff", 4.54},
        {"#777777", "#ffffff", 4.48}, {"#9f9f9f", "#ececec", 2.24}, {"#ececec", "#9f9f9f", 2.24},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ContrastRatio(QColor(c.text), QColor(c.background)), c.ratio, 0.01)
            << c.text << " on " << c.background;
    }
    // The greyed text is the palest mix of text and background that still reads.
    const QColor grey = ReadableGrey(Qt::black, QColor("#ececec"));
    EXPECT_GE(ContrastRatio(grey, QColor("#ececec")), 4.5);
    EXPECT_LT(
        ContrastRatio(QColor(grey.red() + 2, grey.green() + 2, grey.blue() + 2), QColor("#ececec")),
        4.5);
    // A text that is too pale already stays as it is.
    EXPECT_EQ(ReadableGrey(QColor("#9f9f9f"), QColor("#ececec")), QColor("#9f9f9f"));
}

// The windows of a viewer as the user meets them, opened from the toolbars.
std::vector<QWidget*> AllWindows(TestViewer& t) {
    Viewer& viewer = *t.viewer;
    std::vector<QWidget*> windows = {&t.main(), &viewer.flagsWindow(), &viewer.cacheWindow(),
                                     &viewer.sysInfoWindow()};
    t.main().button(kButtonAbout)->trigger();
    t.main().button(kButtonSaveHtml)->trigger();  // a second dialog over the main window
    if (t.main().button(kButtonFidVid)->isVisible()) t.main().button(kButtonFidVid)->trigger();
    for (QWidget* widget : QApplication::allWidgets()) {
        if ((qobject_cast<AboutWindow*>(widget) || qobject_cast<SaveHtmlWindow*>(widget) ||
             qobject_cast<FidVidWindow*>(widget)) &&
            widget->isVisible())
            windows.push_back(widget);
    }
    return windows;
}

TEST(WindowLooks, GreyedTextReadsAtLeastFourAndAHalfToOne) {
    auto t = StartedProfile(torvek::viewer::testing::kK7Profile);
    for (QWidget* window : AllWindows(*t)) {
        const QPalette p = window->palette();
        const char* name = window->metaObject()->className();
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> roles[] = {
            {QPalette::WindowText, QPalette::Window},
            {QPalette::Text, QPalette::Base},
            {QPalette::ButtonText, QPalette::Button}};
        for (auto [text, background] : roles) {
            const QColor greyed = p.color(QPalette::Disabled, text);
            EXPECT_GE(ContrastRatio(greyed, p.color(QPalette::Disabled, background)), 4.5)
                << name << " role " << text;
            // Still plainly greyed beside the normal text (3:1 tells states apart).
            EXPECT_GE(ContrastRatio(greyed, p.color(QPalette::Active, text)), 3.0)
                << name << " role " << text;
        }
    }
}

TEST(WindowLooks, GreyedNotAvailableIsDrawnReadable) {
    // The L3 row of a processor without a third-level cache reads a greyed "N/A", drawn inside
    // its frame.
    auto t = StartedProfile("athlon64-venice.profile");
    MainWindow& main = t->main();
    main.show();
    TagLabel* value = main.values.at(20);
    ASSERT_FALSE(value->isEnabled());
    ASSERT_EQ(value->text(), "N/A");
    const QImage window = main.grab().toImage();
    const qreal scale = window.devicePixelRatio();
    const QRect place(value->mapTo(&main, QPoint(0, 0)) * scale, value->size() * scale);
    const QImage image = window.copy(place);
    // The background is the colour most pixels have; the text's darkest pixel is its ink.
    std::map<QRgb, int> counts;
    QColor ink = Qt::white;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ++counts[c.rgb()];
            if (RelativeLuminance(c) < RelativeLuminance(ink)) ink = c;
        }
    }
    const QColor background(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first);
    EXPECT_GE(ContrastRatio(ink, background), 4.5)
        << ink.name().toStdString() << " on " << background.name().toStdString();
}

TEST(WindowLooks, LongValuesAreElidedAndShownWholeInTheToolTip) {
    auto t = StartedProfile("athlon64-venice.profile");
    auto& sysInfo = static_cast<SysInfoWindow&>(t->viewer->sysInfoWindow());
    t->viewer->state.Memory.AvailVirtual = "134217423.55 MBytes";
    sysInfo.Fill(t->viewer->state);
    sysInfo.show();
    TagLabel* free = sysInfo.values.at(5);  // virtual memory, "Free:"
    ASSERT_NE(free, nullptr);
    const QString whole = QStringLiteral(" 134217423.55 MBytes");
    EXPECT_EQ(free->text(), whole);
    EXPECT_TRUE(free->elided());
    EXPECT_TRUE(free->shownText().endsWith(QChar(0x2026)));
    EXPECT_LE(free->fontMetrics().horizontalAdvance(free->shownText()), free->width());
    EXPECT_EQ(free->effectiveToolTip(), whole);
    // The tool tip the user sees when the pointer rests on it.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), free->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(free, &help);
    EXPECT_EQ(QToolTip::text(), whole);
    QToolTip::hideText();
    // Copies take the whole text.
    EXPECT_TRUE(sysInfo.SysInfoText(false, true, false).contains("Free:" + whole));

    // A value that fits is drawn as it is, without a tool tip.
    TagLabel* used = sysInfo.values.at(9);
    used->setText(QStringLiteral(" 230.53 MBytes"));
    EXPECT_FALSE(used->elided());
    EXPECT_EQ(used->shownText(), used->text());
    EXPECT_TRUE(used->effectiveToolTip().isEmpty());
}

TEST(WindowLooks, IconsAreDrawnSharpAtTheScreensScale) {
    for (int index = 1; index <= 10; ++index) {
        const QIcon icon = ImageListPicture(index);
        for (qreal scale : {1.0, 1.5, 2.0}) {
            const QPixmap pixmap = icon.pixmap(QSize(kImageSize, kImageSize), scale);
            // Drawn for the screen's own pixels, not a small picture stretched.
            EXPECT_EQ(pixmap.width(), qRound(kImageSize * scale)) << index;
        }
    }
    const QIcon program = ProgramIcon();
    ASSERT_FALSE(program.isNull());
    const QImage large = program.pixmap(QSize(64, 64), 2.0).toImage();
    EXPECT_EQ(large.width(), 128);
    // The picture is there: its middle is the chip's light face, its corner empty.
    EXPECT_EQ(large.pixelColor(2, 2).alpha(), 0);
    EXPECT_GT(large.pixelColor(64, 50).alpha(), 200);
}

std::string Describe(QWidget* w) {
    QString text = w->metaObject()->className();
    if (auto* label = qobject_cast<QLabel*>(w)) text += " \"" + label->text() + "\"";
    if (auto* box = qobject_cast<QGroupBox*>(w)) text += " [" + box->title() + "]";
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text += " <" + button->text() + ">";
    return text.toStdString();
}

// Where a widget shows something, in its parent's coordinates: for a one-line label the ink of
// its text (blanks at either end take no room), for any other control the whole control.
QRect Shown(QWidget* w) {
    auto* label = qobject_cast<QLabel*>(w);
    if (label == nullptr || label->wordWrap() || label->text().contains('\n') ||
        label->textFormat() == Qt::RichText)
        return w->geometry();
    auto* tagged = qobject_cast<TagLabel*>(w);
    const QString text = tagged != nullptr ? tagged->shownText() : label->text();
    const QFontMetrics metrics = label->fontMetrics();
    QRect ink = label->style()->itemTextRect(metrics, label->contentsRect(),
                                             static_cast<int>(label->alignment()), true, text);
    const qsizetype leading =
        text.size() - QString(text).remove(QRegularExpression("^\\s+")).size();
    const qsizetype trailing =
        text.size() - QString(text).remove(QRegularExpression("\\s+$")).size();
    ink.adjust(metrics.horizontalAdvance(text.left(leading)), 0,
               -metrics.horizontalAdvance(text.right(trailing)), 0);
    if (ink.width() <= 0) return {};
    return ink.intersected(label->contentsRect()).translated(w->pos());
}

// The room a control has inside what holds it (a frame's border and title are not room).
QRect Room(QWidget* parent) {
    return qobject_cast<QGroupBox*>(parent) != nullptr ? parent->contentsRect() : parent->rect();
}

bool Counts(QWidget* w) {
    return qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w) ||
           qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<ColorBar*>(w) || qobject_cast<QToolBar*>(w) ||
           qobject_cast<QTreeWidget*>(w) || qobject_cast<QFrame*>(w);
}

// Nothing overlaps, nothing lies outside what holds it, and no caption, title or button text is
// cut.
void ExpectTidyWindow(QWidget& window) {
    const std::string title = window.windowTitle().toStdString();
    EXPECT_FALSE(window.windowTitle().isEmpty()) << Describe(&window);
    EXPECT_FALSE(window.windowIcon().isNull()) << title;

    std::map<QWidget*, std::vector<QWidget*>> byParent;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&window) || child->window() != &window) continue;
        QWidget* parent = child->parentWidget();
        // The toolbar lays its own buttons out; a value and its sunken frame are one control.
        if (qobject_cast<QToolBar*>(parent) || qobject_cast<LabelFrame*>(child) || !Counts(child) ||
            qobject_cast<QAbstractScrollArea*>(parent) || qobject_cast<QComboBox*>(parent))
            continue;
        const QRect shown = Shown(child);
        if (!shown.isEmpty()) {
            EXPECT_TRUE(Room(parent).contains(shown))
                << title << ": " << Describe(child) << " leaves " << Describe(parent);
            byParent[parent].push_back(child);
        }
        // A value too long for its label is elided visibly and shown whole in the tool tip.
        if (auto* label = qobject_cast<TagLabel*>(child)) {
            if (label->elided()) {
                EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026))) << title;
                EXPECT_EQ(label->effectiveToolTip(), label->text()) << title;
            }
            EXPECT_LE(label->fontMetrics().height(), label->height() + 2)
                << title << ": " << Describe(label);
        } else if (auto* label = qobject_cast<QLabel*>(child); label && !label->wordWrap()) {
            const QSize text = label->fontMetrics().size(0, label->text());
            EXPECT_LE(text.width(), label->contentsRect().width())
                << title << ": " << Describe(label);
        }
        if (auto* bar = qobject_cast<ColorBar*>(child)) {
            // The bar's picture holds the screen's own pixels: its number prints sharp.
            EXPECT_EQ(bar->surface().devicePixelRatio(), bar->devicePixelRatioF()) << title;
        }
        if (auto* box = qobject_cast<QGroupBox*>(child)) {
            EXPECT_LT(box->fontMetrics().horizontalAdvance(box->title()), box->width())
                << title << ": " << Describe(box);
        }
        if (auto* button = qobject_cast<QPushButton*>(child)) {
            // The text and the frame's margins fit.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width())
                << title << ": " << Describe(button);
            EXPECT_LE(button->fontMetrics().height() + 4, button->height())
                << title << ": " << Describe(button);
        }
    }
    for (const auto& [parent, children] : byParent) {
        for (size_t i = 0; i < children.size(); ++i) {
            for (size_t j = i + 1; j < children.size(); ++j) {
                EXPECT_FALSE(Shown(children[i]).intersects(Shown(children[j])))
                    << title << ": " << Describe(children[i]) << " overlaps "
                    << Describe(children[j]);
            }
        }
    }
}

TEST(WindowLayout, NothingOverlapsOrIsCut) {
    const char* const machines[] = {"athlon64-venice.profile", "pentium4-northwood.profile",
                                    torvek::viewer::testing::kK7Profile};
    for (const char* machine : machines) {
        SCOPED_TRACE(machine);
        auto t = StartedProfile(machine);
        for (QWidget* window : AllWindows(*t)) {
            window->show();
            QApplication::processEvents();
            ExpectTidyWindow(*window);
        }
    }
}

}  // namespace
