// The main window: the current processor's identity, CPUID values, clocks and basic cache sizes in
// four frames, the processor selector, and the toolbar that opens everything else.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QWidget>
#include <array>
#include <string>

#include "torvek.h"
#include "viewer/core/controls.h"
#include "viewer/windows/label_frame.h"

namespace torvek::viewer {

class DetailWindow;
class ProbeApi;
struct ViewerState;

// Toolbar buttons (1-based, as the toolbar counts them).
enum ToolbarButton {
    kButtonFlags = 1,
    kButtonCache = 2,
    kButtonRefresh = 3,
    kButtonSystemInformation = 4,
    kButtonCopy = 5,
    kButtonSaveHtml = 6,
    kButtonScreenShot = 7,
    kButtonAbout = 8,
    kButtonFidVidSeparator = 9,
    kButtonFidVid = 10,
    kButtonExitSeparator = 11,
    kButtonExit = 12,
};

// Frame indexes of the main window's frame array (there is no frame 2).
enum MainFrame { kFrameCpuid = 0, kFrameProcessor = 1, kFrameCache = 3, kFrameSpeed = 4 };

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    explicit MainWindow(bool ntFamily);

    ControlArray<TagLabel> captions;
    ControlArray<TagLabel> values;
    ControlArray<FrameBox> frames;
    // The sunken frame behind each value label, by the value's index.
    ControlArray<LabelFrame> valueFrames;
    QComboBox* selector() const { return selector_; }
    QToolBar* toolbar() const { return toolbar_; }
    // Toolbar button 1 to 12.
    QAction* button(int index) const;

    // Changes a caption's text; the caption stays right-aligned against its value.
    void SetCaption(int index, const QString& text);
    void SetValue(int index, const std::string& text);
    // Greys a row (caption and value) and writes its value.
    void NotAvailable(int captionIndex, int valueIndex, const std::string& text);
    // Moves a caption to a left position in twips (it keeps its own width).
    void MoveCaption(int index, int leftTwips);
    // Moves a value label and its sunken frame to a left position and width in twips.
    void MoveValue(int index, int leftTwips, int widthTwips);

    // Selector state: the processor currently described.
    int16_t SelectedCpu = 0;

  signals:
    void toolbarButtonClicked(int index);
    void processorChosen(int index);
    void closeRequested();
    void frameDoubleClicked(int frameIndex);
    void labelDoubleClicked(TagLabel* label);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildToolbar();
    void BuildRows(bool ntFamily);

    QToolBar* toolbar_ = nullptr;
    QComboBox* selector_ = nullptr;
    std::array<QAction*, 13> buttons_{};
};

// The instruction list of the "Instructions:" row.
std::string InstructionList(const StdFlagsRecord& std, const ExtFlagsRecord& ext);

// Writes the viewer state into the main window; also names the cache window's first rows and
// reads the APIC identification on Intel family 15. Cpu.Vendor becomes its cleaned text.
void FillMainWindow(MainWindow& window, ViewerState& state, DetailWindow* cacheWindow,
                    ProbeApi& probe);

}  // namespace torvek::viewer
