// Small building blocks of the viewer's windows: labels that carry a Tag, control arrays addressed
// by index (with gaps), frames that report double-clicks, and the window font.
#pragma once

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <map>

namespace torvek::viewer {

// A position or size in twips (1/1440 inch) to pixels: 15 twips are one pixel.
constexpr int Px(int twips) {
    return twips / 15;
}

// The face the windows use for "Arial" and "MS Sans Serif" (metric-compatible), 8.25 points.
QFont WindowFont();

// A caption or value label; the caption and value(s) of one row share a Tag. A text longer than
// the label is drawn cut short with "…" and shown whole in the label's tool tip; text() always
// holds the whole text.
class TagLabel : public QLabel {
    Q_OBJECT
  public:
    TagLabel(const QString& text, QString tag, QWidget* parent);
    QString tag;

    // The text does not fit the label's width and is drawn elided.
    bool elided() const;
    // What the label draws: its text, or the elided text.
    QString shownText() const;
    // The tool tip the label shows: its own, or else the whole text when it is elided.
    QString effectiveToolTip() const;

  signals:
    void doubleClicked(TagLabel* label);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A frame of a window's frame array.
class FrameBox : public QGroupBox {
    Q_OBJECT
  public:
    FrameBox(const QString& title, int index, QWidget* parent);
    int index;

  signals:
    void doubleClicked(int index);

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Controls addressed by index; indexes may have gaps. The widgets belong to their window.
template <typename T>
class ControlArray {
  public:
    void set(int index, T* control) { items_[index] = control; }
    // Null when the index holds no control.
    T* at(int index) const {
        auto it = items_.find(index);
        return it == items_.end() ? nullptr : it->second.data();
    }
    bool has(int index) const { return at(index) != nullptr; }
    const std::map<int, QPointer<T>>& items() const { return items_; }

  private:
    std::map<int, QPointer<T>> items_;
};

// Whether the array has a control at that index (copy routines skip the gaps).
template <typename T>
bool HasCaption(const ControlArray<T>& array, int index) {
    return array.has(index);
}

}  // namespace torvek::viewer
