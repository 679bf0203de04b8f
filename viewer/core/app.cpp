// The windowed viewer: the application, the library binding and the main window's start-up.
#include "viewer/core/app.h"

#include <QApplication>

#include "viewer/core/controls.h"
#include "viewer/core/viewer.h"

namespace torvek::viewer {

int RunViewer(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kProductName));
    QApplication::setFont(WindowFont());
    // The exit routine ends the program; hiding the main window for a detail window does not.
    QApplication::setQuitOnLastWindowClosed(false);

    QtMessageBoxes boxes;
    QtFileDialogs dialogs;
    Viewer viewer(std::make_unique<LibraryProbe>(), platform::createPlatform(), boxes, dialogs);
    if (!viewer.StartUp()) return 0;
    viewer.mainWindow().show();
    return QApplication::exec();
}

}  // namespace torvek::viewer
