// The windowed viewer: the application, the library binding and the main window's start-up.
#include "viewer/core/app.h"

#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "viewer/core/controls.h"
#include "viewer/core/image_list.h"
#include "viewer/core/instance.h"
#include "viewer/core/viewer.h"

namespace torvek::viewer {

namespace {

// The toolkit ends the process (abort) when it finds no display to open; the user gets one
// message of ours and an exit status instead.
constexpr int kNoDisplayStatus = 1;
constexpr const char* kNoDisplay =
    "torvek: the window cannot be shown (no usable display); torvek --json writes the report "
    "without one\n";

bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// What the toolkit says while it starts: kept back, so that a start that fails shows only our
// message; shown as it was once the start has succeeded.
std::vector<std::string>& StartMessages() {
    static std::vector<std::string> messages;
    return messages;
}

void StartHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::cerr << kNoDisplay;
        std::_Exit(kNoDisplayStatus);
    }
    StartMessages().push_back(message.toStdString());
}

// For start-up measurements: with TORVEK_EXIT_AFTER_FIRST_PAINT set, the program ends once the
// main window has been painted, after writing that moment (wall clock, ns since the epoch) to
// standard error as "torvek: first paint at N".
class ExitAfterFirstPaint : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, [] {
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                std::fprintf(stderr, "torvek: first paint at %lld\n",
                             static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

  private:
    bool seen_ = false;
};

}  // namespace

int RunViewer(int argc, char** argv, const std::string& machineFile) {
    if (!HasEnvironment("QT_QPA_PLATFORM") && !HasEnvironment("DISPLAY") &&
        !HasEnvironment("WAYLAND_DISPLAY")) {
        std::cerr << kNoDisplay;
        return kNoDisplayStatus;
    }
    const QtMessageHandler previous = qInstallMessageHandler(StartHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    for (const std::string& message : StartMessages()) std::cerr << message << '\n';
    QApplication::setApplicationName(QString::fromLatin1(kProductName));
    // Message boxes and file dialogs carry the program's icon too; the desktop entry names it.
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("torvek"));
    QApplication::setFont(WindowFont());
    // The exit routine ends the program; hiding the main window for a detail window does not.
    QApplication::setQuitOnLastWindowClosed(false);

    QtMessageBoxes boxes;
    QtFileDialogs dialogs;
    ViewerOptions options;
    // A viewer of a saved machine runs beside the viewer of this one.
    options.instanceKey = MachineKey(machineFile);
    Viewer viewer(std::make_unique<LibraryProbe>(kLibraryFile, machineFile),
                  platform::createPlatform(machineFile), boxes, dialogs, options);
    if (!viewer.StartUp()) return 0;
    ExitAfterFirstPaint firstPaint;
    if (HasEnvironment("TORVEK_EXIT_AFTER_FIRST_PAINT"))
        viewer.mainWindow().installEventFilter(&firstPaint);
    viewer.mainWindow().show();
    return QApplication::exec();
}

}  // namespace torvek::viewer
