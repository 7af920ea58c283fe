#pragma once
// The type-ahead search box: looks like an edit; a click or gaining the focus opens its
// pop-up, where typing filters the candidates by name or by the pinyin initials of the name
// ("zs" finds 张三). Choosing a row sets Text and reports the row's object.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

#include "common/Graphics.h"
#include "common/UITypes.h"
#include "controls/common/ControlTypes.h"

namespace dunmere {

class Tfrm_IntelligentSearchPop;

// An entry was chosen: aPointer is the object given with it.
using TCompleteSelectEvent = std::function<void(corvell::TObject* sender, void* aPointer)>;

class TIntelligentSearch : public QWidget, public corvell::TObject {
  Q_OBJECT

 public:
  // 120 x 25, clWindow, a tab stop; creates its own pop-up (hidden, without owner).
  explicit TIntelligentSearch(QWidget* parent = nullptr);
  ~TIntelligentSearch() override;
  const char* ClassName() const override { return "TIntelligentSearch"; }

  const std::u16string& Text() const { return text_; }
  // Text := text; repaint.
  void SetText(std::u16string_view text);
  const std::u16string& DefaultText() const { return defaultText_; }
  void SetDefaultText(std::u16string_view v);
  corvell::TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(corvell::TColor v);
  const QPixmap& BitMap() const { return bitmap_; }
  // Copies the picture.
  void SetBitMap(const QPixmap& v);
  int ShowMaxCount() const { return showMaxCount_; }
  void SetShowMaxCount(int v) { showMaxCount_ = v; }
  const std::string& ExtraTag() const { return extraTag_; }
  void SetExtraTag(std::string_view v) { extraTag_.assign(v); }
  corvell::TColor Color() const { return color_; }
  void SetColor(corvell::TColor v);
  corvell::TFont& Font() { return font_; }
  // Kept by the pop-up.
  THintType CustomedHintType() const;
  void SetCustomedHintType(THintType v);
  const std::u16string& CustomedHintText() const;
  // Repaints when the hint appears or disappears.
  void SetCustomedHintText(std::u16string_view v);

  // Adds a candidate to the pop-up (a text empty after trimming is ignored).
  void AddItem(std::u16string_view text, void* object);
  void ClearItems();
  bool Enabled() const { return isEnabled(); }
  // Repaints.
  void SetEnabled(bool value);

  // The frame's colour: the error colour of the frame palette when the control is enabled
  // and the hint is an error with a text, else BorderColor.
  virtual corvell::TColor GetFrameColor() const;

  // Opens the pop-up under the control (what a click and gaining the focus do).
  void OpenPopup();
  Tfrm_IntelligentSearchPop* Popup() const { return popup_; }

  TCompleteSelectEvent OnCompleteSelect;
  corvell::TNotifyEvent OnEnter;
  corvell::TNotifyEvent OnExit;
  corvell::TNotifyEvent OnResize;
  corvell::TNotifyEvent OnDblClick;
  corvell::TNotifyEvent OnClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Fire(const corvell::TNotifyEvent& e);

  std::u16string text_;
  std::u16string defaultText_;
  corvell::TColor borderColor_ = corvell::clBlack;
  QPixmap bitmap_;
  int showMaxCount_ = 1000;
  std::string extraTag_;
  corvell::TColor color_ = corvell::clWindow;
  corvell::TFont font_;
  Tfrm_IntelligentSearchPop* popup_ = nullptr;
};

// The search box whose pop-up was opened last.
extern QPointer<TIntelligentSearch> CurrentSearch;

}  // namespace dunmere
