#pragma once
// The declaration views' drop-down list. Over the platform's combo it paints a flat
// two-ring frame and a chevron from the control frame palette (grey, blue while its list
// shows, red while an error hint is set), shows the error balloon above itself while it
// has the focus and keeps it there when the dialog moves, keeps one related value per
// item (RelateItems: the views store codes there), can widen its list to the longest
// item, shows a tooltip with the full text of a long item in the open list, and turns
// Enter into Tab. Lives on the GUI thread.
#include <QComboBox>
#include <QPointer>

#include <string>
#include <string_view>

#include "common/Graphics.h"
#include "common/UITypes.h"
#include "controls/combo/ComboRules.h"
#include "controls/common/ControlMsgHint.h"
#include "controls/common/ControlTypes.h"
#include "win/stringlist.h"
#include "win/window.h"

namespace dunmere {

// csDropDown: the text can be edited; csDropDownList: only the items can be chosen.
enum TComboBoxStyle : uint8_t { csDropDown, csDropDownList };

class TComboHintWindow;

class TQMXComboBox : public QComboBox, public corvell::TObject {
  Q_OBJECT

 public:
  explicit TQMXComboBox(QWidget* parent = nullptr);
  ~TQMXComboBox() override;
  const char* ClassName() const override { return "TQMXComboBox"; }

  // ---- Own properties ----
  corvell::TNotifyEvent OnMouseMoveIn;
  corvell::TNotifyEvent OnMouseMoveOut;
  // Stored only (the frame comes from the control frame palette); setting repaints.
  TColor SelectButtonColor() const { return selectButtonColor_; }
  void SetSelectButtonColor(TColor v);
  TColor SelectBorderColor() const { return selectBorderColor_; }
  void SetSelectBorderColor(TColor v);
  TColor UnSelectButtonColor() const { return unSelectButtonColor_; }
  void SetUnSelectButtonColor(TColor v);
  TColor UnSelectBorderColor() const { return unSelectBorderColor_; }
  void SetUnSelectBorderColor(TColor v);
  TColor OutBackGroudColor() const { return outBackGroudColor_; }
  void SetOutBackGroudColor(TColor v);
  // The long-item tooltip; while set, the automatic list width is switched off.
  bool ActiveHintWhenHidden() const { return activeHintWhenHidden_; }
  void SetActiveHintWhenHidden(bool v) { activeHintWhenHidden_ = v; }
  TColor HintBackGroundColor() const { return hintBackGroundColor_; }
  void SetHintBackGroundColor(TColor v) { hintBackGroundColor_ = v; }
  // Stored; when set (and ActiveHintWhenHidden is not) the list is widened to the item
  // with the most bytes: its text width + the scroll-bar arrow width + 5.
  bool AutoCalDropArrayWidth() const { return autoCalDropArrayWidth_; }
  void SetAutoCalDropArrayWidth(bool v);
  // One related value per item, same index as the items; owned by the combo.
  win::TStringList& RelateItems() { return relateItems_; }
  const win::TStringList& RelateItems() const { return relateItems_; }
  void SetRelateItems(const win::TStringList& v) { relateItems_ = v; }  // copies
  bool ShowRelateItems() const { return hintWords_.ShowRelated; }
  void SetShowRelateItems(bool v) { hintWords_.ShowRelated = v; }
  const std::string& ItemsHeaderWord() const { return hintWords_.ItemsHeader; }
  void SetItemsHeaderWord(std::string_view v) { hintWords_.ItemsHeader.assign(v); }
  const std::string& RelateItemsHeaderWord() const { return hintWords_.RelatedHeader; }
  void SetRelateItemsHeaderWord(std::string_view v) { hintWords_.RelatedHeader.assign(v); }
  TColor DisableColor() const { return disableColor_; }
  void SetDisableColor(TColor v);
  bool TabOnEnter() const { return tabOnEnter_; }
  void SetTabOnEnter(bool v) { tabOnEnter_ = v; }
  THintType CustomedHintType() const { return hintType_; }
  void SetCustomedHintType(THintType v);
  // UTF-8. Equal ignoring case: nothing happens. A balloon already showing is not touched.
  const std::string& CustomedHintText() const { return hintText_; }
  void SetCustomedHintText(std::string_view v);
  const std::string& ExtraTag() const { return extraTag_; }
  void SetExtraTag(std::string_view v) { extraTag_.assign(v); }

  // ---- The combo's own properties ----
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle v);
  // Completion of typed text from the items (editable style).
  bool AutoComplete() const { return autoComplete_; }
  void SetAutoComplete(bool v);
  // The number of rows the open list shows.
  int DropDownCount() const { return maxVisibleItems(); }
  void SetDropDownCount(int v) { setMaxVisibleItems(v < 1 ? 1 : v); }
  // The items, UTF-8.
  int ItemCount() const { return count(); }
  std::string Item(int index) const;
  std::vector<std::string> ItemList() const;
  win::TStringList Items() const;
  void SetItems(const win::TStringList& items);
  // Appends (a sorted combo inserts in order); answers the item's index.
  int AddItem(std::string_view text);
  void ClearItems() { clear(); }
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int v) { setCurrentIndex(v < -1 || v >= count() ? -1 : v); }
  // Sorted items: switching it on sorts them (the chosen text stays chosen).
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  // The longest text that can be typed; 0: no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int v);
  // UTF-8. In csDropDownList setting it chooses the item of that text (ignoring case),
  // if there is one.
  std::string Text() const;
  void SetText(std::string_view v);
  // The background; enabled combos start with clWindow.
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  corvell::TFont& Font() { return font_; }
  // Background first (clWindow enabled, clFieldInactive disabled), then the state.
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool v);

  // ---- State ----
  win::HWND Handle();
  bool Hot() const { return hot_; }
  bool DroppedDown() const { return droppedDown_; }
  // The list's minimum width set by the automatic width (0 until set).
  int DroppedWidth() const { return droppedWidth_; }
  // The width of the text area (the control's width minus the thumb width), taken when
  // the combo is first shown.
  int TextAreaWidth() const { return textAreaWidth_; }
  TControlMsgHint* Balloon() const { return balloon_; }
  // The long-item tooltip (hidden unless it shows an item).
  QWidget* HintWindow() const;
  // The tooltip's text for the item at index (see ComboTooltipText).
  std::string TooltipTextFor(int index) const;

  corvell::TNotifyEvent OnChange;
  corvell::TNotifyEvent OnSelect;
  corvell::TNotifyEvent OnDropDown;
  corvell::TNotifyEvent OnCloseUp;
  corvell::TNotifyEvent OnEnter;
  corvell::TNotifyEvent OnExit;

  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TComboItemDelegate;
  // Called by the list's item painter after an item was drawn.
  void ItemDrawn(int index, bool selected);
  void ClosedUp();
  void HideTooltip();
  void ApplyAutoWidth() { SetAutoCalDropArrayWidth(autoCalDropArrayWidth_ && !activeHintWhenHidden_); }
  void ShowBalloon();
  void ReleaseBalloon();
  void ApplyFont();
  void ApplyColors();
  void ApplyEditOptions();
  void SetHot(bool v);
  void Fire(const corvell::TNotifyEvent& event);

  TColor selectButtonColor_ = 0xC78D8D;
  TColor selectBorderColor_ = 0x800000;
  TColor unSelectButtonColor_ = 0xDEBCBC;
  TColor unSelectBorderColor_ = 0x800000;
  TColor outBackGroudColor_ = corvell::cl3DLight;
  bool activeHintWhenHidden_ = false;
  TColor hintBackGroundColor_ = corvell::clInfoBk;
  bool autoCalDropArrayWidth_ = false;
  win::TStringList relateItems_;
  TComboHintWords hintWords_;
  TColor disableColor_ = 0x808080;
  bool tabOnEnter_ = true;
  THintType hintType_ = htErr;
  std::string hintText_;
  std::string extraTag_;

  TComboBoxStyle style_ = csDropDown;
  bool autoComplete_ = true;
  bool sorted_ = false;
  int maxLength_ = 0;
  TColor color_ = corvell::clWindow;
  corvell::TFont font_;

  bool entered_ = false;
  bool hot_ = false;
  bool droppedDown_ = false;
  bool loaded_ = false;
  bool hintChanged_ = false;
  int droppedWidth_ = 0;
  int textAreaWidth_ = 0;
  int tooltipRow_ = -1;
  QPointer<TControlMsgHint> balloon_;
  TComboHintWindow* hintWindow_ = nullptr;
  QPointer<QObject> watchedPopup_;
  QPointer<QObject> watchedViewport_;
  QPointer<QObject> connectedEdit_;
};

}  // namespace dunmere
