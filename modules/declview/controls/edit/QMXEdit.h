#pragma once
// The declaration views' single-line edit: four input styles that keep a numeric Value
// behind the text with a fixed number of decimals, a flat frame painted by the control
// (grey, blue when hot or focused, red while an error hint is set), an error balloon shown
// while it has the focus, Enter acting as Tab, select-all on the first click, and a free
// text tag. Lives on the GUI thread.
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <string>
#include <string_view>

#include "common/Graphics.h"
#include "common/UITypes.h"
#include "controls/common/ControlMsgHint.h"
#include "controls/common/ControlTypes.h"
#include "win/window.h"

namespace dunmere {



// A character key: the handler may replace the character, or drop it by setting it to 0.
using TKeyPressEvent = std::function<void(corvell::TObject* sender, char16_t& key)>;

class TQMXEdit : public QLineEdit, public corvell::TObject {
  Q_OBJECT

 public:
  explicit TQMXEdit(QWidget* parent = nullptr);
  ~TQMXEdit() override;
  const char* ClassName() const override { return "TQMXEdit"; }

  // The component name (the widget's object name).
  std::string Name() const;
  void SetName(std::string_view name);

  // Stored only: the frame is painted from the control frame palette.
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor v);
  TColor DisableColor() const { return disableColor_; }
  void SetDisableColor(TColor v);
  TColor UnfocusedColor() const { return unfocusedColor_; }
  void SetUnfocusedColor(TColor v);

  // Only when it differs: ISText empties the text, the others show the Value.
  TInputStyle InputStyle() const { return inputStyle_; }
  void SetInputStyle(TInputStyle v);
  // When it differs: stored, then the Value is set again (the text re-formatted).
  int DecimalLength() const { return decimalLength_; }
  void SetDecimalLength(int v);
  // Ignored under ISText; else stored and shown. The text's reading then becomes the
  // Value, so it ends up rounded to DecimalLength decimals.
  long double Value() const { return value_; }
  void SetValue(long double v);

  corvell::TAlignment Alignment() const { return alignment_; }
  void SetAlignment(corvell::TAlignment v);
  TSideLines SideLines() const { return sideLines_; }
  void SetSideLines(TSideLines v);
  bool TabOnEnter() const { return tabOnEnter_; }
  void SetTabOnEnter(bool v) { tabOnEnter_ = v; }
  THintType CustomedHintType() const { return hintType_; }
  void SetCustomedHintType(THintType v);
  // UTF-8. Equal ignoring case: nothing happens. A balloon already showing is not touched.
  const std::string& CustomedHintText() const { return hintText_; }
  void SetCustomedHintText(std::string_view v);
  const std::string& ExtraTag() const { return extraTag_; }
  void SetExtraTag(std::string_view v) { extraTag_.assign(v); }

  // The background; enabled edits start with clWindow.
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  // The font (name, size, colour, …); changes apply at once.
  corvell::TFont& Font() { return font_; }
  // Background first (clWindow enabled, clFieldInactive disabled), then the state.
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool v);
  // Either way the background becomes clFieldInactive.
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool v);
  // 0: normal echo; any other character: password echo.
  char16_t PasswordChar() const { return passwordChar_; }
  virtual void SetPasswordChar(char16_t v);

  // UTF-8 text.
  std::string Text() const;
  void SetText(std::string_view v);

  win::HWND Handle();
  bool Hot() const { return hot_; }
  TControlMsgHint* Balloon() const { return balloon_; }

  corvell::TNotifyEvent OnChange;
  corvell::TNotifyEvent OnClick;
  corvell::TNotifyEvent OnEnter;
  corvell::TNotifyEvent OnExit;
  corvell::TNotifyEvent OnMouseMoveIn;
  corvell::TNotifyEvent OnMouseMoveOut;
  TKeyPressEvent OnKeyPress;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool Numeric() const { return inputStyle_ != ISText; }
  void TextChanged();
  // Reads the text into Value; a text that is no number leaves Value and writes one line.
  void ReadValue(const char* where);
  void ShowBalloon();
  void ReleaseBalloon();
  void ApplyFont();
  void ApplyColors();
  void Fire(const corvell::TNotifyEvent& event);

  TColor borderColor_ = 0xD8D3D1;
  TColor disableColor_ = 0xE8E4E3;
  TColor unfocusedColor_ = 0xD8D3D1;
  TInputStyle inputStyle_ = ISText;
  int decimalLength_ = 0;
  long double value_ = 0;
  corvell::TAlignment alignment_ = corvell::taLeftJustify;
  TSideLines sideLines_ = AllSideLines;
  bool tabOnEnter_ = true;
  THintType hintType_ = htErr;
  std::string hintText_;
  std::string extraTag_;
  TColor color_ = corvell::clWindow;
  corvell::TFont font_;
  char16_t passwordChar_ = 0;

  bool entered_ = false;  // the focus is in the edit (kept while its window is inactive)
  bool hot_ = false;
  bool firstClickDone_ = false;
  bool hintChanged_ = false;
  QPointer<TControlMsgHint> balloon_;
};

}  // namespace dunmere
