// Renders the viewer's windows to PNG files, as the program shows them on the machine it
// describes (the emulated one named by TORVEK_MACHINE, or this one).
// Usage: viewer_screens OUTPUT_PREFIX
// Writes OUTPUT_PREFIX-main.png, -flags.png, -cache.png and -sysinfo.png, and -fidvid.png on a
// processor with FID control.
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

#include "viewer/core/controls.h"
#include "viewer/core/quiet_viewer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewer_screens OUTPUT_PREFIX\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setFont(torvek::viewer::WindowFont());
    QApplication::setQuitOnLastWindowClosed(false);
    auto quiet =
        torvek::viewer::StartQuietViewer(torvek::platform::MachineFileFromEnvironment(), std::cerr);
    if (!quiet) return 1;
    torvek::viewer::Viewer& viewer = *quiet->viewer;
    QWidget& window = viewer.mainWindow();
    window.show();
    QApplication::processEvents();
    const std::string prefix = argv[1];
    if (!window.grab().save(QString::fromStdString(prefix + "-main.png"))) return 1;
    // The detail windows as the toolbar opens them.
    const std::pair<QWidget*, const char*> details[] = {{&viewer.flagsWindow(), "-flags.png"},
                                                        {&viewer.cacheWindow(), "-cache.png"},
                                                        {&viewer.sysInfoWindow(), "-sysinfo.png"}};
    for (const auto& [detail, suffix] : details) {
        detail->show();
        QApplication::processEvents();
        if (!detail->grab().save(QString::fromStdString(prefix + suffix))) return 1;
        detail->hide();
    }
    if (QAction* fidVid = viewer.mainWindow().button(torvek::viewer::kButtonFidVid);
        fidVid != nullptr && fidVid->isVisible()) {
        fidVid->trigger();
        QApplication::processEvents();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->windowTitle() == QStringLiteral("FID/VID Control") &&
                !top->grab().save(QString::fromStdString(prefix + "-fidvid.png"))) {
                return 1;
            }
        }
    }
    viewer.ExitRoutine();
    return 0;
}
