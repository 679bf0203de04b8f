// The Save HTML dialog: four sections of the whole report to tick, or the library's text report
// instead, and the buttons "Ok" and "Cancel" at the bottom.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <array>

#include "viewer/windows/detail_window.h"
#include "viewer/windows/html_report.h"

namespace torvek::viewer {

class Viewer;

// The check boxes by index.
enum SaveHtmlBox {
    kBoxGeneral = 0,
    kBoxFlags = 1,
    kBoxCache = 2,
    kBoxOs = 3,
    kBoxTextOutput = 4,
};

// The buttons (1-based).
enum SaveHtmlButton { kSaveHtmlOk = 1, kSaveHtmlCancel = 2 };

// The boxes' interplay: ticking or unticking a section unticks "Save Text Output"; ticking it
// clears the four sections; clicking it while ticked leaves it ticked. `SectionClicked` tells a
// click of the user from a change the dialog makes itself.
class SectionChoices {
  public:
    SectionChoices();
    // The user clicked a box (the release of the key or button, then the box's change).
    void Click(int box);
    // A key or mouse button released over a box.
    void Released() { SectionClicked = false; }

    bool ticked(int box) const { return boxes_.at(static_cast<size_t>(box)); }
    bool anyTicked() const;

    bool SectionClicked = false;

  private:
    // The change of a box, by the user or by the dialog.
    void Set(int box, bool value);
    void Changed(int box);

    std::array<bool, 5> boxes_{};
};

class SaveHtmlWindow : public DetailWindow {
    Q_OBJECT
  public:
    explicit SaveHtmlWindow(Viewer& viewer);

    QCheckBox* box(int index) const;
    // The action of button 1 "Ok" or 2 "Cancel", and the button itself.
    QAction* button(int index) const;
    QPushButton* pushButton(int index) const;
    const SectionChoices& choices() const { return choices_; }

    // Return and Enter press "Ok" (or the button that has the focus), Escape "Cancel".
    bool RunCommand(WindowCommand command) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void OnBoxClicked(int index);
    void OnButton(int index);
    void ShowChoices();

    Viewer& viewer_;
    SectionChoices choices_;
    std::array<QCheckBox*, 5> boxes_{};
    std::array<QAction*, 3> buttons_{};
    std::array<QPushButton*, 3> pushButtons_{};
};

// Runs the one-window pages for the windows' "Save HTML" buttons.
class PageSaver : public QObject {
    Q_OBJECT
  public:
    explicit PageSaver(Viewer& viewer);

  public slots:
    void SaveFlags();
    void SaveCache();
    void SaveOs();

  private:
    Viewer& viewer_;
};

// Hooks the "Save HTML" buttons of the feature flags, cache and system information windows to
// their pages.
void ConnectSavePages(Viewer& viewer);

}  // namespace torvek::viewer
