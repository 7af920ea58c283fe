#pragma once
// A label with a wide caption held by the label itself. Drawn without mnemonic processing
// unless ShowAccelChar is on; a disabled label draws its text twice, one pixel down-right in
// clBtnHighlight and then in place in clBtnShadow.
#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>

#include "common/Graphics.h"
#include "common/UITypes.h"

namespace dunmere {

enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
enum TLabelAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

class TCustomLabelW : public QWidget, public corvell::TObject {
  Q_OBJECT

 public:
  explicit TCustomLabelW(QWidget* parent = nullptr);
  ~TCustomLabelW() override;
  const char* ClassName() const override { return "TCustomLabelW"; }

  const std::u16string& Caption() const { return caption_; }
  // Stores the caption, passes it to the widget's text (the window title) and sends the
  // text-changed notification; an auto-sized label takes its new size.
  void SetCaption(std::u16string_view caption);

  TLabelAlignment Alignment() const { return alignment_; }
  void SetAlignment(TLabelAlignment v);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  QWidget* FocusControl() const { return focusControl_; }
  void SetFocusControl(QWidget* v) { focusControl_ = v; }
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  corvell::TColor Color() const { return color_; }
  void SetColor(corvell::TColor v);
  corvell::TFont& Font() { return font_; }

  // The Qt text flags of the label's drawing.
  int DrawFlags() const;
  // The caption as drawn or measured: when measuring, an empty caption, or a lone "&" while
  // accelerators are shown, is " ".
  QString DrawnText(bool measuring) const;
  // The size of the text block (for AutoSize), within `width` when wrapping.
  QSize TextSize(int width) const;

  corvell::TNotifyEvent OnClick;
  corvell::TNotifyEvent OnDblClick;
  corvell::TNotifyEvent OnMouseEnter;
  corvell::TNotifyEvent OnMouseLeave;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void AdjustBounds();
  void Fire(const corvell::TNotifyEvent& e);

  std::u16string caption_;
  TLabelAlignment alignment_ = taLeftJustify;
  bool autoSize_ = true;
  QPointer<QWidget> focusControl_;
  bool showAccelChar_ = true;
  bool transparent_ = false;
  TTextLayout layout_ = tlTop;
  bool wordWrap_ = false;
  corvell::TColor color_ = corvell::clBtnFace;
  corvell::TFont font_;
};

// The published label.
class TLabelW : public TCustomLabelW {
  Q_OBJECT

 public:
  explicit TLabelW(QWidget* parent = nullptr) : TCustomLabelW(parent) {}
  const char* ClassName() const override { return "TLabelW"; }
};

}  // namespace dunmere
