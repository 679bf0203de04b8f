// The ten toolbar pictures shared by the main window and the detail windows, indexed from 1.
#pragma once

#include <QAction>
#include <QIcon>
#include <QToolBar>
#include <QWidget>
#include <functional>
#include <span>

namespace torvek::viewer {

// 1 cache, 2 refresh, 3 flags, 4 exit, 5 about, 6 screen shot, 7 system information,
// 8 copy, 9 FID/VID control, 10 save HTML. Any other index gives an empty icon.
QIcon ImageListPicture(int index);

inline constexpr int kImageSize = 24;

// A toolbar button: its index, tool tip (null: a separator) and picture.
struct ToolButton {
    int index;
    const char* tip;
    int image;
    bool visible = true;
};

// Makes toolbar the windows' toolbar: fixed at the top of its window, widthTwips wide and 600
// twips high, with the buttons in order. buttons[index] receives each button's action;
// onClick(index) runs on a click.
void FillImageToolbar(QToolBar& toolbar, int widthTwips, std::span<const ToolButton> specs,
                      std::span<QAction*> buttons, std::function<void(int)> onClick);

// The program's own icon; every window of the viewer carries it.
QIcon ProgramIcon();

}  // namespace torvek::viewer
