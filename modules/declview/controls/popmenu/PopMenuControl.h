#pragma once
// The drop-down command button of the views' tool bars: a painted rounded button with a
// text and a chevron that opens its list window right under itself and reports the chosen
// enabled item. A filled blue button (bkUsually, white text) or a white one outlined in
// BorderColor (bkUnUsually). The button owns its item records and its list window.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

#include "common/Graphics.h"
#include "common/UITypes.h"
#include "controls/popmenu/PopMenuLayout.h"

namespace dunmere {

class TFrmPopMenuControl;

class TPopControl : public QWidget, public corvell::TObject {
  Q_OBJECT

 public:
  explicit TPopControl(QWidget* parent = nullptr);
  ~TPopControl() override;
  const char* ClassName() const override { return "TPopControl"; }

  // UTF-8 caption; setting repaints.
  const std::string& Text() const { return text_; }
  void SetText(std::string_view v);
  // Also sets the font colour: white for bkUsually, 15893825 for bkUnUsually.
  TButtonKind ButtonKind() const { return kind_; }
  void SetButtonKind(TButtonKind v);
  // Shown in grey while Text is empty.
  const std::string& DefaultText() const { return defaultText_; }
  void SetDefaultText(std::string_view v);
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor v);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int v) { itemHeight_ = v; }
  int ShowMaxCount() const { return showMaxCount_; }
  void SetShowMaxCount(int v) { showMaxCount_ = v; }
  corvell::TFont& Font() { return font_; }
  const corvell::TFont& Font() const { return font_; }

  TPopSelectEvent OnPopSelect;
  // When set, a click runs it instead of opening the list.
  corvell::TNotifyEvent OnCustomClick;

  // Appends the record to the list (null is ignored); the button owns it from then on.
  void AddItem(std::unique_ptr<TPopRec> item);
  // Frees every record, every copy of the current opening and every row.
  void ClearItems();

  // A click: OnCustomClick, or the list toggled (opened under the button when there are
  // items).
  void Click();

  TFrmPopMenuControl* PopMenu() const { return form_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::string text_;
  TButtonKind kind_ = bkUsually;
  std::string defaultText_;
  TColor borderColor_ = clPopButtonBorder;
  int itemHeight_ = 32;
  int showMaxCount_ = 1000;
  corvell::TFont font_;
  TFrmPopMenuControl* form_;
  bool pressed_ = false;
};

// The button that opened its list last; null once that button is gone.
TPopControl* CurrentPopControl();

}  // namespace dunmere
