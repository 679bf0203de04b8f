#include "viewer/core/controls.h"

#include <QMouseEvent>
#include <utility>

namespace torvek::viewer {

QFont WindowFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);  // 8.25 points at 96 dots per inch
    font.setStyleHint(QFont::SansSerif);
    return font;
}

TagLabel::TagLabel(const QString& text, QString tagText, QWidget* parent)
    : QLabel(text, parent), tag(std::move(tagText)) {
    setFont(WindowFont());
}

void TagLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked(this);
    // The row's own copy: the frame around the label must not take the double-click as well.
    event->accept();
}

FrameBox::FrameBox(const QString& title, int frameIndex, QWidget* parent)
    : QGroupBox(title, parent), index(frameIndex) {
    setFont(WindowFont());
}

void FrameBox::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked(index);
    QGroupBox::mouseDoubleClickEvent(event);
}

}  // namespace torvek::viewer
