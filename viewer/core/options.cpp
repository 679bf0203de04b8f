// Command-line options that change the multiplier and the voltage.
#include "viewer/core/viewer.h"

namespace torvek::viewer {

void Viewer::ApplyMultOption(const std::string&) {}

void Viewer::ApplyVoltOption(const std::string&) {}

}  // namespace torvek::viewer
