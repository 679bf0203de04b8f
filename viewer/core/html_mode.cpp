#include "viewer/core/html_mode.h"

#include <QApplication>
#include <cstdlib>

#include "viewer/core/controls.h"
#include "viewer/core/quiet_viewer.h"
#include "viewer/windows/html_report.h"

namespace torvek::viewer {

int WriteHtmlReportFile(int argc, char** argv, const std::string& machineFile,
                        const std::string& file, std::ostream& err) {
    // No window is shown: the report needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setFont(WindowFont());
    QApplication::setQuitOnLastWindowClosed(false);
    auto quiet = StartQuietViewer(machineFile, err);
    if (!quiet) return 1;
    ReportSections all;
    all.general = all.flags = all.cache = all.os = true;
    const bool written = WritePageFile(file, BuildReportPage(*quiet->viewer, all));
    quiet->viewer->ExitRoutine();
    if (!written) {
        err << "torvek: cannot write " << file << '\n';
        return 2;
    }
    return 0;
}

}  // namespace torvek::viewer
