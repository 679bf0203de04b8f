// A viewer that runs without the user: its message boxes and file dialogs are recorded instead of
// shown and the command line is not read. The report modes and the picture tools use it.
#pragma once

#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <string>

#include "viewer/core/seams.h"
#include "viewer/core/viewer.h"

namespace torvek::viewer {

struct QuietViewer {
    // The single-instance lock of a quiet viewer lives here: reports run beside an open window.
    QTemporaryDir lockDirectory;
    RecordedMessageBoxes boxes;
    RecordedFileDialogs dialogs;
    std::unique_ptr<Viewer> viewer;
};

// Builds the viewer over the probe library and the machine of machineFile (empty: this one) and
// starts it (windows filled, none shown). Empty when it refuses to start; err gets the refusal's
// message. Needs a QApplication.
std::unique_ptr<QuietViewer> StartQuietViewer(const std::string& machineFile, std::ostream& err);

}  // namespace torvek::viewer
