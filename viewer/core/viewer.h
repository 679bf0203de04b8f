// The viewer: its state for the whole run, the start-up order, the main refresh that pulls every
// record from the library and writes every window, the processor selection and the exit routine.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "viewer/core/instance.h"
#include "viewer/core/main_window.h"
#include "viewer/core/probe_api.h"
#include "viewer/core/seams.h"
#include "viewer/core/viewer_state.h"
#include "viewer/windows/detail_window.h"
#include "viewer/windows/system_sources.h"

namespace torvek::viewer {

struct ViewerOptions {
    // The program's command line after its name, read afresh by every refresh. Default: the
    // application's arguments.
    std::function<std::string()> commandLine;
    // Where the single-instance lock lives; empty: the user's runtime directory.
    std::string lockDirectory;
    // The machine the viewer describes, for the single-instance lock (MachineKey); empty: this
    // machine.
    std::string instanceKey;
    // Ends the program (the exit routine's last step). Default: leaves the event loop.
    std::function<void()> terminate;
};

class Viewer : public QObject {
    Q_OBJECT
  public:
    Viewer(std::unique_ptr<ProbeApi> probe, std::unique_ptr<platform::Platform> platform,
           MessageBoxes& boxes, FileDialogs& dialogs, ViewerOptions options = {});
    ~Viewer() override;

    // The main window's load: single-instance test, title, tables, first refresh, selector.
    // False when the program ended on the way (the window is then not to be shown).
    bool StartUp();
    void RefreshAll(bool startUp);
    // Runs on close, from "Exit", from the start-up checks and from "-ghost"; never cancels.
    void ExitRoutine();
    bool ended() const { return ended_; }

    // The processor selector: filled after the first refresh; a choice switches processors.
    void FillSelector();
    void SelectProcessor(int index);
    // The toolbar's Refresh: re-measure the clock, then refresh every window.
    void Refresh();

    // Command-line options applied by the refresh on processors with FID control.
    void ApplyMultOption(const std::string& commandLine);
    void ApplyVoltOption(const std::string& commandLine);
    // The main window's copy of the chosen sections to the clipboard.
    void CopyMain(bool withProcessor, bool withCpuid, bool withSpeed, bool withCache);
    // The screen shot of the active window.
    void ScreenShot();

    ViewerState state;
    SaveFileDialog saveDialog;

    MainWindow& mainWindow() { return *main_; }
    DetailWindow& flagsWindow() { return *flags_; }
    DetailWindow& cacheWindow() { return *cache_; }
    DetailWindow& sysInfoWindow() { return *sysInfo_; }
    ProbeApi& probe() { return *probe_; }
    platform::Platform& platform() { return *platform_; }
    MessageBoxes& boxes() { return boxes_; }
    FileDialogs& dialogs() { return dialogs_; }
    // The system's version record names the NT family.
    bool ntFamily() const { return ntFamily_; }

  private:
    void OnToolbarButton(int index);
    // Hides the main window and shows a detail window in its place.
    void ShowInPlace(DetailWindow& window);
    // Opens a dialog of the viewer (About, Save HTML) over the window that asked for it: the
    // dialog is that window's child and stays above it; the window is disabled until the dialog
    // closes.
    void ShowOver(std::unique_ptr<DetailWindow>& slot,
                  std::unique_ptr<DetailWindow> (*create)(Viewer&), QWidget& opener);
    // The keys of the main window, of a window opened from it, and of a dialog.
    void AddMainKeys();
    void AddWindowKeys(DetailWindow& window);
    void AddDialogKeys(DetailWindow& window);
    void ReadSystemInformation();

    std::unique_ptr<ProbeApi> probe_;
    std::unique_ptr<platform::Platform> platform_;
    MessageBoxes& boxes_;
    FileDialogs& dialogs_;
    ViewerOptions options_;
    bool ntFamily_ = false;
    bool ended_ = false;
    SystemSources sources_;
    std::optional<InstanceLock> lock_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<DetailWindow> flags_, cache_, sysInfo_;
    std::unique_ptr<DetailWindow> about_, fidVid_, saveHtml_;
};

}  // namespace torvek::viewer
