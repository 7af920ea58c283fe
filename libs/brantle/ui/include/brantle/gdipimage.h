#pragma once
// A layer picture of the guide overlay: a QImage with a content rectangle.
//
// The content rectangle ("text rectangle") is read from the PNG text entry "TextRect"
// ("left,top,right,bottom", right and bottom exclusive, in picture pixels). Without that entry,
// or with one that does not lie inside the picture, it is the whole picture and the picture has
// no fixed border. The border is the part of the picture outside the content rectangle: a resize
// keeps its size and stretches only the middle (a nine-part resize).
//
// Copies of the QImage (`SaveToImage`/`LoadFromImage`, the copy carries "TextRect") stand in for saving to and loading from a
// memory stream.

#include <QImage>
#include <QRect>
#include <QString>

namespace brantle {

class TGdipImage {
 public:
  TGdipImage() = default;

  // Loads the picture; false (and an empty picture) when the file cannot be read.
  bool LoadFromFile(const QString& path);
  bool IsEmpty() const { return image_.isNull(); }

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  // Nine-part resize to w x h (each at least the border's size on that axis; smaller values
  // are raised to it). A no-op on an empty picture or a non-positive size.
  void SetSize(int w, int h);
  void SetWidth(int w) { SetSize(w, Height()); }
  void SetHeight(int h) { SetSize(Width(), h); }

  // The content rectangle in the current size.
  QRect TextRect() const;

  // Band `index` (1-based, top to bottom) of `count` equal horizontal bands; an empty picture
  // when the index is out of range or the picture is empty.
  QImage Band(int index, int count) const;

  const QImage& Image() const { return image_; }
  // A copy carrying the current content rectangle as its "TextRect" text.
  QImage SaveToImage() const;
  // Takes `image`; the content rectangle is `textRect`, or when null the image's "TextRect" text.
  void LoadFromImage(const QImage& image, const QRect& textRect = QRect());

 private:
  void SetImage(QImage image, QRect textRect);
  QImage image_;
  // Border widths outside the content rectangle.
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

// Parses "left,top,right,bottom" (right and bottom exclusive) into a rectangle; a null rectangle
// when the text is not four integers.
QRect ParseTextRect(const QString& text);

}  // namespace brantle
