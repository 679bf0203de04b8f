#include "viewer/core/controls.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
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

bool TagLabel::elided() const {
    const QString whole = text();
    if (whole.isEmpty() || textFormat() == Qt::RichText || whole.contains(QLatin1Char('\n')))
        return false;
    return fontMetrics().horizontalAdvance(whole) > contentsRect().width();
}

QString TagLabel::shownText() const {
    if (!elided()) return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QString TagLabel::effectiveToolTip() const {
    if (!toolTip().isEmpty()) return toolTip();
    return elided() ? text() : QString();
}

bool TagLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (elided()) {
            QToolTip::showText(help->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QLabel::event(event);
}

void TagLabel::paintEvent(QPaintEvent* event) {
    if (!elided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(align), palette(), isEnabled(),
                          shownText(), foregroundRole());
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
