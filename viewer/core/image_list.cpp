#include "viewer/core/image_list.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>
#include <memory>

#include "viewer/core/controls.h"

// The viewer's resources live in a static library: they are registered by name at first use.
static void RegisterViewerResources() {
    Q_INIT_RESOURCE(viewer);
}

namespace torvek::viewer {

namespace {

void DrawCache(QPainter& p) {
    p.setPen(QPen(QColor(0, 80, 0), 1));
    p.setBrush(QColor(40, 150, 60));
    p.drawRect(2, 7, 20, 10);
    p.setBrush(QColor(30, 30, 30));
    p.setPen(Qt::NoPen);
    for (int x = 4; x < 20; x += 5) p.drawRect(x, 9, 3, 5);
    p.setBrush(QColor(210, 170, 40));
    for (int x = 3; x < 22; x += 2) p.drawRect(x, 17, 1, 3);
}

void DrawRefresh(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 110, 200), 3, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 150 * 16);
    p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 110, 200));
    p.drawPolygon(QPolygonF({QPointF(0, 9), QPointF(8, 9), QPointF(4, 15)}));
    p.drawPolygon(QPolygonF({QPointF(16, 15), QPointF(24, 15), QPointF(20, 9)}));
}

void DrawFlags(QPainter& p) {
    p.setPen(QPen(QColor(90, 60, 30), 2));
    p.drawLine(5, 3, 5, 22);
    p.setPen(QPen(QColor(140, 0, 0), 1));
    p.setBrush(QColor(220, 30, 30));
    QPainterPath flag;
    flag.moveTo(6, 4);
    flag.cubicTo(11, 1, 15, 7, 21, 4);
    flag.lineTo(21, 13);
    flag.cubicTo(15, 16, 11, 10, 6, 13);
    flag.closeSubpath();
    p.drawPath(flag);
}

void DrawExit(QPainter& p) {
    p.setPen(QPen(QColor(140, 0, 0), 1));
    p.setBrush(QColor(210, 40, 40));
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(8, 8, 16, 16);
    p.drawLine(16, 8, 8, 16);
}

void DrawAbout(QPainter& p) {
    p.setPen(QPen(QColor(0, 50, 140), 1));
    p.setBrush(QColor(40, 100, 210));
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(10.5, 5.5, 3, 3));
    p.drawRect(QRectF(10.5, 10, 3, 8));
}

void DrawScreenShot(QPainter& p) {
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(QColor(70, 70, 80));
    p.drawRoundedRect(QRectF(2.5, 7.5, 19, 13), 2, 2);
    p.drawRect(QRectF(8.5, 4.5, 7, 3));
    p.setBrush(QColor(150, 190, 230));
    p.drawEllipse(QRectF(8, 10, 8, 8));
    p.setBrush(QColor(240, 200, 60));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(4, 9, 3, 2));
}

void DrawSystemInformation(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(QRectF(2.5, 3.5, 19, 14));
    p.setBrush(QColor(30, 90, 180));
    p.drawRect(QRectF(4.5, 5.5, 15, 10));
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(QRectF(9.5, 17.5, 5, 2));
    p.drawRect(QRectF(6.5, 19.5, 11, 2));
}

void DrawCopy(QPainter& p) {
    p.setPen(QPen(QColor(70, 70, 70), 1));
    for (int shift : {0, 7}) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5 + shift, 2.5 + shift, 11, 13));
        p.setPen(QPen(QColor(120, 120, 200), 1));
        for (int y = 6; y < 14; y += 3)
            p.drawLine(QPointF(6 + shift, y + shift), QPointF(12 + shift, y + shift));
        p.setPen(QPen(QColor(70, 70, 70), 1));
    }
}

void DrawFidVid(QPainter& p) {
    p.setPen(QPen(QColor(150, 100, 0), 1));
    p.setBrush(QColor(250, 200, 30));
    p.drawPolygon(QPolygonF({QPointF(14, 1), QPointF(5, 13), QPointF(11, 13), QPointF(8, 23),
                             QPointF(19, 9), QPointF(13, 9), QPointF(17, 1)}));
}

void DrawSaveHtml(QPainter& p) {
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(4.5, 1.5), QPointF(15.5, 1.5), QPointF(19.5, 5.5),
                             QPointF(19.5, 22.5), QPointF(4.5, 22.5)}));
    p.setPen(QPen(QColor(30, 100, 200), 1));
    p.setBrush(QColor(120, 180, 240));
    p.drawEllipse(QRectF(8.5, 9.5, 10, 10));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(8.5, 14.5), QPointF(18.5, 14.5));
    p.drawEllipse(QRectF(11.5, 9.5, 4, 10));
}

}  // namespace

namespace {

// An icon drawn from vectors at whatever size and pixel density it is asked for, so that it stays
// sharp on a scaled screen. The drawing is made for a square of `design` units.
class VectorIcon : public QIconEngine {
  public:
    using Draw = std::function<void(QPainter&)>;
    VectorIcon(Draw draw, int design) : draw_(std::move(draw)), design_(design) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / double(design_), rect.height() / double(design_));
        if (mode == QIcon::Disabled) painter->setOpacity(0.45);
        draw_(*painter);
        painter->restore();
    }

    // Drawn at exactly the size asked for (the icon asks in the screen's own pixels).
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new VectorIcon(draw_, design_); }
    QString key() const override { return QStringLiteral("torvek-vector"); }
    bool isNull() override { return !draw_; }

  private:
    Draw draw_;
    int design_;
};

}  // namespace

QIcon ImageListPicture(int index) {
    using Draw = void (*)(QPainter&);
    static constexpr Draw kPictures[] = {
        DrawCache,      DrawRefresh,           DrawFlags, DrawExit,   DrawAbout,
        DrawScreenShot, DrawSystemInformation, DrawCopy,  DrawFidVid, DrawSaveHtml};
    if (index < 1 || index > 10) return {};
    return QIcon(new VectorIcon(kPictures[index - 1], kImageSize));
}

QIcon ProgramIcon() {
    // The program's SVG picture (the one the desktop shows), drawn at the size asked for.
    RegisterViewerResources();
    auto renderer = std::make_shared<QSvgRenderer>(QStringLiteral(":/torvek/torvek.svg"));
    if (!renderer->isValid()) return {};
    const int design = renderer->defaultSize().width();
    return QIcon(new VectorIcon(
        [renderer, design](QPainter& p) { renderer->render(&p, QRectF(0, 0, design, design)); },
        design));
}

void FillImageToolbar(QToolBar& toolbar, int widthTwips, std::span<const ToolButton> specs,
                      std::span<QAction*> buttons, std::function<void(int)> onClick) {
    constexpr int kToolbarHeight = 600;
    toolbar.setGeometry(0, 0, Px(widthTwips), Px(kToolbarHeight));
    toolbar.setIconSize(QSize(kImageSize, kImageSize));
    toolbar.setMovable(false);
    toolbar.setFloatable(false);
    for (const ToolButton& entry : specs) {
        QAction* action = nullptr;
        if (entry.tip == nullptr) {
            action = toolbar.addSeparator();
        } else {
            action =
                toolbar.addAction(ImageListPicture(entry.image), QString::fromLatin1(entry.tip));
            action->setToolTip(QString::fromLatin1(entry.tip));
            const int index = entry.index;
            QObject::connect(action, &QAction::triggered, &toolbar,
                             [onClick, index] { onClick(index); });
            // Reachable with Tab and pressed with Space; a screen reader names it by its tip.
            if (QWidget* button = toolbar.widgetForAction(action)) {
                button->setFocusPolicy(Qt::TabFocus);
                button->setAccessibleName(action->toolTip());
            }
        }
        action->setVisible(entry.visible);
        buttons[static_cast<size_t>(entry.index)] = action;
    }
}

}  // namespace torvek::viewer
