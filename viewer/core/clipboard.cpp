// Clipboard copies and the screen shot.
#include "viewer/core/viewer.h"

namespace torvek::viewer {

void Viewer::CopyMain(bool, bool, bool, bool) {}

void Viewer::ScreenShot() {}

}  // namespace torvek::viewer
