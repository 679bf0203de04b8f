// How the viewer's windows look beyond their layout: greyed text that stays readable, the program
// icon and a title on every window.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace torvek::viewer {

// The least contrast readable text needs against its background (WCAG 2 level AA, normal text).
inline constexpr double kReadableContrast = 4.5;

// Relative luminance of a colour (WCAG 2: linearised sRGB, weighted 0.2126, 0.7152, 0.0722).
double RelativeLuminance(const QColor& colour);
// Contrast ratio of two colours: (lighter + 0.05) / (darker + 0.05), from 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// The greyed text colour: the text colour moved as far toward the background as the contrast
// against that background allows while staying at least `minimum`. A text colour that is below
// `minimum` already is kept.
QColor ReadableGrey(const QColor& text, const QColor& background,
                    double minimum = kReadableContrast);

// The palette with its disabled text roles (window text, text, button text) made readable
// greys against the backgrounds they are drawn on.
QPalette ReadablePalette(QPalette palette);

// Gives a window the readable palette and the program icon.
void ApplyWindowLooks(QWidget& window);

}  // namespace torvek::viewer
