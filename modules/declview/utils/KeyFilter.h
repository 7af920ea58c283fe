#pragma once
// The key rule of the amount fields: which typed character an edit takes, given its text,
// its selection and its caret. Positions and the text are UTF-16 units, as the edit
// counts them.
#include <string_view>

namespace dunmere {

inline constexpr char16_t kBackspaceKey = 8;

struct TNumericKeyInput {
  std::u16string_view text;  // the edit's whole text
  int selStart = 0;          // the selection's start (ignored without a selection)
  int selLength = 0;         // 0: no selection
  int caret = 0;             // the caret in the whole text
  char16_t key = 0;
};

// True when the key passes:
//  1. a negative maximum counts as 0, and with 0 every key is refused; negative decimals
//     count as 0;
//  2. T := the text without the selection;
//  3. when T is longer than the maximum, every key but backspace is refused;
//  4. only "0" to "9", ".", "-" and backspace pass;
//  5. "-" passes only when minus is allowed, T holds no "-" yet and the caret is at the
//     start of T;
//  6. "." is refused when T already holds one or decimals is 0;
//  7. when T holds a ".", the key is put into T at the caret; when the part after the
//     first "." is then longer than decimals, the key (unless backspace) is refused.
// Note: a text of exactly the maximum still takes one more character (step 3 refuses
// only a longer one).
bool NumericKeyAllowed(const TNumericKeyInput& in, int maxLength, bool allowMinus, int decimals);

}  // namespace dunmere
