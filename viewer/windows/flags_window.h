// The feature flags window: one row per standard and extended flag of the current processor, in
// two frames; copies them to the clipboard and takes screen shots.
#pragma once

#include <QString>

#include "viewer/core/controls.h"
#include "viewer/windows/detail_toolbar.h"
#include "viewer/windows/detail_window.h"

namespace torvek::viewer {

class Viewer;

// Indexes of the window's frame array.
enum FlagsFrame { kFrameExtendedFlags = 0, kFrameStandardFlags = 2 };

class FlagsWindow : public DetailWindow {
    Q_OBJECT
  public:
    explicit FlagsWindow(Viewer& viewer);

    // Writes the flags of the viewer state; the extended rows depend on the vendor.
    void Fill(ViewerState& state) override;

    // The clipboard text of the chosen sections; the extended section only on AMD processors.
    QString FlagsText(bool withStandard, bool withExtended) const;
    // Puts that text on the clipboard; an empty text leaves the clipboard as it was.
    void CopyFlags(bool withStandard, bool withExtended);

    ControlArray<FrameBox> frames;
    DetailToolbar* toolbar() const { return toolbar_; }
    bool RunCommand(WindowCommand command) override { return toolbar_->Press(command); }

  private:
    void OnButton(int index);
    void OnFrameDoubleClicked(int index);
    // The last label of an array whose Tag reads as the number.
    static TagLabel* LabelByTag(const ControlArray<TagLabel>& array, int tag);
    void SetValue(int tag, const QString& text);

    Viewer& viewer_;
    DetailToolbar* toolbar_ = nullptr;
};

}  // namespace torvek::viewer
