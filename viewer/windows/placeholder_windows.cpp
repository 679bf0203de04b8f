// Windows whose contents come in later versions: each has its title and size and says so.
#include <QLabel>
#include <QVBoxLayout>

#include "viewer/windows/detail_window.h"

namespace torvek::viewer {

namespace {

std::unique_ptr<DetailWindow> Placeholder(const QString& title, int width, int height) {
    auto window = std::make_unique<DetailWindow>(title, width, height);
    auto* layout = new QVBoxLayout(window.get());
    auto* note =
        new QLabel(QStringLiteral("This window is not available in this version."), window.get());
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    return window;
}

}  // namespace

std::unique_ptr<DetailWindow> CreateFidVidWindow(Viewer&) {
    return Placeholder(QStringLiteral("FID/VID Control"), 3600, 4140);
}

}  // namespace torvek::viewer
