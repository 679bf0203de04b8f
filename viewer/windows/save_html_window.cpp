#include "viewer/windows/save_html_window.h"

#include <sys/stat.h>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMetaMethod>
#include <QVBoxLayout>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/printable.h"
#include "viewer/core/clipboard.h"
#include "viewer/core/viewer.h"

namespace torvek::viewer {

namespace {

constexpr int kInnerWidth = 1815;
constexpr int kInnerHeight = 2160;
constexpr int kBoxStep = 300;
// The window's title needs room beside the window manager's buttons.
constexpr int kLeastWidth = 3300;

constexpr const char* kBoxTexts[] = {"General Information", "Flag Information", "Cache Information",
                                     "OS Information", "Save Text Output"};

struct ButtonSpec {
    int index;
    const char* text;
};

constexpr ButtonSpec kButtons[] = {{kSaveHtmlOk, "Ok"}, {kSaveHtmlCancel, "Cancel"}};

// "Save Text Output": the library writes Output.txt in the current folder and answers the same
// whether it could or not, so the file tells. A regular file is always replaced by a new one (or
// written anew in place), so one that kept its identity and time was not written.
void SaveTextOutput(Viewer& viewer) {
    constexpr const char* kFile = "Output.txt";
    struct stat before {};
    const bool had = stat(kFile, &before) == 0;
    viewer.probe().SaveTXT(0);
    struct stat after {};
    bool written = stat(kFile, &after) == 0;
    if (written && had && S_ISREG(before.st_mode) && S_ISREG(after.st_mode)) {
        written = before.st_ino != after.st_ino || before.st_dev != after.st_dev ||
                  before.st_mtim.tv_sec != after.st_mtim.tv_sec ||
                  before.st_mtim.tv_nsec != after.st_mtim.tv_nsec;
    }
    if (written) return;
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    ShowSaveFailure(viewer,
                    "cannot write " + platform::Printable(folder + "/" + kFile) +
                        ": the probe library could not write its text report there",
                    kSaveTextTitle);
}

}  // namespace

SectionChoices::SectionChoices() {
    boxes_[kBoxGeneral] = true;
}

bool SectionChoices::anyTicked() const {
    for (bool ticked : boxes_) {
        if (ticked) return true;
    }
    return false;
}

void SectionChoices::Set(int box, bool value) {
    bool& current = boxes_.at(static_cast<size_t>(box));
    if (current == value) return;
    current = value;
    if (box == kBoxTextOutput) Changed(box);
}

void SectionChoices::Changed(int box) {
    if (box != kBoxTextOutput) return;
    if (!SectionClicked) {
        for (int section = kBoxGeneral; section <= kBoxOs; ++section) Set(section, false);
        Set(kBoxTextOutput, true);
    }
    SectionClicked = false;
}

void SectionChoices::Click(int box) {
    if (box < kBoxGeneral || box > kBoxTextOutput) return;
    Released();
    bool& current = boxes_.at(static_cast<size_t>(box));
    current = !current;
    if (box == kBoxTextOutput) {
        Changed(box);
        return;
    }
    SectionClicked = true;
    Set(kBoxTextOutput, false);
}

SaveHtmlWindow::SaveHtmlWindow(Viewer& viewer)
    : DetailWindow(QStringLiteral("Save HTML"), kInnerWidth, kInnerHeight), viewer_(viewer) {
    // A small dialog: no minimise or maximise button; it stays above the window that opens it.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setWindowIcon(viewer.mainWindow().windowIcon());

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(Px(kBoxStep) / 4);
    for (int i = 0; i < 5; ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(kBoxTexts[i]), this);
        box->installEventFilter(this);
        connect(box, &QCheckBox::clicked, this, [this, i] { OnBoxClicked(i); });
        boxes_[static_cast<size_t>(i)] = box;
        layout->addWidget(box);
    }
    layout->addSpacing(Px(kBoxStep) / 2);
    layout->addStretch(1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (const ButtonSpec& entry : kButtons) {
        auto* action = new QAction(QString::fromLatin1(entry.text), this);
        action->setToolTip(QString::fromLatin1(entry.text));
        const int index = entry.index;
        connect(action, &QAction::triggered, this, [this, index] { OnButton(index); });
        buttons_[static_cast<size_t>(index)] = action;

        auto* push = new QPushButton(action->text(), this);
        push->setAutoDefault(true);
        connect(push, &QPushButton::clicked, action, &QAction::trigger);
        pushButtons_[static_cast<size_t>(index)] = push;
        row->addWidget(push);
    }
    pushButtons_[kSaveHtmlOk]->setDefault(true);
    layout->addLayout(row);

    // Large enough for every box and button, and for its title.
    QSize size = layout->totalSizeHint();
    size.setWidth(std::max(size.width(), Px(kLeastWidth)));
    setFixedSize(size);
    ShowChoices();
}

QCheckBox* SaveHtmlWindow::box(int index) const {
    if (index < 0 || index > 4) return nullptr;
    return boxes_[static_cast<size_t>(index)];
}

QAction* SaveHtmlWindow::button(int index) const {
    if (index < 1 || index > 2) return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

QPushButton* SaveHtmlWindow::pushButton(int index) const {
    if (index < 1 || index > 2) return nullptr;
    return pushButtons_[static_cast<size_t>(index)];
}

bool SaveHtmlWindow::RunCommand(WindowCommand command) {
    if (command == WindowCommand::Accept) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        (focused != nullptr ? focused : pushButtons_[kSaveHtmlOk])->click();
        return true;
    }
    if (command == WindowCommand::Close) {
        pushButtons_[kSaveHtmlCancel]->click();
        return true;
    }
    return false;
}

void SaveHtmlWindow::showEvent(QShowEvent* event) {
    DetailWindow::showEvent(event);
    // Centred on the window that opened it.
    if (const QWidget* opener = parentWidget()) {
        const QRect frame = frameGeometry();
        move(opener->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
}

bool SaveHtmlWindow::eventFilter(QObject* watched, QEvent* event) {
    // A release that makes no click (the pointer left the box) still ends the user's click.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease) {
        for (QCheckBox* box : boxes_) {
            if (watched == box) choices_.Released();
        }
    }
    return DetailWindow::eventFilter(watched, event);
}

void SaveHtmlWindow::OnBoxClicked(int index) {
    choices_.Click(index);
    ShowChoices();
}

void SaveHtmlWindow::ShowChoices() {
    for (int i = 0; i < 5; ++i) {
        QCheckBox* box = boxes_[static_cast<size_t>(i)];
        const QSignalBlocker block(box);
        box->setChecked(choices_.ticked(i));
    }
}

void SaveHtmlWindow::OnButton(int index) {
    if (index == kSaveHtmlOk && choices_.anyTicked()) {
        if (choices_.ticked(kBoxTextOutput)) {
            SaveTextOutput(viewer_);
        } else {
            ReportSections sections;
            sections.general = choices_.ticked(kBoxGeneral);
            sections.flags = choices_.ticked(kBoxFlags);
            sections.cache = choices_.ticked(kBoxCache);
            sections.os = choices_.ticked(kBoxOs);
            SaveReport(viewer_, sections);
        }
    }
    // Closing hands the main window back.
    close();
}

PageSaver::PageSaver(Viewer& viewer) : QObject(&viewer), viewer_(viewer) {}

void PageSaver::SaveFlags() {
    SaveFlagsPage(viewer_);
}

void PageSaver::SaveCache() {
    SaveCachePage(viewer_);
}

void PageSaver::SaveOs() {
    SaveOsPage(viewer_);
}

void ConnectSavePages(Viewer& viewer) {
    auto* saver = new PageSaver(viewer);  // a child of the viewer
    QObject::connect(&viewer.flagsWindow(), &DetailWindow::saveHtmlRequested, saver,
                     &PageSaver::SaveFlags);
    QObject::connect(&viewer.cacheWindow(), &DetailWindow::saveHtmlRequested, saver,
                     &PageSaver::SaveCache);
    QObject::connect(&viewer.sysInfoWindow(), &DetailWindow::saveHtmlRequested, saver,
                     &PageSaver::SaveOs);
}

std::unique_ptr<DetailWindow> CreateSaveHtmlWindow(Viewer& viewer) {
    return std::make_unique<SaveHtmlWindow>(viewer);
}

}  // namespace torvek::viewer
