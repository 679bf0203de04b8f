// Writes the whole HTML report (all four sections) of the machine the program describes (the
// emulated one named by TORVEK_MACHINE, or this one), without showing a window, and optionally a
// picture of the About window.
// Usage: viewer_html_page REPORT_FILE [ABOUT_PNG]
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <iostream>
#include <string>

#include "viewer/core/controls.h"
#include "viewer/core/quiet_viewer.h"
#include "viewer/windows/html_report.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: viewer_html_page REPORT_FILE [ABOUT_PNG]\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setFont(torvek::viewer::WindowFont());
    QApplication::setQuitOnLastWindowClosed(false);
    auto quiet =
        torvek::viewer::StartQuietViewer(torvek::platform::MachineFileFromEnvironment(), std::cerr);
    if (!quiet) return 1;
    torvek::viewer::Viewer& viewer = *quiet->viewer;
    torvek::viewer::ReportSections all;
    all.flags = all.cache = all.os = true;
    const std::string error =
        torvek::viewer::WritePageFile(argv[1], torvek::viewer::BuildReportPage(viewer, all));
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (argc == 3) {
        viewer.mainWindow().button(torvek::viewer::kButtonAbout)->trigger();
        QApplication::processEvents();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowTitle().isEmpty() &&
                widget != &viewer.mainWindow()) {
                if (!widget->grab().save(QString::fromLocal8Bit(argv[2]))) return 1;
            }
        }
    }
    viewer.ExitRoutine();
    return 0;
}
