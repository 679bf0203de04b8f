// Clipboard copies and the screen shot.
#include "viewer/core/clipboard.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "platform/output_file.h"
#include "viewer/core/main_window.h"
#include "viewer/core/viewer.h"

namespace torvek::viewer {

namespace {

// The highest index the label arrays use.
constexpr int kLastIndex = 60;

const QString kCrLfText = QString::fromLatin1(kCrLf);

QString Text(const ControlArray<TagLabel>& array, int index) {
    const TagLabel* label = array.at(index);
    return label != nullptr ? label->text() : QString();
}

bool Enabled(const ControlArray<TagLabel>& array, int index) {
    const TagLabel* label = array.at(index);
    return label != nullptr && OwnEnabled(label);
}

}  // namespace

bool OwnEnabled(const QWidget* control) {
    return control != nullptr && !control->testAttribute(Qt::WA_ForceDisabled);
}

void PutClipboardText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return;
    clipboard->clear();
    clipboard->setText(text);
}

void PutClipboardImage(const QImage& picture) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return;
    clipboard->clear();
    clipboard->setImage(picture);
}

QString RowCopyText(const ControlArray<TagLabel>& captions, const ControlArray<TagLabel>& values,
                    const QString& tag) {
    QString text;
    for (int i = 0; i <= kLastIndex; ++i) {
        if (!HasCaption(captions, i)) continue;
        const TagLabel* caption = captions.at(i);
        if (caption->tag == tag) {
            text = caption->text();
            break;
        }
    }
    for (int i = 0; i <= kLastIndex; ++i) {
        if (!HasCaption(values, i)) continue;
        const TagLabel* value = values.at(i);
        if (value->tag != tag) continue;
        const QString caption = value->text();
        if (!caption.startsWith(QLatin1Char(' ')) && !caption.endsWith(QLatin1Char(' '))) {
            text += QLatin1Char(' ');
        }
        text += caption + QLatin1Char(' ');
    }
    if (!text.isEmpty()) text.chop(1);
    return text;
}

void CopyByTag(const ControlArray<TagLabel>& captions, const ControlArray<TagLabel>& values,
               const QString& tag) {
    const QString text = RowCopyText(captions, values, tag);
    if (!text.isEmpty()) PutClipboardText(text);
}

QString MainCopyText(const MainWindow& w, bool withProcessor, bool withCpuid, bool withSpeed,
                     bool withCache) {
    auto caption = [&w](int n) { return Text(w.captions, n); };
    auto value = [&w](int n) { return Text(w.values, n); };
    auto enabled = [&w](int n) { return Enabled(w.captions, n); };
    const QString blank = QStringLiteral(" ");
    QString text;

    if (withProcessor) {
        if (w.selector() != nullptr) text += w.selector()->currentText();
        text += kCrLfText + kCrLfText + QStringLiteral("Processor Information:") + kCrLfText;
        // caption, value and, for the two-column rows, the neighbour's caption and value
        struct Line {
            int caption, value, nextCaption, nextValue;
        };
        constexpr Line kLines[] = {{0, 0, 27, 24}, {1, 1, 32, 31},   {3, 3, -1, -1},
                                   {2, 2, -1, -1}, {22, 20, -1, -1}, {16, 13, -1, -1}};
        for (const Line& line : kLines) {
            if (!enabled(line.caption)) continue;
            text += caption(line.caption) + value(line.value);
            if (line.nextCaption >= 0) {
                text += blank + caption(line.nextCaption) + value(line.nextValue);
            }
            text += kCrLfText;
        }
    }

    if (withCpuid) {
        text += kCrLfText + QStringLiteral("CPUID Information:") + kCrLfText;
        // prefix; three caption and value pairs (or one)
        struct Line {
            const char* prefix;
            int pairs[3][2];
            int count;
        };
        constexpr Line kLines[] = {{"Standard: ", {{11, 7}, {9, 8}, {10, 9}}, 3},
                                   {"Extened: ", {{14, 10}, {12, 11}, {13, 12}}, 3},
                                   {"", {{25, 22}, {0, 0}, {0, 0}}, 1},
                                   {"", {{24, 21}, {0, 0}, {0, 0}}, 1}};
        for (const Line& line : kLines) {
            if (!enabled(line.pairs[0][0])) continue;
            text += QString::fromLatin1(line.prefix);
            for (int i = 0; i < line.count; ++i) {
                if (i > 0) text += blank;
                text += caption(line.pairs[i][0]) + blank + value(line.pairs[i][1]);
            }
            text += kCrLfText;
        }
    }

    if (withSpeed) {
        text += kCrLfText + QStringLiteral("CPU & Bus Speed:") + kCrLfText;
        // The "CPU Speed:" line comes always, greyed or not.
        text += caption(28) + blank + value(27) + kCrLfText;
        constexpr int kPairs[][2] = {{29, 28}, {30, 29}, {8, 26}};
        for (const auto& pair : kPairs) {
            if (enabled(pair[0])) text += caption(pair[0]) + blank + value(pair[1]) + kCrLfText;
        }
    }

    if (withCache) {
        text += kCrLfText + QStringLiteral("Basic Cache Information:") + kCrLfText;
        constexpr int kPairs[][2] = {{4, 4}, {5, 5}, {6, 6}, {22, 20}};
        for (const auto& pair : kPairs) {
            if (enabled(pair[0])) text += caption(pair[0]) + blank + value(pair[1]) + kCrLfText;
        }
    }
    return text;
}

void Viewer::CopyMain(bool withProcessor, bool withCpuid, bool withSpeed, bool withCache) {
    const QString text = MainCopyText(*main_, withProcessor, withCpuid, withSpeed, withCache);
    if (!text.isEmpty()) PutClipboardText(text);
}

QImage GrabWindowPicture(QWidget& window) {
    QWidget* top = window.window();
    // On X11 the screen holds the frame the window manager draws: take the window's frame
    // rectangle from the screen, as the system's own key does.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && top->isVisible()) {
        if (QScreen* screen = top->screen()) {
            const QRect frame = top->frameGeometry();
            const QRect area = screen->geometry();
            if (area.contains(frame)) {
                const QPixmap shot = screen->grabWindow(
                    0, frame.x() - area.x(), frame.y() - area.y(), frame.width(), frame.height());
                if (!shot.isNull()) return shot.toImage();
            }
        }
    }
    return top->grab().toImage();
}

void ScreenShotOf(Viewer& viewer, QWidget& window) {
    SaveFileDialog& dialog = viewer.saveDialog;
    // A name left by an HTML save is no screen shot's name.
    if (dialog.filter == kHtmlFilter) dialog.fileName.clear();
    dialog.filter = kBitmapFilter;
    dialog.title = "Save screen shot";
    dialog.defaultExtension = "bmp";
    if (!ShowSaveDialog(dialog, viewer.dialogs())) return;

    // Let the part of the window under the closed dialog repaint.
    QCoreApplication::processEvents();
    const QImage picture = GrabWindowPicture(window);
    if (!picture.isNull()) PutClipboardImage(picture);
    QCoreApplication::processEvents();

    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return;
    const QImage saved = clipboard->image();
    if (saved.isNull()) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!saved.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP")) return;
    const std::string error = platform::WriteOutput(
        dialog.fileName, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!error.empty()) ShowSaveFailure(viewer, error, kSaveShotTitle);
}

void ShowSaveFailure(Viewer& viewer, const std::string& error, const char* title) {
    std::string text = error;
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 32);
    viewer.boxes().Show(text, title, BoxIcon::Exclamation);
}

void Viewer::ScreenShot() {
    ScreenShotOf(*this, *main_);
}

}  // namespace torvek::viewer
