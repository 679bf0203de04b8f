// Clipboard copies shared by the viewer's windows (one row by its Tag, the main window's sections)
// and the screen shot of a window to a bitmap file.
#pragma once

#include <QImage>
#include <QString>
#include <string>

#include "viewer/core/controls.h"

class QWidget;

namespace torvek::viewer {

class MainWindow;
class Viewer;

// Lines of every clipboard text end so.
inline constexpr const char* kCrLf = "\r\n";

// The save dialog's filters of the screen shot and of the HTML save.
inline constexpr const char* kBitmapFilter = "Bitmap (*.bmp)|*.bmp";
inline constexpr const char* kHtmlFilter = "HTML File (*.htm;*.html)|*.htm";

// The control's own Enabled setting (a label inside a greyed frame keeps its own).
bool OwnEnabled(const QWidget* control);

// Replaces whatever the clipboard holds (a picture too) with a plain text.
void PutClipboardText(const QString& text);
// Replaces whatever the clipboard holds with a picture.
void PutClipboardImage(const QImage& picture);

// The text of one row: the first caption carrying the Tag, then every value carrying it in index
// order (indexes 0 to 60), the last character cut. Empty when no label carries the Tag.
QString RowCopyText(const ControlArray<TagLabel>& captions, const ControlArray<TagLabel>& values,
                    const QString& tag);

// Puts one row on the clipboard; a Tag no label carries leaves the clipboard as it was.
void CopyByTag(const ControlArray<TagLabel>& captions, const ControlArray<TagLabel>& values,
               const QString& tag);

template <typename Window>
void CopyByTag(const Window& window, const QString& tag) {
    CopyByTag(window.captions, window.values, tag);
}

// The main window's sections as they read now.
QString MainCopyText(const MainWindow& window, bool withProcessor, bool withCpuid, bool withSpeed,
                     bool withCache);

// The picture of a window, its frame included where the windowing system can give it.
QImage GrabWindowPicture(QWidget& window);

// Titles of the messages that tell a file could not be written.
inline constexpr const char* kSaveShotTitle = "Save screen shot";
inline constexpr const char* kSaveHtmlTitle = "Save HTML";
inline constexpr const char* kSaveTextTitle = "Save Text Output";

// Tells the user a file was not written: error is "cannot write PATH: REASON".
void ShowSaveFailure(Viewer& viewer, const std::string& error, const char* title);

// The screen shot: asks for a file name through the shared save dialog, puts the window's picture
// on the clipboard and saves the clipboard's picture as a BMP file. Cancel ends it; a failing step
// of the picture is skipped without a message; a file that cannot be written is told.
void ScreenShotOf(Viewer& viewer, QWidget& window);

}  // namespace torvek::viewer
