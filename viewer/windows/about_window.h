// The About window: the program's name and version, a notice, links to the project's web site,
// its donation page and its mail address, and the credits. Only its "Close" button closes it.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

#include "viewer/windows/detail_window.h"

namespace torvek::viewer {

class Viewer;

// A label that opens its target (kept in its Tag) when clicked, or when Return, Enter or Space
// is pressed while it has the keyboard focus.
class LinkLabel : public QLabel {
    Q_OBJECT
  public:
    LinkLabel(const QString& text, QString target, QWidget* parent);
    QString tag;

  signals:
    void clicked(LinkLabel* label);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The link targets and the texts that are this program's own.
inline constexpr const char* kAboutByline = "TORVEK by the TORVEK developers";
inline constexpr const char* kAboutNotice = "Copyright (C) 2026 the TORVEK developers";
inline constexpr const char* kAboutMailText = "developers@torvek.example.org";
inline constexpr const char* kAboutMailTarget = "mailto:developers@torvek.example.org";
inline constexpr const char* kAboutWebTarget = "https://torvek.example.org/forum/";
inline constexpr const char* kAboutDonateTarget = "https://torvek.example.org/donate/";
inline constexpr const char* kAboutTitle = "About TORVEK";
inline constexpr const char* kAboutCredited[3] = {
    "Everyone who sent a CPUID dump", "The testers of TORVEK", "The TORVEK contributors"};

// "Special thanks to:" and one line per name, each after CR LF and 31 spaces.
std::string CreditsText(const char* const (&names)[3]);

class AboutWindow : public DetailWindow {
    Q_OBJECT
  public:
    explicit AboutWindow(Viewer& viewer);

    // Opens a link's target; the desktop's browser or mail program by default. A failure shows
    // nothing.
    std::function<bool(const QUrl&)> openLink;

    QLabel* byline() const { return byline_; }
    QLabel* product() const { return product_; }
    QLabel* version() const { return version_; }
    QLabel* notice() const { return notice_; }
    QLabel* contact() const { return contact_; }
    LinkLabel* mailLink() const { return mail_; }
    LinkLabel* webLink() const { return web_; }
    LinkLabel* donateLink() const { return donate_; }
    QLabel* credits() const { return credits_; }
    QPushButton* closeButton() const { return close_; }
    QFrame* frame() const { return frame_; }
    // Every control on the frame, top to bottom.
    QList<QWidget*> controls() const;

    // Escape presses "Close".
    bool RunCommand(WindowCommand command) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void Load();
    void OpenLink(LinkLabel* label);

    QFrame* frame_ = nullptr;
    QLabel *byline_ = nullptr, *product_ = nullptr, *version_ = nullptr, *notice_ = nullptr,
           *contact_ = nullptr, *appeal1_ = nullptr, *appeal2_ = nullptr, *credits_ = nullptr;
    LinkLabel *mail_ = nullptr, *web_ = nullptr, *donate_ = nullptr;
    QFrame *rule1_ = nullptr, *rule2_ = nullptr;
    QPushButton* close_ = nullptr;
    bool closeRequested_ = false;
};

}  // namespace torvek::viewer
