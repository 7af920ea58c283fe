#pragma once
// The UI library's single-line edit: a QLineEdit with selection start and length, a key-down
// and a key-press event, and the stored look properties the library's forms set. GUI thread
// only.
#include <QLineEdit>

#include <cstdint>
#include <functional>

#include "common/UITypes.h"

namespace tessel {

// The sides of the edit's frame line.
enum TTessamSideLine : uint8_t { tslLeft, tslTop, tslRight, tslBottom };
using TTessamSideLines = corvell::TSet<TTessamSideLine>;
inline constexpr TTessamSideLines AllTessamSideLines{tslLeft, tslTop, tslRight, tslBottom};

// A key pressed (Qt's key code; setting it to 0 swallows the key).
using TTessamKeyEvent = std::function<void(corvell::TObject* sender, int& key, Qt::KeyboardModifiers shift)>;
// A character typed (a code point; Enter is 13, Backspace 8, Escape 27). Setting it to 0
// consumes it; another value is typed in its place.
using TTessamKeyPressEvent = std::function<void(corvell::TObject* sender, char32_t& key)>;

class TTessamEdit : public QLineEdit, public corvell::TObject {
  Q_OBJECT

 public:
  explicit TTessamEdit(QWidget* parent = nullptr);
  ~TTessamEdit() override;
  const char* ClassName() const override { return "TTessamEdit"; }

  // Selection in UTF-16 units; the start is the caret when nothing is selected. Setting the
  // start puts the caret there; setting the length selects from the start.
  int SelStart() const;
  void SetSelStart(int start);
  int SelLength() const;
  void SetSelLength(int length);

  // Stored for the forms that set them: the sides of the frame line (all), Enter acting as
  // Tab (on), selecting everything when entered (on), height following the font (on).
  TTessamSideLines SideLines() const { return sideLines_; }
  void SetSideLines(TTessamSideLines v) { sideLines_ = v; }
  bool EnterAsTab() const { return enterAsTab_; }
  void SetEnterAsTab(bool v) { enterAsTab_ = v; }
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool v) { autoSelect_ = v; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }

  corvell::TNotifyEvent OnChange;
  TTessamKeyEvent OnKeyDown;
  TTessamKeyPressEvent OnKeyPress;

 protected:
  // One typed character (from a key or an input-method commit): true when it was consumed
  // (ch set to 0). The base calls OnKeyPress.
  virtual bool DoKeyPress(char32_t& ch);

  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  TTessamSideLines sideLines_ = AllTessamSideLines;
  bool enterAsTab_ = true;
  bool autoSelect_ = true;
  bool autoSize_ = true;
};

// The character a key event types (0 for none): Enter 13, Backspace 8, Escape 27, Ctrl+A..Z
// 1..26, else the first code point of its text when it is no control character.
char32_t TypedCharacter(const QKeyEvent* event);

}  // namespace tessel
