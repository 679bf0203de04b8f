// The windows opened from the main window's toolbar. The three detail windows (feature flags,
// cache, system information) are filled by the main refresh whether or not they are shown; the
// main window hides itself while one of them is open and shows itself again when it closes.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "viewer/core/controls.h"

namespace torvek::viewer {

class Viewer;
struct ViewerState;

// What a key can ask of a window (the window's own button does it).
enum class WindowCommand { Copy, SaveHtml, Refresh, Accept, Close };

class DetailWindow : public QWidget {
    Q_OBJECT
  public:
    // innerWidth, innerHeight: the window's inner size in twips.
    DetailWindow(const QString& title, int innerWidth, int innerHeight);

    // Writes the viewer state into the window (run by the main refresh).
    virtual void Fill(ViewerState& state);
    // The cache window's first two captions ("Instruction Cache:"/"Instruction TLB:" or the trace
    // cache's); other windows ignore them.
    virtual void SetCodeCaptions(const QString& cacheCaption, const QString& tlbCaption);

    // Closes the window for good (the program ends).
    void Unload();

    // Runs a command as the window's own button for it does; false when the window has none.
    // Close closes the window by default.
    virtual bool RunCommand(WindowCommand command);

    ControlArray<TagLabel> captions;
    ControlArray<TagLabel> values;

  signals:
    // The user closed the window; it is hidden, not destroyed.
    void closed();
    // The window's "Save HTML" button: its HTML page is to be written.
    void saveHtmlRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Unload() is closing the window for good.
    bool unloading() const { return unloading_; }

  private:
    bool unloading_ = false;
};

// The windows of the viewer; each factory builds its window hidden.
std::unique_ptr<DetailWindow> CreateFlagsWindow(Viewer& viewer);
std::unique_ptr<DetailWindow> CreateCacheWindow(Viewer& viewer);
std::unique_ptr<DetailWindow> CreateSysInfoWindow(Viewer& viewer);
std::unique_ptr<DetailWindow> CreateAboutWindow(Viewer& viewer);
std::unique_ptr<DetailWindow> CreateFidVidWindow(Viewer& viewer);
std::unique_ptr<DetailWindow> CreateSaveHtmlWindow(Viewer& viewer);

}  // namespace torvek::viewer
