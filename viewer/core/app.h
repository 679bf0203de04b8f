// The windowed viewer.
#pragma once

#include <string>

namespace torvek::viewer {

// Runs the viewer's windows; argc/argv are the program's own. machineFile is the machine to
// describe (empty: this one). Returns the exit status.
int RunViewer(int argc, char** argv, const std::string& machineFile);

}  // namespace torvek::viewer
