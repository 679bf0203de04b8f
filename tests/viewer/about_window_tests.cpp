// The About window: version text, credits, centred controls, links and closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QWindow>

#include "viewer/core/instance.h"
#include "viewer/windows/about_window.h"
#include "window_test_support.h"

namespace {

using namespace windowtest;

AboutWindow* OpenAbout(TestViewer& t) {
    t.viewer->mainWindow().button(kButtonAbout)->trigger();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<AboutWindow*>(widget);
        if (window != nullptr && window->isVisible()) return window;
    }
    return nullptr;
}

void Click(QWidget* widget) {
    const QPointF at(2, 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

TEST(AboutWindow, RevisionIsZeroFilledToFourDigits) {
    struct Case {
        int revision;
        const char* filled;
        const char* version;
    };
    const Case cases[] = {
        {191, "0191", "Version 1.9.0191"},
        {0, "0000", "Version 1.9.0000"},
        {1234, "1234", "Version 1.9.1234"},
        {7, "0007", "Version 1.9.0007"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZeroFill(std::to_string(c.revision)), c.filled);
        EXPECT_EQ(VersionText(1, 9, c.revision), c.version);
    }
}

TEST(AboutWindow, ShowsVersionAndCredits) {
    auto t = StartedFake(FakeProcessor{});
    AboutWindow* about = OpenAbout(*t);
    ASSERT_NE(about, nullptr);
    // A title of its own, so that a window manager shows what the window is.
    EXPECT_EQ(about->windowTitle(), "About TORVEK");
    EXPECT_EQ(about->product()->text(), "TORVEK");
    // This build is version 1.0, revision 0.
    EXPECT_EQ(about->version()->text(), "Version 1.0.0000");
    EXPECT_EQ(about->contact()->text(), "Contact me at: ");
    EXPECT_EQ(about->webLink()->text(), "Official website");
    EXPECT_EQ(about->donateLink()->text(), "Donate!");
    const std::string indent(31, ' ');
    EXPECT_EQ(about->credits()->text().toStdString(),
              "Special thanks to:\r\n" + indent + "Everyone who sent a CPUID dump\r\n" + indent +
                  "The testers of TORVEK\r\n" + indent + "The TORVEK contributors");
    EXPECT_EQ(about->closeButton()->size(), QSize(1035 / 15, 405 / 15));
}

TEST(AboutWindow, ControlsAreCentred) {
    auto t = StartedFake(FakeProcessor{});
    AboutWindow* about = OpenAbout(*t);
    ASSERT_NE(about, nullptr);
    const int frameWidth = about->frame()->width();
    EXPECT_EQ(frameWidth, 7080 / 15);
    EXPECT_EQ(about->frame()->x(), (about->width() - frameWidth) / 2);
    for (QWidget* control : about->controls()) {
        if (control == about->contact() || control == about->mailLink()) continue;
        EXPECT_EQ(control->x(), (frameWidth - control->width()) / 2) << control->metaObject();
    }
    // The contact caption and the mail link form one centred pair.
    const int pair = about->contact()->width() + about->mailLink()->width();
    EXPECT_EQ(about->contact()->x(), (frameWidth - pair) / 2);
    EXPECT_EQ(about->mailLink()->x(), about->contact()->x() + about->contact()->width());
    for (QWidget* link :
         {static_cast<QWidget*>(about->mailLink()), static_cast<QWidget*>(about->webLink()),
          static_cast<QWidget*>(about->donateLink())}) {
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }
}

TEST(AboutWindow, LinksOpenTheirTargets) {
    auto t = StartedFake(FakeProcessor{});
    AboutWindow* about = OpenAbout(*t);
    ASSERT_NE(about, nullptr);
    std::vector<QString> opened;
    about->openLink = [&opened](const QUrl& url) {
        opened.push_back(url.toString());
        return false;  // no browser: nothing is shown
    };
    Click(about->webLink());
    Click(about->donateLink());
    Click(about->mailLink());
    Click(about->product());  // not a link
    EXPECT_EQ(opened, (std::vector<QString>{"https://torvek.example.org/forum/",
                                            "https://torvek.example.org/donate/",
                                            "mailto:developers@torvek.example.org"}));
    EXPECT_TRUE(about->isVisible());
}

TEST(AboutWindow, OnlyCloseClosesItAndGivesTheMainWindowBack) {
    auto t = StartedFake(FakeProcessor{});
    AboutWindow* about = OpenAbout(*t);
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(t->main().isEnabled());
    // The window manager's close (Alt+F4) is refused.
    ASSERT_NE(about->windowHandle(), nullptr);
    about->windowHandle()->close();
    QApplication::processEvents();
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(t->main().isEnabled());
    about->closeButton()->click();
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(t->main().isEnabled());
    // The next "About" builds the window afresh.
    AboutWindow* again = OpenAbout(*t);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->version()->text(), "Version 1.0.0000");
}

}  // namespace
