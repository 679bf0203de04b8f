// The cache window: the first- and second-level caches and TLBs of the current processor as a grid
// of one row per cache or TLB and up to four cells; copies them and takes screen shots.
#pragma once

#include <QString>

#include "viewer/core/controls.h"
#include "viewer/core/viewer_state.h"
#include "viewer/windows/detail_toolbar.h"
#include "viewer/windows/detail_window.h"

namespace torvek::viewer {

class Viewer;

// Indexes of the window's frame array.
enum CacheFrame { kFrameL1Cache = 0, kFrameL2Cache = 1 };

// One row of the grid: its frame, Tag, caption (none for a second TLB) and the indexes of its
// caption and cells in the label arrays (-1: none).
struct CacheGridRow {
    int frame;
    int tag;
    const char* caption;
    int captionIndex;
    int cells[4];
    int row;  // 0-based inside the frame
};

class CacheWindow : public DetailWindow {
    Q_OBJECT
  public:
    explicit CacheWindow(Viewer& viewer);

    // Writes the caches of the viewer state. A TLB pair whose first entry is empty gets its second
    // entry moved up, in the viewer state too.
    void Fill(ViewerState& state) override;
    // Names the first two rows (instruction or trace cache).
    void SetCodeCaptions(const QString& cacheCaption, const QString& tlbCaption) override;

    // The clipboard text of the chosen sections as the window reads now.
    QString CacheText(bool withL1, bool withL2) const;
    // Puts that text on the clipboard; an empty text leaves the clipboard as it was.
    void CopyCache(bool withL1, bool withL2);

    ControlArray<FrameBox> frames;
    DetailToolbar* toolbar() const { return toolbar_; }
    bool RunCommand(WindowCommand command) override { return toolbar_->Press(command); }

  private:
    void OnButton(int index);
    void OnFrameDoubleClicked(int index);
    void SetCell(int index, const std::string& text);
    void Disable(int captionIndex);
    void WriteCacheRow(int tag, const std::string& size, const std::string& assoc, int16_t lineSize,
                       int16_t linesPerTag);
    void WriteTlbPair(int upperTag, int lowerTag, CacheEntryInfo& first, CacheEntryInfo& second);
    void WriteTlbRow(int tag, const CacheEntryInfo& entry);
    QString Cell(int index) const;
    QString CacheLine(int tag) const;
    QString TlbLines(int upperTag, int lowerTag) const;

    Viewer& viewer_;
    DetailToolbar* toolbar_ = nullptr;
};

}  // namespace torvek::viewer
