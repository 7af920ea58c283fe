#pragma once
// The guide's probe window, shown in debug mode: the name path, class path and FindPath
// text of the control last probed, the guide's log, and four buttons (reload the guide,
// delete its history, clear the log, copy the FindPath text). One per process; the guide
// that first needs it owns it. Also the process's table of the probe's hot-key texts.
#include <QWidget>

#include <functional>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvell {

// The hot-key texts, tried in this order.
inline constexpr const char* kProbeHotKeys[5] = {"Shift+Ctrl+F12", "Shift+Ctrl+F11", "Shift+Ctrl+F10",
                                                 "Shift+Ctrl+F9", "Shift+Ctrl+F8"};
// Takes the text at that index for the holder; false when another holder has it.
bool TakeProbeHotKey(int index, const void* holder);
// Frees every text the holder has.
void ReleaseProbeHotKeys(const void* holder);
// The holder of a text; nullptr when it is free.
const void* ProbeHotKeyHolder(int index);

class TGuideProbeWindow : public QWidget {
 public:
  // The buttons' commands.
  enum Command { kReload = 1, kDeleteHistory = 2, kClearLog = 3, kCopyFindPath = 4 };
  static constexpr const char* kNameLabel = "名称层次:";
  static constexpr const char* kClassLabel = "控件类名:";
  static constexpr const char* kFindLabel = "FindPath:";

  TGuideProbeWindow();

  // The edit whose hint is the label; nullptr for another text.
  QLineEdit* Edit(const QString& hint) const;
  QPlainTextEdit* LogMemo() const { return log_; }
  // The button of a command (1 to 4); nullptr for another number.
  QPushButton* Button(int command) const;

  void AppendLog(const std::string& line);
  void ClearLog();
  void SetResult(const std::string& namePath, const std::string& classPath, const std::string& findText);
  // Selects the FindPath edit's text and puts it on the clipboard.
  void CopyFindPath();

  // Bound by the guide that uses the window: a button's command, and the key F5.
  std::function<void(int command)> OnCommand;
  std::function<void()> OnProbeKey;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceControls();

  QLineEdit* edits_[3] = {nullptr, nullptr, nullptr};
  QWidget* labels_[3] = {nullptr, nullptr, nullptr};
  QPlainTextEdit* log_ = nullptr;
  QPushButton* buttons_[4] = {nullptr, nullptr, nullptr, nullptr};
};

}  // namespace corvell
