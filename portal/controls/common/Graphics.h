#pragma once
// Colours, pen styles, fonts and pictures of the shell controls: the drawing values the
// option objects hold. Nothing here needs a GUI; the conversions to Qt's painting types
// (declared with forward declarations) live in Graphics.cpp, Font.cpp and Picture.cpp.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/UITypes.h"

class QColor;
class QFont;
class QImage;

namespace corvell {

// ---- Colours ----
// $00BBGGRR: the low byte is red, the third byte blue. A value with the high byte $FF is a
// system colour: its low byte is the index into the system colour table below.
using TColor = int32_t;

inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

// No colour: a value tables store where a colour is left unset. It is no system colour and
// no RGB value; nothing paints with it.
inline constexpr TColor clNone = 0x1FFFFFFF;

// System colours by their index (the numbering of the desktop's colour slots).
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
inline constexpr TColor clMenuHighlight = clSystemColor | 29;
inline constexpr TColor clMenuBar = clSystemColor | 30;

// The colour of a system colour slot as $00BBGGRR, from one fixed light-theme table (the
// desktop's palette is never asked, so every machine draws alike):
//    0 scroll bar          C8C8C8    16 button shadow       A0A0A0
//    1 desktop             000000    17 grey text           6D6D6D
//    2 active caption      D1B499    18 button text         000000
//    3 inactive caption    DBCDBF    19 inactive cap. text  000000
//    4 menu                F0F0F0    20 button highlight    FFFFFF
//    5 window              FFFFFF    21 3-D dark shadow     696969
//    6 window frame        646464    22 3-D light           E3E3E3
//    7 menu text           000000    23 tooltip text        000000
//    8 window text         000000    24 tooltip background  E1FFFF
//    9 caption text        000000    25 (unused)            000000
//   10 active border       B4B4B4    26 hot-tracked item    CC6600
//   11 inactive border     FCF7F4    27 gradient active     EAD1B9
//   12 application space   ABABAB    28 gradient inactive   F2E4D7
//   13 selection           D77800    29 menu highlight      D77800
//   14 selection text      FFFFFF    30 menu bar            F0F0F0
// An index past 30 gives 0 (black).
uint32_t GetSysColor(int index);

// A colour resolved to $00BBGGRR: system colours through the table, others with the high
// byte cleared.
uint32_t ColorToRGB(TColor color);

// The resolved colour for Qt's painting (opaque).
QColor ColorToQColor(TColor color);

// ---- Pens ----
enum TPenStyle {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  psInsideFrame,
  psUserStyle,
  psAlternate
};

// ---- Text placement ----
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// ---- Fonts ----
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset GB2312_CHARSET = 134;

// A font description: name, size in points or height in pixels (at 96 pixels per inch),
// colour, style, pitch and character set. Height is what is stored: a negative height is
// the character height in pixels, Size = -round(Height * 72 / 96); setting Size stores
// Height = -round(Size * 96 / 72). The character set is stored only: text is drawn as
// Unicode and the font's glyphs decide.
//
// A new font is "宋体", 9 points (12 pixels), clWindowText, no style, default pitch,
// DEFAULT_CHARSET.
//
// Setters change the font and raise OnChange only when the value differs; Assign raises it
// once when anything changed.
class TFont : public TObject {
 public:
  TFont();
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string_view name);  // an empty name is ignored
  int Size() const;
  void SetSize(int points);
  int Height() const { return height_; }
  void SetHeight(int pixels);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset charset);

  // Copies every attribute; withCharset false leaves this font's character set.
  void Assign(const TFont& source, bool withCharset = true);
  bool SameAs(const TFont& other) const;  // every attribute equal

  // The Qt font: the family by name (see InstallFontSubstitutions), the pixel size
  // |Height| (round(Size * 96 / 72) for a size set in points), bold, italic, underline,
  // strike-out and fixed pitch. The colour is not part of a QFont: paint with
  // ColorToQColor(Color()).
  QFont ToQFont() const;

  TNotifyEvent OnChange;

 protected:
  void Changed();

 private:
  std::string name_;
  int height_;
  TColor color_;
  TFontStyles style_;
  TFontPitch pitch_;
  TFontCharset charset_;
};

// Maps the font names the system's forms use to fonts installed with it: "微软雅黑" to
// "WenQuanYi Micro Hei" and "宋体" to "Noto Serif CJK SC". Runs once; ToQFont calls it.
void InstallFontSubstitutions();

// ---- Pictures ----
class EPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A picture: an image held as 32-bit ARGB, or empty. A picture that came with an alpha
// channel always draws with it. One without alpha draws opaque, unless Transparent is set:
// then the colour of its bottom-left pixel is transparent. OnChange is raised when the
// image or the transparency changes.
class TPicture : public TObject {
 public:
  TPicture();
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  bool Empty() const;
  int Width() const;
  int Height() const;
  bool HasAlpha() const { return hasAlpha_; }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);

  // Copies the image, its alpha flag and its transparency.
  void Assign(const TPicture& source);
  void Clear();
  // Reads an image file (PNG, BMP, JPEG, …). Throws EPictureError, picture unchanged, when
  // the file cannot be read or decoded.
  void LoadFromFile(const std::string& fileName);

  // The image as held (ARGB32; a null image when empty).
  const QImage& Image() const;
  // Takes a copy of the image, converted to ARGB32; its alpha channel, if any, counts.
  void SetImage(const QImage& image);
  // The image to draw: as held, or with the bottom-left colour cleared when a picture
  // without alpha is transparent.
  const QImage& DrawImage() const;

  TNotifyEvent OnChange;

 private:
  void Changed();
  struct Data;
  std::unique_ptr<Data> data_;
  bool hasAlpha_ = false;
  bool transparent_ = false;
};

}  // namespace corvell
