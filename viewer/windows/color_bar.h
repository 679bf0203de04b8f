// ColorBar: a percentage from 0 to 100 shown as a bar filled with a green-yellow-red ramp, with
// the number printed in its middle. It fills horizontally or vertically, from either end.
//
// The bar draws on its own surface, a picture the size of the control that keeps what was drawn
// until the next drawing. Drawing works in twips (15 to the pixel): a line at position p lands on
// pixel column (or row) floor(p / 15), and the last line drawn on a pixel gives its colour. On a
// scaled screen the surface holds the screen's own pixels (its device pixel ratio), so that the
// printed number stays sharp; positions stay in the control's pixels.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "viewer/windows/property_bag.h"

namespace torvek::viewer {

// A colour as the windows keep it: 0x00BBGGRR, or 0x800000nn for system colour nn.
using OleColor = uint32_t;
inline constexpr OleColor kButtonFace = 0x8000000F;
inline constexpr OleColor kButtonText = 0x80000012;
QColor ResolveColor(OleColor color);

// One line of the ramp: its position along the bar (in the surface's units) and its colour.
struct RampLine {
    float position;
    int red, green;  // blue is 0
    bool operator==(const RampLine&) const = default;
};

// The ramp for perc (1 to 100) over a bar of the given length: the first half from green to
// yellow, then the second half from yellow to red; mirrored fills from the far end.
std::vector<RampLine> RampLines(float length, int perc, bool mirrored);

// The error a write of Value outside 0 to 100 raises.
struct ColorBarError {
    int number = 1;
    QString description;  // "Invalid value.\r\nValue can not be 150."
    QString source;       // the control's current value
};

class ColorBar : public QWidget {
    Q_OBJECT
  public:
    explicit ColorBar(QWidget* parent = nullptr);

    int16_t Value() const { return value_; }
    // Out of 0..100: value and drawing stay as they are and the error comes back.
    std::optional<ColorBarError> setValue(int NewValue);
    bool Percents() const { return percents_; }
    void setPercents(bool NewPercent);
    OleColor ForeColor() const { return foreColor_; }
    void setForeColor(OleColor NewColor);
    QFont Font() const { return font(); }
    void setFont(const QFont& New_Font);
    int16_t Orientation() const { return orientation_; }
    void setOrientation(int16_t NewDirection);

    // The container's note on the control (the system information window keeps its part's Tag).
    QString Tag;

    // Redraws according to Orientation; any orientation other than 0 to 3 draws nothing.
    void DrawBar();

    // The drawing surface as it stands (at the screen's device pixel ratio).
    const QImage& surface() const { return surface_; }
    // The colour the surface is cleared to.
    QColor background() const;

    void WriteProperties(PropertyBag& bag) const;
    void ReadProperties(const PropertyBag& bag);

  signals:
    // A property changed ("Font").
    void propertyChanged(const QString& name);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void DrawBarH(int Perc);
    void DrawBarV(int Perc);
    void PrintPercents(int Perc);
    void FollowSize();
    QFont ContainerFont() const;
    // A surface of the control's size at the screen's pixel density, cleared to the background.
    QImage NewSurface() const;

    int16_t value_ = 0;
    bool percents_ = true;
    OleColor foreColor_ = 0;
    int16_t orientation_ = 0;
    QImage surface_;
};

}  // namespace torvek::viewer
