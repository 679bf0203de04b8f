// The toolbar the feature flags and cache windows share, and the row layout they both use.
#pragma once

#include <QAction>
#include <QString>
#include <QToolBar>
#include <QWidget>
#include <array>
#include <functional>

#include "viewer/core/controls.h"

namespace torvek::viewer {

// Buttons of the detail windows' toolbar (1-based); 4 is a separator.
enum DetailButton {
    kDetailCopy = 1,
    kDetailSaveHtml = 2,
    kDetailScreenShot = 3,
    kDetailSeparator = 4,
    kDetailClose = 5,
};

class DetailWindow;
class Viewer;
enum class WindowCommand;

// What a detail window's toolbar button does: copy the whole window (copyAll), ask for its HTML
// page, take its screen shot, or close it.
void RunDetailButton(int index, DetailWindow& window, Viewer& viewer,
                     const std::function<void()>& copyAll);

class DetailToolbar : public QToolBar {
    Q_OBJECT
  public:
    // widthTwips: the window's inner width.
    DetailToolbar(int widthTwips, QWidget* parent);
    // Button 1 to 5.
    QAction* button(int index) const;

    // Presses the button for a command key (copy, Save HTML, close); false when none does it.
    bool Press(WindowCommand command) const;

  signals:
    void buttonClicked(int index);

  private:
    std::array<QAction*, 6> buttons_{};
};

// Row geometry of the detail windows, in twips.
inline constexpr int kDetailFirstRow = 330;
inline constexpr int kDetailRowStep = 300;
inline constexpr int kDetailLabelHeight = 225;
inline constexpr int kDetailValueFrameHeight = 285;
inline constexpr int kDetailValueFrameAbove = 30;
inline constexpr int kDetailCaptionGap = 60;

// A caption's width for its text.
int DetailCaptionWidth(const QLabel& label);
// Sets a right-aligned caption's text; its right edge stays where it was.
void SetRightAlignedText(TagLabel& caption, const QString& text);

}  // namespace torvek::viewer
