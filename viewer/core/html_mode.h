// `torvek --html FILE`: the whole HTML report without showing a window.
#pragma once

#include <ostream>
#include <string>

namespace torvek::viewer {

// Fills the windows as the viewer does at start-up (hidden), describing the machine of machineFile
// (empty: this one), and writes the report with all four sections to file. Returns the exit
// status: 0, or 1 when the processor is refused, the library cannot be used or the file cannot
// be written.
int WriteHtmlReportFile(int argc, char** argv, const std::string& machineFile,
                        const std::string& file, std::ostream& err);

}  // namespace torvek::viewer
