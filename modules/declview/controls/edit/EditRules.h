#pragma once
// What the edit computes, without widgets: the text of its Value in each input style, the
// reading of a text back into a value, which characters a numeric edit takes, and the look
// of its frame.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/common/ControlTypes.h"
#include "win/geometry.h"

namespace dunmere {

// The currency sign before an amount: the full-width yen sign U+FFE5.
inline constexpr std::string_view kCurrencySign = "\xEF\xBF\xA5";

// v rounded to `decimals` places (halves away from zero), written with exactly that many
// decimals and "." as the point. A negative count is taken as 0, more than 18 as 18.
std::string NumberText(long double v, int decimals);

// The text an edit of the style shows for v: "%" after the number text (ISPercent), the
// currency sign before it (IsCurrency), the number text alone (ISNumber); "" for ISText.
std::string DisplayText(TInputStyle style, long double v, int decimals);

// The value of an edit's text in a numeric style: "0" for an empty text; one trailing "%"
// dropped for ISPercent, a leading currency sign for IsCurrency; then the strict
// conversion. nullopt when the text is no number (the edit then keeps its Value).
std::optional<long double> ParseValueText(TInputStyle style, std::string_view text);

inline constexpr char16_t kBackspace = 8;
inline constexpr char16_t kEnter = 13;

// Whether a numeric edit takes the character: backspace, "." (only while the text holds
// none, selected or not) and the digits 0 to 9; nothing else, control characters included.
bool NumericCharAllowed(char16_t ch, std::u16string_view currentText);

// The frame of an edit.
struct TEditFrameState {
  bool Enabled = true;
  bool ReadOnly = false;
  bool ErrorHint = false;  // an htErr hint with a text
  bool Hot = false;        // mouse over or focused
  TSideLines Sides = AllSideLines;
};

struct TEditFrameLook {
  bool Rounded = false;  // all four sides: the two-ring rounded frame
  TColor Outer = 0;      // rounded: outer ring
  TColor Inner = 0;      // rounded: inner ring
  TColor Pen = 0;        // otherwise: the one-pixel rectangle
  std::vector<win::TRect> White;  // otherwise: what is painted white over it
};

// All four sides: the rounded frame in the normal colours when disabled or read-only, else
// the error, hot or normal colours. Fewer sides: a one-pixel rectangle over r in the
// read-only, error, hot or normal colour, each side not drawn painted over in white (left:
// the left column from one below the top to one above the bottom; right: the column just
// inside the right edge, the same rows; top: the top row; bottom: the bottom row); when
// disabled, the whole rectangle (its outline) in white.
TEditFrameLook EditFrameLook(const TEditFrameState& state, const win::TRect& r);

}  // namespace dunmere
