#include "viewer/windows/label_frame.h"

#include <QPainter>

namespace torvek::viewer {

namespace {
constexpr int kTwipsPerPixel = 15;
}

LabelFrame::LabelFrame(bool ntFamily, QWidget* parent) : QWidget(parent) {
    const QPalette::ColorRole shadow = QPalette::Dark;
    const QPalette::ColorRole highlight = QPalette::Light;
    colors_ = {shadow, highlight, shadow, highlight};
    if (!ntFamily) {
        colors_[1] = colors_[0];
        colors_[3] = colors_[1];
    }
    resize(4800 / kTwipsPerPixel, 285 / kTwipsPerPixel);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

std::array<LabelFrame::Line, 4> LabelFrame::lines() const {
    const int w = width() * kTwipsPerPixel;
    const int h = height() * kTwipsPerPixel;
    const int right = w - kTwipsPerPixel;
    const int bottom = h - kTwipsPerPixel;
    return {{
        {QPoint(0, 0), QPoint(right, 0), colors_[0]},
        {QPoint(0, bottom), QPoint(right + kTwipsPerPixel, bottom), colors_[1]},
        {QPoint(0, 0), QPoint(0, bottom), colors_[2]},
        {QPoint(right, 0), QPoint(right, bottom), colors_[3]},
    }};
}

void LabelFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (const Line& line : lines()) {
        painter.setPen(QPen(palette().color(line.color), 1));
        painter.drawLine(line.from / kTwipsPerPixel, line.to / kTwipsPerPixel);
    }
}

}  // namespace torvek::viewer
