#include "viewer/core/seams.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace torvek::viewer {

void QtMessageBoxes::Show(const std::string& text, const std::string& title, BoxIcon icon) {
    // Over the window the user works in.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromLatin1(title.c_str()));
    box.setText(QString::fromLatin1(text.c_str()));
    box.setStandardButtons(QMessageBox::Ok);
    switch (icon) {
        case BoxIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case BoxIcon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case BoxIcon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case BoxIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
    }
    box.exec();
}

std::optional<std::string> QtFileDialogs::AskSaveFileName(const SaveFileDialog& dialog) {
    // "Bitmap (*.bmp)|*.bmp" -> "Bitmap (*.bmp)"
    const QString filter =
        QString::fromLatin1(dialog.filter.c_str()).section(QLatin1Char('|'), 0, 0);
    // Over the window whose button asked for it.
    QWidget* parent = parent_ != nullptr ? parent_ : QApplication::activeWindow();
    QFileDialog box(parent, QString::fromLatin1(dialog.title.c_str()));
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setNameFilter(filter);
    box.setDefaultSuffix(QString::fromLatin1(dialog.defaultExtension.c_str()));
    if (!dialog.fileName.empty()) box.selectFile(QString::fromStdString(dialog.fileName));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return std::nullopt;
    return box.selectedFiles().front().toStdString();
}

bool ShowSaveDialog(SaveFileDialog& dialog, FileDialogs& dialogs) {
    std::optional<std::string> name = dialogs.AskSaveFileName(dialog);
    if (!name || name->empty()) return false;
    if (QFileInfo(QString::fromStdString(*name)).suffix().isEmpty() &&
        !dialog.defaultExtension.empty()) {
        *name += "." + dialog.defaultExtension;
    }
    dialog.fileName = *name;
    return true;
}

}  // namespace torvek::viewer
