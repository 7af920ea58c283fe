#pragma once
// TPNGObject: a PNG picture with alpha, held in a QImage.
//
// The picture keeps one of four pixel layouts, which give the colour type a PNG header
// would carry:
//   colour type 6 (truecolour with alpha, bit depth 8)  QImage::Format_ARGB32, not premultiplied
//   colour type 3 (palette)                             QImage::Format_Indexed8 (Qt's PNG
//                                                       reader loads palette files so; a
//                                                       palette entry may carry alpha), or a
//                                                       one-bit palette image (Format_Mono/MonoLSB)
//   colour type 0 (greyscale)                           QImage::Format_Grayscale8/Grayscale16
//   colour type 2 (truecolour)                          QImage::Format_RGB32
// Any other QImage handed in is converted to the nearest of these (alpha kept).
//
// The change event fires when the picture is replaced as a whole (Assign, SetImage,
// LoadFromFile, Clear) or when Changed() is called; editing pixels in place (the alpha scan
// lines, DrawToPng into a destination) does not fire it.
#include <cstdint>
#include <functional>
#include <string>

#include <QImage>
#include <QRect>

class QPainter;

namespace tessel {

inline constexpr int COLOR_GRAYSCALE = 0;
inline constexpr int COLOR_RGB = 2;
inline constexpr int COLOR_PALETTE = 3;
inline constexpr int COLOR_GRAYSCALEALPHA = 4;
inline constexpr int COLOR_RGBALPHA = 6;

// The alpha bytes of one row of a colour-type-6 picture, one byte per pixel, written in
// place. A null line (no alpha channel, or a row outside the picture) has size 0.
class TAlphaScanline {
 public:
  TAlphaScanline() = default;
  TAlphaScanline(uint8_t* first, int count) : first_(first), count_(count) {}
  explicit operator bool() const { return first_ != nullptr; }
  int Size() const { return count_; }
  uint8_t& operator[](int x) const { return first_[x * 4]; }

 private:
  uint8_t* first_ = nullptr;
  int count_ = 0;
};

class TPNGObject {
 public:
  using TChangeEvent = std::function<void(TPNGObject& sender)>;

  // An empty picture: no pixels, width and height 0.
  TPNGObject() = default;
  // A copy of the other picture's pixels; the change event is not copied.
  TPNGObject(const TPNGObject& other) : image_(other.image_) {}
  TPNGObject& operator=(const TPNGObject&) = delete;
  explicit TPNGObject(const QImage& image);

  // A blank (fully transparent) picture. Only colour type 6 with bit depth 8 is made;
  // other combinations and negative sizes throw std::invalid_argument. A width or height
  // of 0 gives an empty picture.
  static TPNGObject CreateBlank(int colorType, int bitDepth, int width, int height);

  // Copies the other picture's pixels (not its change event), then fires the change event.
  void Assign(const TPNGObject& source);
  // Takes the image (converted as described above), then fires the change event.
  void SetImage(const QImage& image);
  // Forgets the pixels, then fires the change event.
  void Clear();
  // Reads a PNG file (path in UTF-8) and fires the change event. Throws
  // std::runtime_error, naming the file and the reason, when the file cannot be read or is
  // not a PNG picture; the picture is then unchanged.
  void LoadFromFile(const std::string& path);

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool Empty() const { return image_.isNull(); }
  // The header's colour type (see above); 6 for an empty picture.
  int ColorType() const;

  // Gives a picture without an alpha channel one (greyscale and truecolour pictures become
  // colour type 6, fully opaque). Palette pictures keep their palette, whose entries carry
  // the alpha; colour type 6 and empty pictures are left alone.
  void CreateAlpha();
  // The alpha bytes of a row; null unless the picture has colour type 6.
  TAlphaScanline AlphaScanline(int row);

  // Draws the picture into the rectangle of the painter's device, blended over what is
  // there. A rectangle of another size than the picture gets a smoothly scaled copy.
  void Draw(QPainter& painter, const QRect& rect) const;

  const QImage& Image() const { return image_; }

  TChangeEvent OnChange;
  // Fires the change event.
  void Changed();

 private:
  friend void DrawToPng(const TPNGObject& source, TPNGObject& dest, const QRect& destRect,
                        const QRect& sourceRect);
  QImage image_;
};

// Copies the source rectangle out of the source picture (parts outside the picture count as
// transparent), scales it with smooth filtering to the size of the destination rectangle and
// writes it, alpha included, over the pixels of that rectangle of the destination picture
// (replacing them, not blending; parts outside the destination are dropped). Because only
// the copied rectangle is filtered, neighbouring slices never bleed into each other. A
// destination that is not colour type 6 is converted to it first. Empty rectangles, an empty
// source or an empty destination draw nothing. The destination's change event is not fired.
void DrawToPng(const TPNGObject& source, TPNGObject& dest, const QRect& destRect,
               const QRect& sourceRect);

}  // namespace tessel
