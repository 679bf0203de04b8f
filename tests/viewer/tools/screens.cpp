// Renders the viewer's windows to PNG files, as the program shows them on the machine it
// describes (the emulated one named by TORVEK_MACHINE, or this one).
// Usage: viewer_screens OUTPUT_PREFIX
//        viewer_screens --desktop OUTPUT_PREFIX
// Writes OUTPUT_PREFIX-main.png, -flags.png, -cache.png, -sysinfo.png, -about.png and
// -savehtml.png, and -fidvid.png on a processor with FID control. With --desktop (run under a
// window manager) it writes the whole screen instead: -desktop-about.png with the About window
// over the main window after a click on the main window, and -desktop-savehtml.png with the Save
// HTML dialog.
#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include "viewer/core/controls.h"
#include "viewer/core/quiet_viewer.h"
#include "viewer/windows/about_window.h"
#include "viewer/windows/save_html_window.h"

namespace {

using torvek::viewer::Viewer;

// Lets the window system (and the window manager) catch up.
void Settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Window>
Window* Shown() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window != nullptr && window->isVisible())
            return window;
    }
    return nullptr;
}

bool Save(QWidget& window, const std::string& name) {
    return window.grab().save(QString::fromStdString(name));
}

bool SaveScreen(const std::string& name) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr && screen->grabWindow(0).save(QString::fromStdString(name));
}

int Windows(Viewer& viewer, const std::string& prefix) {
    QWidget& window = viewer.mainWindow();
    window.show();
    QApplication::processEvents();
    if (!Save(window, prefix + "-main.png")) return 1;
    // The detail windows as the toolbar opens them.
    const std::pair<QWidget*, const char*> details[] = {{&viewer.flagsWindow(), "-flags.png"},
                                                        {&viewer.cacheWindow(), "-cache.png"},
                                                        {&viewer.sysInfoWindow(), "-sysinfo.png"}};
    for (const auto& [detail, suffix] : details) {
        detail->show();
        QApplication::processEvents();
        if (!Save(*detail, prefix + suffix)) return 1;
        detail->hide();
    }
    // The two dialogs of the main window.
    viewer.mainWindow().button(torvek::viewer::kButtonAbout)->trigger();
    QApplication::processEvents();
    if (auto* about = Shown<torvek::viewer::AboutWindow>()) {
        if (!Save(*about, prefix + "-about.png")) return 1;
        about->closeButton()->click();
    }
    viewer.mainWindow().button(torvek::viewer::kButtonSaveHtml)->trigger();
    QApplication::processEvents();
    if (auto* save = Shown<torvek::viewer::SaveHtmlWindow>()) {
        if (!Save(*save, prefix + "-savehtml.png")) return 1;
        save->pushButton(torvek::viewer::kSaveHtmlCancel)->click();
    }
    if (QAction* fidVid = viewer.mainWindow().button(torvek::viewer::kButtonFidVid);
        fidVid != nullptr && fidVid->isVisible()) {
        fidVid->trigger();
        QApplication::processEvents();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->windowTitle() == QStringLiteral("FID/VID Control") &&
                !Save(*top, prefix + "-fidvid.png")) {
                return 1;
            }
        }
    }
    return 0;
}

int Desktop(Viewer& viewer, const std::string& prefix) {
    QWidget& main = viewer.mainWindow();
    main.move(40, 40);
    main.show();
    Settle(800);
    viewer.mainWindow().button(torvek::viewer::kButtonAbout)->trigger();
    Settle(800);
    // The user clicks the main window: the About window stays above it.
    main.raise();
    main.activateWindow();
    Settle(800);
    if (!SaveScreen(prefix + "-desktop-about.png")) return 1;
    if (auto* about = Shown<torvek::viewer::AboutWindow>()) about->closeButton()->click();
    Settle(400);
    viewer.mainWindow().button(torvek::viewer::kButtonSaveHtml)->trigger();
    Settle(800);
    if (!SaveScreen(prefix + "-desktop-savehtml.png")) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool desktop = argc == 3 && std::strcmp(argv[1], "--desktop") == 0;
    if (argc != 2 && !desktop) {
        std::fprintf(stderr, "usage: viewer_screens [--desktop] OUTPUT_PREFIX\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setFont(torvek::viewer::WindowFont());
    QApplication::setQuitOnLastWindowClosed(false);
    auto quiet =
        torvek::viewer::StartQuietViewer(torvek::platform::MachineFileFromEnvironment(), std::cerr);
    if (!quiet) return 1;
    Viewer& viewer = *quiet->viewer;
    const std::string prefix = argv[argc - 1];
    const int status = desktop ? Desktop(viewer, prefix) : Windows(viewer, prefix);
    viewer.ExitRoutine();
    return status;
}
