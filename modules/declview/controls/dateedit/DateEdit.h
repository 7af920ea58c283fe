#pragma once
// The declaration views' date field: a rounded field with a text edit and a small button
// that opens the drop-down calendar or, while the field is typed in, clears it. What was
// typed is normalised to the display format on leaving; a field can be limited to months
// or years; the view may convert texts itself, refuse a picked date or draw calendar cells
// itself. GUI thread only.
#include <QImage>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <string>
#include <string_view>

#include "common/Graphics.h"
#include "controls/common/ControlMsgHint.h"
#include "controls/common/ControlTypes.h"
#include "controls/dateedit/CalendarForm.h"
#include "controls/dateedit/CalendarInfo.h"
#include "tessel/tvcontrols.h"
#include "win/geometry.h"
#include "win/values.h"

class QPainter;

namespace dunmere {

// Replaces the text-to-date conversion: true with the date when the text is one.
using TXPStrToDateEvent = std::function<bool(const std::string& aDateStr, win::TDateTime& aDate)>;
// May refuse a date picked on the calendar by clearing aCanSel.
using TXPSelectDateEvent = std::function<void(corvell::TObject* sender, win::TDateTime aSelDate, bool& aCanSel)>;
// May draw a calendar cell itself and set Handled.
using TXPDrawDateCaptionEvent =
    std::function<void(corvell::TObject* sender, QPainter& aCanvas, const win::TRect& aRect, TCalendarData& aCalendarData)>;

namespace gsxpdateedit {

// The date field's inner edit ("EditControl"): no frame, "微软雅黑" 11 in 0x333333; while
// empty it shows the field's watermark at (2, 0). It owns an error balloon shown above it
// while it has the focus and an error hint is set.
class TEdit : public QLineEdit, public corvell::TObject {
  Q_OBJECT

 public:
  explicit TEdit(QWidget* parent);
  ~TEdit() override;
  const char* ClassName() const override { return "TEdit"; }

  THintType HintType() const { return hintType_; }
  void SetHintType(THintType value);
  // UTF-8. A text equal ignoring case changes nothing.
  const std::string& HintText() const { return hintText_; }
  void SetHintText(std::string_view value);
  bool HasErrorHint() const { return hintType_ == htErr && !hintText_.empty(); }

  corvell::TFont& Font() { return font_; }
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  std::string Text() const;
  void SetText(std::string_view value);
  // The watermark painted while the text is empty (UTF-8).
  void SetWatermark(std::string_view value);
  const std::string& Watermark() const { return watermark_; }

  TControlMsgHint* Balloon() const { return balloon_; }
  win::HWND Handle();

  // Enter pressed (not read-only); the key goes no further.
  std::function<void()> OnEnterKey;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplyFont();
  void ShowBalloon();

  THintType hintType_ = htErr;
  std::string hintText_;
  bool hintChanged_ = false;
  corvell::TFont font_;
  TColor color_ = corvell::clWhite;
  std::string watermark_;
  QPointer<TControlMsgHint> balloon_;
};

}  // namespace gsxpdateedit

class TgsXPCustomDateEdit : public tessel::TTvCustomControl {
  Q_OBJECT

 public:
  explicit TgsXPCustomDateEdit(QWidget* owner = nullptr);
  ~TgsXPCustomDateEdit() override;
  const char* ClassName() const override { return "TgsXPCustomDateEdit"; }

  // The calendar's date model; setting it copies the given one (TCalendarInfo::Assign).
  TCalendarInfo& Calendar();
  void SetCalendar(const TCalendarInfo& value);

  // The calendar's date, after reading a text typed since the last reading (through
  // OnStrToDate when set, else the strict conversion); a text that is no date keeps it.
  win::TDateTime GetDate();
  // The calendar's date becomes the value and the text shows GetDate in DateFmt. A text
  // typed before is dropped: the given date wins.
  void SetDate(win::TDateTime value);
  // The normalised text converts to a date.
  bool IsValidDate();

  const std::string& DateFmt() const { return dateFmt_; }
  void SetDateFmt(std::string_view value);
  // The finest page the calendar lets the user pick on; also switches DateFmt to
  // "yyyy.m.d", "yyyy.m" or "yyyy".
  TCalendarMode CalendarMode();
  void SetCalendarMode(TCalendarMode value);

  gsxpdateedit::TEdit* EditControl() const { return edit_; }
  virtual bool ReadOnly() const;
  virtual void SetReadOnly(bool value);
  // The control's own caption (not the edit's text).
  const std::string& Text() const { return text_; }
  void SetText(std::string_view value) { text_.assign(value); }

  TColor FocusBorderColor() const { return focusBorderColor_; }
  void SetFocusBorderColor(TColor value);
  TColor UnFocusBorderColor() const { return unFocusBorderColor_; }
  void SetUnFocusBorderColor(TColor value);
  TColor DisableColor() const { return disableColor_; }
  void SetDisableColor(TColor value);
  // The watermark shown while the text is empty; stored only (shown from the next change).
  const std::string& DisplayText() const { return displayText_; }
  void SetDisplayText(std::string_view value) { displayText_.assign(value); }
  const std::string& ExtraTag() const { return extraTag_; }
  void SetExtraTag(std::string_view value) { extraTag_.assign(value); }

  TXPStrToDateEvent OnStrToDate;
  TXPSelectDateEvent OnSelectDate;
  TXPDrawDateCaptionEvent OnDrawDateCaption;

  TgsXPCalendarForm* CalendarForm() const { return form_; }
  bool Hot() const { return hot_; }
  // Where the button was last painted.
  win::TRect ButtonRect() const { return buttonRect_; }
  // The border colour the state gives (disabled, error hint, hot or open, else).
  TColor CurrentBorderColor() const;

  // Loads the button picture (24 x 12: clear and calendar symbol side by side). A failure
  // writes "[TXPCustomDateEdit.DoLoadButtonImage]" and the reason to the debug output and
  // answers false; the control then draws no button picture.
  static bool DoLoadButtonImage(const QString& path, QImage& image);

  // The pop-up's screen rectangle the placement uses (the control's screen).
  win::TRect ScreenArea() const;

 protected:
  virtual void CreateEditControl();
  virtual void ButtonClick();
  virtual void DropDown();
  virtual void DoSelectDate(win::TDateTime date, bool& canSelect);
  virtual void DrawBorder(QImage& bitmap);
  virtual void DrawButton(QImage& bitmap);
  virtual void NormalizeText();
  virtual void MouseEntered();
  virtual void MouseLeft();
  virtual void RefreshWatermark();

  void Paint(QPainter& canvas) override;
  void DoEnter() override;
  void DoExit() override;
  void Click() override;
  void MouseEnter() override { MouseEntered(); }
  void MouseLeave() override { MouseLeft(); }
  void FontChanged() override;
  bool KeepsFocus(const QWidget* widget) const override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void PlaceEdit();
  void CalendarHidden();
  void EnterKey();
  bool TextToDate(const std::string& text, bool normalised, win::TDateTime& result);

  TgsXPCalendarForm* form_ = nullptr;
  gsxpdateedit::TEdit* edit_ = nullptr;
  std::string dateFmt_ = "yyyy.m.d";
  std::string text_;
  TColor focusBorderColor_ = 0xFA8542;
  TColor unFocusBorderColor_ = 0xE8E5E4;
  TColor disableColor_ = 0x333333;
  std::string displayText_ = "请选择日期";
  std::string extraTag_;
  QImage buttonImage_;
  win::TRect buttonRect_;
  bool entered_ = false;
  bool hot_ = false;
};

// The date field as the views place it.
class TgsTesselDateEdit : public TgsXPCustomDateEdit {
  Q_OBJECT

 public:
  using TgsXPCustomDateEdit::TgsXPCustomDateEdit;
  const char* ClassName() const override { return "TgsTesselDateEdit"; }
  win::TDateTime Date() { return GetDate(); }
};

}  // namespace dunmere
