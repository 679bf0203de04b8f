// The windowed viewer.
#pragma once

namespace torvek::viewer {

// Runs the viewer's windows; argc/argv are the program's own. Returns the exit status.
int RunViewer(int argc, char** argv);

}  // namespace torvek::viewer
