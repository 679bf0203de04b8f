// LabelFrame: a one-pixel sunken border drawn behind a value label, as four lines that follow the
// control's edges when it is resized.
#pragma once

#include <QPalette>
#include <QPoint>
#include <QWidget>
#include <array>

namespace torvek::viewer {

class LabelFrame : public QWidget {
    Q_OBJECT
  public:
    // ntFamily: the system's version record names the NT family (sunken look); on any other
    // system all four lines take the button-shadow colour.
    explicit LabelFrame(bool ntFamily, QWidget* parent = nullptr);

    struct Line {
        QPoint from, to;  // in twips
        QPalette::ColorRole color;
    };
    // Line1 top, Line2 bottom, Line3 left, Line4 right, for the current size.
    std::array<Line, 4> lines() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::array<QPalette::ColorRole, 4> colors_;
};

}  // namespace torvek::viewer
