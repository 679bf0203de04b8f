// The ten toolbar pictures shared by the main window and the detail windows, indexed from 1.
#pragma once

#include <QIcon>

namespace torvek::viewer {

// 1 cache, 2 refresh, 3 flags, 4 exit, 5 about, 6 screen shot, 7 system information,
// 8 copy, 9 FID/VID control, 10 save HTML. Any other index gives an empty icon.
QIcon ImageListPicture(int index);

inline constexpr int kImageSize = 24;

// The program's own icon; every window of the viewer carries it.
QIcon ProgramIcon();

}  // namespace torvek::viewer
