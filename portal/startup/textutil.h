#pragma once
// Small text helpers of the path and file utilities. Texts are byte strings.
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

// The text when shorter than n bytes, else its first n bytes ("" for n <= 0).
std::string CopyMaxLen(std::string_view text, int n);
// The text without the characters with codes below 33 at both ends.
std::string TrimControlChars(std::string_view text);
// count bytes from the 1-based index (an index below 1 counts as 1); "" when the text is
// empty, count is not positive or index lies past the end.
std::string CopyText(std::string_view text, int index, int count);
// The pieces between characters of `set`; empty pieces are dropped.
std::vector<std::string> SplitByCharSet(std::string_view text, std::string_view set);
int MaxOf(int a, int b);

}  // namespace corvell
