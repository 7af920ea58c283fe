/*
 * Judges a typed key against the text as it would stand once the selection is replaced. It first
 * forces selection and caret into the text's bounds, then applies the refusals in order, and
 * changes nothing outside its own copy.
 */
#include "utils/KeyFilter.h"

#include <algorithm>
#include <string>

namespace dunmere {

bool NumericKeyAllowed(const TNumericKeyInput& in, int maxLength, bool allowMinus, int decimals) {
  if (maxLength <= 0) return false;
  if (decimals < 0) decimals = 0;
  const char16_t key = in.key;

  const int size = static_cast<int>(in.text.size());
  int selStart = std::clamp(in.selStart, 0, size);
  const int selLength = std::clamp(in.selLength, 0, size - selStart);
  if (selLength == 0) selStart = 0;
  std::u16string t(in.text);
  t.erase(static_cast<size_t>(selStart), static_cast<size_t>(selLength));
  // The caret's place in T: after the selection it moves back by the selection's length,
  // inside it it stands at the selection's start.
  int caret = std::clamp(in.caret, 0, size);
  // In "12345" with "23" selected and the caret at 3, T is "145" and the caret moves to 1.
  if (selLength > 0) {
    if (caret >= selStart + selLength)
      caret -= selLength;
    else if (caret > selStart)
      caret = selStart;
  }

  if (static_cast<int>(t.size()) > maxLength) return key == kBackspaceKey;
  const bool digit = key >= u'0' && key <= u'9';
  if (!digit && key != u'.' && key != u'-' && key != kBackspaceKey) return false;
  // Backspace leaves here, so the later steps see only characters that would be inserted.
  if (key == kBackspaceKey) return true;
  if (key == u'-' && (!allowMinus || t.find(u'-') != std::u16string::npos || caret != 0)) return false;
  const size_t point = t.find(u'.');
  if (key == u'.' && (point != std::u16string::npos || decimals == 0)) return false;
  // With two decimals and "1.23", a 5 at the end gives "1.235" and is refused; at the start it
  // gives "51.23" and passes.
  if (point != std::u16string::npos) {
    t.insert(static_cast<size_t>(caret), 1, key);
    const size_t first = t.find(u'.');
    if (static_cast<int>(t.size() - first - 1) > decimals) return false;
  }
  return true;
}

}  // namespace dunmere
