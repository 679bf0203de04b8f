#include "viewer/core/html_mode.h"

#include <QApplication>
#include <QDir>
#include <cstdlib>

#include "viewer/core/controls.h"
#include "viewer/core/viewer.h"
#include "viewer/windows/html_report.h"

namespace torvek::viewer {

int WriteHtmlReportFile(int argc, char** argv, const std::string& file, std::ostream& err) {
    // No window is shown: the report needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setFont(WindowFont());
    QApplication::setQuitOnLastWindowClosed(false);
    RecordedMessageBoxes boxes;
    RecordedFileDialogs dialogs;
    ViewerOptions options;
    options.commandLine = [] { return std::string(); };  // no -mult/-volt/-ghost here
    options.lockDirectory = QDir::tempPath().toStdString();
    options.terminate = [] {};
    Viewer viewer(std::make_unique<LibraryProbe>(), platform::createPlatform(), boxes, dialogs,
                  options);
    if (!viewer.StartUp()) {
        for (const auto& box : boxes.boxes) err << "torvek: " << box.text << '\n';
        if (boxes.boxes.empty()) err << "torvek: the viewer could not start\n";
        return 1;
    }
    ReportSections all;
    all.general = all.flags = all.cache = all.os = true;
    const bool written = WritePageFile(file, BuildReportPage(viewer, all));
    viewer.ExitRoutine();
    if (!written) {
        err << "torvek: cannot write " << file << '\n';
        return 2;
    }
    return 0;
}

}  // namespace torvek::viewer
