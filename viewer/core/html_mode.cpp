#include "viewer/core/html_mode.h"

#include <QApplication>
#include <cstdlib>

#include "platform/output_file.h"
#include "viewer/core/controls.h"
#include "viewer/core/quiet_viewer.h"
#include "viewer/windows/html_report.h"

namespace torvek::viewer {

namespace {

// No window is shown: what the toolkit has to say (its runtime folder, its fonts) is of no use
// on the terminal of a report.
void Silent(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int WriteHtmlReportFile(int argc, char** argv, const std::string& machineFile,
                        const std::string& file, std::ostream& err) {
    // The file is checked first: a refused name costs no probe run.
    std::string error;
    auto out = platform::OutputFile::Open(file, &error);
    if (!out) {
        err << "torvek: " << error << '\n';
        return 1;
    }
    // No window is shown: the report needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(Silent);
    QApplication app(argc, argv);
    QApplication::setFont(WindowFont());
    QApplication::setQuitOnLastWindowClosed(false);
    auto quiet = StartQuietViewer(machineFile, err);
    if (!quiet) return 1;
    ReportSections all;
    all.general = all.flags = all.cache = all.os = true;
    out->Write(BuildReportPage(*quiet->viewer, all));
    quiet->viewer->ExitRoutine();
    if (!out->Commit()) {
        err << "torvek: " << out->error() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace torvek::viewer
