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

std::unique_ptr<DetailWindow> CreateFlagsWindow(Viewer&) {
    return Placeholder(QStringLiteral("Feature Flags"), 6045, 6855);
}

std::unique_ptr<DetailWindow> CreateCacheWindow(Viewer&) {
    auto window = Placeholder(QStringLiteral("Extended Processor Cache Information"), 8925, 5040);
    // The refresh names the first two rows (instruction or trace cache) already.
    for (int i = 0; i < 2; ++i) {
        auto* caption = new TagLabel(
            i == 0 ? QStringLiteral("Instruction Cache:") : QStringLiteral("Instruction TLB:"),
            QString::number(i), window.get());
        caption->hide();
        window->captions.set(i, caption);
    }
    return window;
}

std::unique_ptr<DetailWindow> CreateAboutWindow(Viewer&) {
    return Placeholder(QString(), 7380, 5985);
}

std::unique_ptr<DetailWindow> CreateFidVidWindow(Viewer&) {
    return Placeholder(QStringLiteral("FID/VID Control"), 3600, 4140);
}

std::unique_ptr<DetailWindow> CreateSaveHtmlWindow(Viewer&) {
    return Placeholder(QStringLiteral("Save HTML"), 4800, 3000);
}

}  // namespace torvek::viewer
