// The system information window: the operating system, memory use with three percentage bars,
// and the temperature and voltage sensors a hardware monitor publishes. The main refresh writes
// it; it copies its sections to the clipboard and can ask for a fresh refresh.
#pragma once

#include <QAction>
#include <QString>
#include <QToolBar>
#include <QTreeWidget>
#include <array>
#include <optional>
#include <string>

#include "viewer/core/controls.h"
#include "viewer/windows/color_bar.h"
#include "viewer/windows/detail_window.h"
#include "viewer/windows/label_frame.h"

namespace torvek::viewer {

class Viewer;

// The bar value of a percentage text ("37.5%" -> 38): the text without its last character read
// as a number, rounded halves to even; empty when the number is negative.
std::optional<int> PercentBarValue(const std::string& text);

// A sensor reading with two decimals and its unit ("45.50°C", "1.20V").
QString SensorReading(double value, uint8_t kind);

// The sensor list; reports double-clicks anywhere on it.
class SensorList : public QTreeWidget {
    Q_OBJECT
  public:
    explicit SensorList(QWidget* parent);
  signals:
    void doubleClicked();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class SysInfoWindow : public DetailWindow {
    Q_OBJECT
  public:
    SysInfoWindow(Viewer& viewer, bool ntFamily);

    void Fill(ViewerState& state) override;
    // The chosen sections as text, placed on the clipboard unless empty.
    void CopySysInfo(bool windows, bool memory, bool sensors);
    // The text CopySysInfo places on the clipboard.
    QString SysInfoText(bool windows, bool memory, bool sensors) const;
    // One memory part (Tag 3, 4 or 5) as lines.
    QString MemoryPartText(int tag) const;
    // The Refresh button: clears values, bars and list, then runs the main refresh.
    void Refresh();

    ControlArray<FrameBox> frames;
    ControlArray<TagLabel> headings;
    ControlArray<ColorBar> bars;
    ControlArray<LabelFrame> valueFrames;
    SensorList* sensors() const { return sensors_; }
    QToolBar* toolbar() const { return toolbar_; }
    // Toolbar button 1 to 6 (5 is a separator).
    QAction* button(int index) const;
    bool RunCommand(WindowCommand command) override;

  private:
    void BuildToolbar();
    void BuildWindowsFrame(bool ntFamily);
    void BuildMemoryFrame(bool ntFamily);
    void BuildSensorList();
    TagLabel* AddCaption(QWidget* frame, const char* text, int index, int tag, int rightTwips,
                         int topTwips);
    TagLabel* AddValue(QWidget* frame, int index, int tag, int leftTwips, int topTwips,
                       int widthTwips, bool ntFamily);
    void OnButton(int index);
    void OnLabelDoubleClicked(TagLabel* label);
    void WatchDoubleClicks(TagLabel* label);

    Viewer& viewer_;
    QToolBar* toolbar_ = nullptr;
    std::array<QAction*, 7> buttons_{};
    SensorList* sensors_ = nullptr;
};

}  // namespace torvek::viewer
