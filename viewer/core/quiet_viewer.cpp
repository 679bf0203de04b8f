#include "viewer/core/quiet_viewer.h"

namespace torvek::viewer {

std::unique_ptr<QuietViewer> StartQuietViewer(const std::string& machineFile, std::ostream& err) {
    auto quiet = std::make_unique<QuietViewer>();
    ViewerOptions options;
    options.commandLine = [] { return std::string(); };  // no -mult, -volt or -ghost here
    options.lockDirectory = quiet->lockDirectory.path().toStdString();
    options.terminate = [] {};
    quiet->viewer = std::make_unique<Viewer>(
        std::make_unique<LibraryProbe>(kLibraryFile, machineFile),
        platform::createPlatform(machineFile), quiet->boxes, quiet->dialogs, options);
    if (!quiet->viewer->StartUp()) {
        for (const auto& box : quiet->boxes.boxes) err << "torvek: " << box.text << '\n';
        if (quiet->boxes.boxes.empty()) err << "torvek: the viewer could not start\n";
        return nullptr;
    }
    return quiet;
}

}  // namespace torvek::viewer
