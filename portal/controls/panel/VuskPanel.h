#pragma once
// A panel that paints a background picture (stretched over the panel or drawn at its
// top-left corner) over its colour, or only the picture when transparent; and the image
// control that shows one picture (stretched, centred or at the top-left corner). Both are
// plain widgets: other controls sit on the panel as children.
#include <QWidget>

#include "common/Graphics.h"

namespace corvell {

class TVuskPanel : public QWidget, public TObject {
  Q_OBJECT

 public:
  explicit TVuskPanel(QWidget* parent = nullptr);
  const char* ClassName() const override { return "TVuskPanel"; }

  // The background picture; a change repaints.
  TPicture& BackgroundPicture() { return picture_; }
  const TPicture& BackgroundPicture() const { return picture_; }
  // Stretched over the whole panel (True) or drawn at its size at the top-left corner.
  bool BackgroundStretch() const { return stretch_; }
  void SetBackgroundStretch(bool v);
  // Transparent: the colour is not painted (what lies under the panel shows).
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  // clBtnFace at first.
  TColor Color() const { return color_; }
  void SetColor(TColor v);

  TNotifyEvent OnDblClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TPicture picture_;
  bool stretch_ = false;
  bool transparent_ = false;
  TColor color_ = clBtnFace;
};

class TImage : public QWidget, public TObject {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);
  const char* ClassName() const override { return "TImage"; }

  // The picture; a change repaints (and, with AutoSize, resizes the control to it).
  TPicture& Picture() { return picture_; }
  const TPicture& Picture() const { return picture_; }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  bool Center() const { return center_; }
  void SetCenter(bool v);
  // Transparent: a picture without alpha treats its bottom-left colour as transparent.
  bool Transparent() const { return picture_.Transparent(); }
  void SetTransparent(bool v) { picture_.SetTransparent(v); }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PictureChanged();
  TPicture picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool autoSize_ = false;
};

}  // namespace corvell
