#include "viewer/windows/detail_toolbar.h"

#include <QFontMetrics>

#include "viewer/core/clipboard.h"
#include "viewer/core/image_list.h"
#include "viewer/windows/detail_window.h"

namespace torvek::viewer {

namespace {

constexpr ToolButton kButtons[] = {
    {kDetailCopy, "Copy to clipboard", 8},
    {kDetailSaveHtml, "Save HTML", 10},
    {kDetailScreenShot, "Save screenshot", 6},
    {kDetailSeparator, nullptr, 0},
    {kDetailClose, "Close", 4},
};

}  // namespace

void RunDetailButton(int index, DetailWindow& window, Viewer& viewer,
                     const std::function<void()>& copyAll) {
    switch (index) {
        case kDetailCopy:
            copyAll();
            break;
        case kDetailSaveHtml:
            emit window.saveHtmlRequested();
            break;
        case kDetailScreenShot:
            ScreenShotOf(viewer, window);
            break;
        case kDetailClose:
            window.close();
            break;
        default:
            break;
    }
}

DetailToolbar::DetailToolbar(int widthTwips, QWidget* parent) : QToolBar(parent) {
    FillImageToolbar(*this, widthTwips, kButtons, buttons_,
                     [this](int index) { emit buttonClicked(index); });
}

QAction* DetailToolbar::button(int index) const {
    if (index < 1 || index > 5) return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

bool DetailToolbar::Press(WindowCommand command) const {
    struct Key {
        WindowCommand command;
        int button;
    };
    static constexpr Key kKeys[] = {{WindowCommand::Copy, kDetailCopy},
                                    {WindowCommand::SaveHtml, kDetailSaveHtml},
                                    {WindowCommand::Close, kDetailClose}};
    for (const Key& key : kKeys) {
        if (key.command == command && button(key.button) != nullptr) {
            button(key.button)->trigger();
            return true;
        }
    }
    return false;
}

int DetailCaptionWidth(const QLabel& label) {
    return QFontMetrics(label.font()).horizontalAdvance(label.text()) + 2;
}

void SetRightAlignedText(TagLabel& caption, const QString& text) {
    if (caption.text() == text) return;
    const int right = caption.x() + caption.width();
    caption.setText(text);
    const int width = DetailCaptionWidth(caption);
    caption.setGeometry(right - width, caption.y(), width, caption.height());
}

}  // namespace torvek::viewer
