#include "viewer/windows/detail_toolbar.h"

#include <QFontMetrics>

#include "viewer/core/image_list.h"

namespace torvek::viewer {

namespace {

struct ButtonLayout {
    int index;
    const char* tip;  // null: a separator
    int image;
};

constexpr ButtonLayout kButtons[] = {
    {kDetailCopy, "Copy to clipboard", 8},
    {kDetailSaveHtml, "Save HTML", 10},
    {kDetailScreenShot, "Save screenshot", 6},
    {kDetailSeparator, nullptr, 0},
    {kDetailClose, "Close", 4},
};

constexpr int kToolbarHeight = 600;

}  // namespace

DetailToolbar::DetailToolbar(int widthTwips, QWidget* parent) : QToolBar(parent) {
    setGeometry(0, 0, Px(widthTwips), Px(kToolbarHeight));
    setIconSize(QSize(kImageSize, kImageSize));
    setMovable(false);
    setFloatable(false);
    for (const ButtonLayout& layout : kButtons) {
        QAction* action = nullptr;
        if (layout.tip == nullptr) {
            action = addSeparator();
        } else {
            action = addAction(ImageListPicture(layout.image), QString::fromLatin1(layout.tip));
            action->setToolTip(QString::fromLatin1(layout.tip));
            const int index = layout.index;
            connect(action, &QAction::triggered, this,
                    [this, index] { emit buttonClicked(index); });
        }
        buttons_[static_cast<size_t>(layout.index)] = action;
    }
}

QAction* DetailToolbar::button(int index) const {
    if (index < 1 || index > 5) return nullptr;
    return buttons_[static_cast<size_t>(index)];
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
