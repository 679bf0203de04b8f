#include "viewer/windows/detail_window.h"

#include <QCloseEvent>

#include "viewer/core/looks.h"

namespace torvek::viewer {

DetailWindow::DetailWindow(const QString& title, int innerWidth, int innerHeight) {
    setWindowTitle(title);
    setFont(WindowFont());
    setFixedSize(Px(innerWidth), Px(innerHeight));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    ApplyWindowLooks(*this);
}

bool DetailWindow::RunCommand(WindowCommand command) {
    if (command != WindowCommand::Close) return false;
    close();
    return true;
}

void DetailWindow::Fill(ViewerState&) {}

void DetailWindow::SetCodeCaptions(const QString& cacheCaption, const QString& tlbCaption) {
    if (TagLabel* label = captions.at(0)) label->setText(cacheCaption);
    if (TagLabel* label = captions.at(1)) label->setText(tlbCaption);
}

void DetailWindow::Unload() {
    unloading_ = true;
    close();
}

void DetailWindow::closeEvent(QCloseEvent* event) {
    if (unloading_) {
        event->accept();
        return;
    }
    event->ignore();
    hide();
    emit closed();
}

}  // namespace torvek::viewer
