#include "viewer/windows/color_bar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace torvek::viewer {

namespace {

constexpr int kTwipsPerPixel = 15;

struct SystemColor {
    uint32_t index;
    QPalette::ColorRole role;
};
// The system colours the viewer's controls use, by their index.
constexpr SystemColor kSystemColors[] = {
    {0x05, QPalette::Base}, {0x08, QPalette::WindowText}, {0x0F, QPalette::Button},
    {0x10, QPalette::Dark}, {0x12, QPalette::ButtonText}, {0x14, QPalette::Light},
};

// Nearest integer, halves to even, kept within a colour component's range.
int Component(float value) {
    const float rounded = std::nearbyint(value);
    return static_cast<int>(std::clamp(rounded, 0.0f, 255.0f));
}

}  // namespace

QColor ResolveColor(OleColor color) {
    if (color & 0x80000000u) {
        for (const SystemColor& s : kSystemColors)
            if (s.index == (color & 0xFFFFFFu)) return QApplication::palette().color(s.role);
        return Qt::black;
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

std::vector<RampLine> RampLines(float length, int perc, bool mirrored) {
    std::vector<RampLine> lines;
    const float a = length / 2;
    const float b = length / 512;  // the step
    // A bar without length has no step to walk by.
    if (!(b > 0) || !std::isfinite(b) || perc <= 0) return lines;
    const float c = (a - b) / 50;  // length per percent
    float first, second;
    if (perc > 50) {
        first = a - b;
        second = static_cast<float>(perc - 50) * c;
    } else {
        first = static_cast<float>(perc) * c;
        second = 0;
    }
    for (float x = 0; x <= first; x += b)
        lines.push_back({mirrored ? length - x : x, Component(x / b), 255});
    for (float x = 1; x <= second; x += b)
        lines.push_back({mirrored ? a - x : a + x, 255, Component(255 - x / b)});
    return lines;
}

ColorBar::ColorBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    surface_ = NewSurface();
}

QImage ColorBar::NewSurface() const {
    const qreal ratio = devicePixelRatioF();
    QImage surface(size() * ratio, QImage::Format_RGB32);
    surface.setDevicePixelRatio(ratio);
    surface.fill(background());
    return surface;
}

QColor ColorBar::background() const {
    return ResolveColor(kButtonFace);
}

QFont ColorBar::ContainerFont() const {
    return parentWidget() != nullptr ? parentWidget()->font() : QApplication::font();
}

std::optional<ColorBarError> ColorBar::setValue(int NewValue) {
    if (NewValue < 0 || NewValue > 100) {
        return ColorBarError{1,
                             QStringLiteral("Invalid value.\r\nValue can not be ") +
                                 QString::number(NewValue) + QStringLiteral("."),
                             QString::number(value_)};
    }
    value_ = static_cast<int16_t>(NewValue);
    DrawBar();
    return std::nullopt;
}

void ColorBar::setPercents(bool NewPercent) {
    percents_ = NewPercent;
    DrawBar();
}

void ColorBar::setForeColor(OleColor NewColor) {
    foreColor_ = NewColor;
    DrawBar();
}

void ColorBar::setFont(const QFont& New_Font) {
    QWidget::setFont(New_Font);
    DrawBar();
    emit propertyChanged(QStringLiteral("Font"));
}

void ColorBar::setOrientation(int16_t NewDirection) {
    orientation_ = NewDirection;
    DrawBar();
}

void ColorBar::DrawBar() {
    switch (orientation_) {
        case 0:
        case 1:
            DrawBarH(value_);
            break;
        case 2:
        case 3:
            DrawBarV(value_);
            break;
        default:
            break;  // the surface keeps its picture
    }
}

void ColorBar::DrawBarH(int Perc) {
    FollowSize();
    surface_.fill(background());
    const int W = width(), H = height();
    {
        QPainter painter(&surface_);
        for (const RampLine& line :
             RampLines(static_cast<float>(W * kTwipsPerPixel), Perc, orientation_ == 1)) {
            const int column = static_cast<int>(std::floor(line.position / kTwipsPerPixel));
            if (column >= 0 && column < W)
                painter.fillRect(column, 0, 1, H, QColor(line.red, line.green, 0));
        }
    }
    PrintPercents(Perc);
    update();
}

void ColorBar::DrawBarV(int Perc) {
    FollowSize();
    surface_.fill(background());
    const int W = width(), H = height();
    {
        QPainter painter(&surface_);
        for (const RampLine& line :
             RampLines(static_cast<float>(H * kTwipsPerPixel), Perc, orientation_ == 3)) {
            const int row = static_cast<int>(std::floor(line.position / kTwipsPerPixel));
            if (row >= 0 && row < H)
                painter.fillRect(0, row, W, 1, QColor(line.red, line.green, 0));
        }
    }
    PrintPercents(Perc);
    update();
}

void ColorBar::PrintPercents(int Perc) {
    if (!percents_) return;
    const QString text = QString::number(Perc) + QStringLiteral("%");
    const QFontMetrics metrics(font());
    const int x = (width() - metrics.horizontalAdvance(text)) / 2;
    const int y = (height() - metrics.height()) / 2;
    QPainter painter(&surface_);
    painter.setFont(font());
    painter.setPen(ResolveColor(foreColor_));
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
}

void ColorBar::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter.drawImage(QPoint(0, 0), surface_);
}

void ColorBar::FollowSize() {
    // The surface takes the control's size, keeping what it shows.
    if (surface_.deviceIndependentSize() == QSizeF(size()) &&
        surface_.devicePixelRatio() == devicePixelRatioF())
        return;
    QImage resized = NewSurface();
    {
        QPainter painter(&resized);
        painter.drawImage(0, 0, surface_);
    }
    surface_ = std::move(resized);
}

void ColorBar::resizeEvent(QResizeEvent*) {
    FollowSize();
    DrawBar();
}

void ColorBar::WriteProperties(PropertyBag& bag) const {
    bag.Write(QStringLiteral("Percents"), percents_, true);
    bag.Write(QStringLiteral("Value"), static_cast<int>(value_), 0);
    bag.Write(QStringLiteral("ForeColor"), static_cast<uint>(foreColor_), 0u);
    bag.Write(QStringLiteral("Font"), font().toString(), ContainerFont().toString());
    bag.Write(QStringLiteral("Orientation"), static_cast<int>(orientation_), 0);
}

void ColorBar::ReadProperties(const PropertyBag& bag) {
    setPercents(bag.Read(QStringLiteral("Percents"), true).toBool());
    setValue(bag.Read(QStringLiteral("Value"), 0).toInt());
    setForeColor(bag.Read(QStringLiteral("ForeColor"), 0u).toUInt());
    setOrientation(static_cast<int16_t>(bag.Read(QStringLiteral("Orientation"), 0).toInt()));
    QFont stored;
    const QString container = ContainerFont().toString();
    if (!stored.fromString(bag.Read(QStringLiteral("Font"), container).toString()))
        stored = ContainerFont();
    setFont(stored);
}

}  // namespace torvek::viewer
