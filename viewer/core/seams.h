// The viewer's two modal interactions, behind small interfaces so that tests record them instead
// of running a modal loop: message boxes and the shared save-file dialog.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace torvek::viewer {

enum class BoxIcon { None, Critical, Exclamation, Information };

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // An OK-only message box; returns when it is closed.
    virtual void Show(const std::string& text, const std::string& title, BoxIcon icon) = 0;
};

// Modal message boxes on the screen.
class QtMessageBoxes : public MessageBoxes {
  public:
    void Show(const std::string& text, const std::string& title, BoxIcon icon) override;
};

// Records boxes instead of showing them.
class RecordedMessageBoxes : public MessageBoxes {
  public:
    struct Box {
        std::string text, title;
        BoxIcon icon;
    };
    void Show(const std::string& text, const std::string& title, BoxIcon icon) override {
        boxes.push_back({text, title, icon});
    }
    std::vector<Box> boxes;
};

// The save-file dialog all windows share; it remembers its filter and file name between uses.
struct SaveFileDialog {
    std::string title = "Save screen shot";
    std::string defaultExtension = "bmp";
    std::string filter = "Bitmap (*.bmp)|*.bmp";  // description|pattern
    std::string fileName;
};

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // Asks for a file name to save under; empty when the user cancels.
    virtual std::optional<std::string> AskSaveFileName(const SaveFileDialog& dialog) = 0;
};

// The dialog on the screen.
class QtFileDialogs : public FileDialogs {
  public:
    explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::string> AskSaveFileName(const SaveFileDialog& dialog) override;

  private:
    QWidget* parent_;
};

// Answers with prepared names (empty entries cancel) and records the dialogs shown.
class RecordedFileDialogs : public FileDialogs {
  public:
    std::optional<std::string> AskSaveFileName(const SaveFileDialog& dialog) override {
        shown.push_back(dialog);
        if (answers.empty()) return std::nullopt;
        std::optional<std::string> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::optional<std::string>> answers;
    std::vector<SaveFileDialog> shown;
};

// Shows the shared dialog; on OK stores the chosen name (with the default extension added when
// the name has none) and returns true; on cancel returns false and changes nothing.
bool ShowSaveDialog(SaveFileDialog& dialog, FileDialogs& dialogs);

}  // namespace torvek::viewer
