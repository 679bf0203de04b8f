#include "viewer/windows/about_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFocusRect>
#include <cmath>

#include "viewer/core/instance.h"
#include "viewer/core/viewer.h"

namespace torvek::viewer {

namespace {

constexpr int kInnerWidth = 7380;
constexpr int kInnerHeight = 5985;
constexpr int kFrameWidth = 7080;
constexpr int kFrameHeight = 5820;
constexpr int kRuleWidth = 4575;
constexpr int kCloseWidth = 1035;
constexpr int kCloseHeight = 405;
constexpr int kCreditIndent = 31;

// Tops of the controls inside the frame, in twips.
constexpr int kBylineTop = 120;
constexpr int kProductTop = 540;
constexpr int kVersionTop = 1380;
constexpr int kNoticeTop = 1740;
constexpr int kContactTop = 2010;
constexpr int kWebTop = 2250;
constexpr int kRule1Top = 2550;
constexpr int kAppeal1Top = 2670;
constexpr int kAppeal2Top = 2880;
constexpr int kDonateTop = 3120;
constexpr int kRule2Top = 3540;
constexpr int kCreditsTop = 3660;
constexpr int kCloseTop = 5250;

// Arial of the given size in points (at 96 dots per inch).
QFont ArialFont(double points, bool bold, bool underline = false) {
    QFont font = WindowFont();
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

QLabel* MakeLabel(const QString& text, const QFont& font, int top, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->adjustSize();
    label->move(0, Px(top));
    return label;
}

void Colour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QFrame* MakeRule(int heightTwips, int top, QWidget* parent) {
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::Box);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(0, Px(top), Px(kRuleWidth), std::max(1, Px(heightTwips)));
    return rule;
}

}  // namespace

LinkLabel::LinkLabel(const QString& text, QString target, QWidget* parent)
    : QLabel(text, parent), tag(std::move(target)) {
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
    setAccessibleDescription(tag);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            emit clicked(this);
            event->accept();
            return;
        default:
            QLabel::keyPressEvent(event);
    }
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked(this);
    }
}

std::string CreditsText(const char* const (&names)[3]) {
    std::string text = "Special thanks to:";
    for (const char* name : names) {
        text += "\r\n" + std::string(kCreditIndent, ' ') + name;
    }
    return text;
}

AboutWindow::AboutWindow(Viewer&)
    : DetailWindow(QString::fromLatin1(kAboutTitle), kInnerWidth, kInnerHeight) {
    // A dialog with a frame and a title, but no minimise, maximise or close box; it stays above
    // the window that opens it (its parent) and is not in the taskbar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    openLink = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    frame_ = new QFrame(this);
    frame_->setGeometry(0, 0, Px(kFrameWidth), Px(kFrameHeight));

    byline_ = MakeLabel(QString::fromLatin1(kAboutByline), ArialFont(18, true), kBylineTop, frame_);
    product_ =
        MakeLabel(QString::fromLatin1(kProductName), ArialFont(32.25, true), kProductTop, frame_);
    version_ = MakeLabel(QString(), ArialFont(12, true), kVersionTop, frame_);
    version_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    notice_ =
        MakeLabel(QString::fromLatin1(kAboutNotice), ArialFont(8.25, false), kNoticeTop, frame_);
    contact_ =
        MakeLabel(QStringLiteral("Contact me at: "), ArialFont(8.25, false), kContactTop, frame_);

    const QColor blue(0, 0, 255);
    mail_ = new LinkLabel(QString::fromLatin1(kAboutMailText),
                          QString::fromLatin1(kAboutMailTarget), frame_);
    mail_->setFont(ArialFont(8.25, true));
    Colour(mail_, blue);
    mail_->setCursor(Qt::PointingHandCursor);
    mail_->adjustSize();
    mail_->move(0, Px(kContactTop));

    web_ = new LinkLabel(QStringLiteral("Official website"), QString::fromLatin1(kAboutWebTarget),
                         frame_);
    web_->setFont(ArialFont(8.25, true, true));
    Colour(web_, blue);
    web_->adjustSize();
    web_->move(0, Px(kWebTop));

    rule1_ = MakeRule(30, kRule1Top, frame_);
    const QFont appealFont = ArialFont(8.25, true);
    appeal1_ = MakeLabel(QStringLiteral("Please donate if you like this program, want to"),
                         appealFont, kAppeal1Top, frame_);
    appeal2_ = MakeLabel(QStringLiteral("see it develop further and get even better."), appealFont,
                         kAppeal2Top, frame_);

    donate_ =
        new LinkLabel(QStringLiteral("Donate!"), QString::fromLatin1(kAboutDonateTarget), frame_);
    donate_->setFont(ArialFont(13.5, true));
    Colour(donate_, QColor(255, 0, 0));
    donate_->adjustSize();
    donate_->move(0, Px(kDonateTop));

    rule2_ = MakeRule(60, kRule2Top, frame_);
    credits_ = MakeLabel(QString(), ArialFont(8.25, false), kCreditsTop, frame_);

    close_ = new QPushButton(QStringLiteral("Close"), frame_);
    close_->setFont(WindowFont());
    close_->setGeometry(0, Px(kCloseTop), Px(kCloseWidth), Px(kCloseHeight));
    // Return and Enter press it when it has the focus, which it has when the window opens.
    close_->setAutoDefault(true);
    setFocusProxy(close_);

    for (LinkLabel* link : {mail_, web_, donate_}) {
        connect(link, &LinkLabel::clicked, this, &AboutWindow::OpenLink);
    }
    // "Close" gives the main window back (the viewer listens for closed()).
    connect(close_, &QPushButton::clicked, this, [this] {
        closeRequested_ = true;
        close();
    });
    Load();
}

QList<QWidget*> AboutWindow::controls() const {
    return {byline_, product_, version_, notice_, contact_, mail_,    web_,
            rule1_,  appeal1_, appeal2_, donate_, rule2_,   credits_, close_};
}

void AboutWindow::Load() {
    credits_->setText(QString::fromLatin1(CreditsText(kAboutCredited).c_str()));
    credits_->adjustSize();
    version_->setText(QString::fromStdString(VersionText()));
    version_->adjustSize();

    const int frameWidth = frame_->width();
    for (QWidget* control : controls()) {
        control->move((frameWidth - control->width()) / 2, control->y());
    }
    // The frame sits centred in the window's inner width.
    frame_->move((width() - frameWidth) / 2, 0);
    // The contact caption and the mail link form one centred pair.
    const int left = (frameWidth - contact_->width() - mail_->width()) / 2;
    contact_->move(left, contact_->y());
    mail_->move(left + contact_->width(), mail_->y());
    web_->setCursor(mail_->cursor());
    donate_->setCursor(mail_->cursor());
}

bool AboutWindow::RunCommand(WindowCommand command) {
    if (command != WindowCommand::Close) return false;
    close_->click();
    return true;
}

void AboutWindow::OpenLink(LinkLabel* label) {
    if (label == nullptr || !openLink) return;
    // A missing browser or mail program is not reported.
    openLink(QUrl(label->tag));
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    // Alt+F4 and the window manager's close are refused: only "Close" closes the window (and the
    // exit routine, which unloads every window).
    if (!closeRequested_ && !unloading()) {
        event->ignore();
        return;
    }
    closeRequested_ = false;
    DetailWindow::closeEvent(event);
}

void AboutWindow::showEvent(QShowEvent* event) {
    DetailWindow::showEvent(event);
    // Centred on the screen of the window that opened it.
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : nullptr;
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    close_->setFocus(Qt::ActiveWindowFocusReason);
}

std::unique_ptr<DetailWindow> CreateAboutWindow(Viewer& viewer) {
    return std::make_unique<AboutWindow>(viewer);
}

}  // namespace torvek::viewer
