/*
 * A list of strings modelled on Delphi's TStringList, with optional sorting, name=value lines and
 * conversion to and from line and delimited text. Adding goes through Add(), which appends, or in
 * a sorted list asks Find() for the place and applies the duplicates rule; the text parsers use it
 * too, so loaded items obey the same settings. Find() is a binary search and depends on the items
 * being ordered by Compare(), which is why direct writes are refused on a sorted list and a change
 * of case rule sorts again.
 */
#include "win/stringlist.h"

#include <algorithm>
#include <stdexcept>

#include "win/files.h"
#include "win/text.h"

namespace win {
namespace {

bool IsBlankOrControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= ' ';
}

// The quote character is doubled inside the item, so a"b becomes "a""b" and ExtractQuoted() can
// undo it.
std::string Quoted(std::string_view s, char quote) {
  std::string out(1, quote);
  for (char c : s) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

// Delphi's AnsiExtractQuotedStr: text[i] is the opening quote; i ends after the closing
// one. A doubled quote stands for one; an unterminated item loses its last character, as
// in Delphi.
std::string ExtractQuoted(std::string_view text, size_t& i, char quote) {
  ++i;
  std::string out;
  for (;;) {
    size_t q = text.find(quote, i);
    if (q == std::string_view::npos) {
      // For "abc without a closing quote, i is 1 and three characters remain, of which "ab" is
      // kept.
      if (text.size() - i > 1) out += text.substr(i, text.size() - i - 1);
      i = text.size();
      return out;
    }
    out += text.substr(i, q - i);
    // In "a""b" the second quote is followed by another, so one quote is added and the search goes
    // on behind the pair, giving a"b.
    if (q + 1 < text.size() && text[q + 1] == quote) {
      out += quote;
      i = q + 2;
      continue;
    }
    i = q + 1;
    return out;
  }
}

}  // namespace

int TStringList::Compare(std::string_view a, std::string_view b) const {
  // The result is reduced to -1, 0 or 1, with bytes compared as they are.
  if (caseSensitive_) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  return CompareTextAscii(a, b);
}

void TStringList::Check(int index, bool allowEnd) const {
  // allowEnd lets Insert() use the position just past the last item, which no item has yet.
  if (index < 0 || index > Count() || (index == Count() && !allowEnd))
    throw std::out_of_range("TStringList: list index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::Strings(int index) const {
  Check(index);
  return items_[static_cast<size_t>(index)];
}

void TStringList::Put(int index, std::string s) {
  if (sorted_) throw std::logic_error("TStringList: operation not allowed on sorted list");
  Check(index);
  items_[static_cast<size_t>(index)] = std::move(s);
}

int TStringList::Add(std::string s) {
  if (!sorted_) {
    items_.push_back(std::move(s));
    return Count() - 1;
  }
  int index;
  // Find() sets index even when it finds nothing; it is then the place that keeps the order. With
  // dupAccept an equal string goes in front of the ones already there.
  if (Find(s, index)) {
    if (duplicates_ == TDuplicates::dupIgnore) return index;
    if (duplicates_ == TDuplicates::dupError)
      throw std::logic_error("TStringList: string list does not allow duplicates");
  }
  items_.insert(items_.begin() + index, std::move(s));
  return index;
}

void TStringList::Insert(int index, std::string s) {
  if (sorted_) throw std::logic_error("TStringList: operation not allowed on sorted list");
  Check(index, true);
  items_.insert(items_.begin() + index, std::move(s));
}

void TStringList::Delete(int index) {
  Check(index);
  items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(std::string_view s) const {
  if (sorted_) {
    int index;
    return Find(s, index) ? index : -1;
  }
  // An unsorted list is searched from the front, so the first match wins.
  for (int i = 0; i < Count(); ++i)
    if (Compare(items_[static_cast<size_t>(i)], s) == 0) return i;
  return -1;
}

bool TStringList::Find(std::string_view s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = Compare(items_[static_cast<size_t>(mid)], s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Without dupAccept, one hit is enough: lo = mid lies above hi and ends the loop. With it,
        // the search goes on to the left, so "b" in a, b, b, c gives index 1, the first of the
        // equal items. When nothing matches, lo ends at the insert position.
        if (duplicates_ != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = items_[static_cast<size_t>(i)];
    // The first separator splits the line, so "a=b=c" has the name "a" and the value "b=c". A line
    // without one has no name and is passed over.
    const size_t p = s.find(nameValueSeparator_);
    if (p != std::string::npos && Compare(std::string_view(s).substr(0, p), name) == 0) return i;
  }
  return -1;
}

std::string TStringList::Names(int index) const {
  const std::string& s = Strings(index);
  const size_t p = s.find(nameValueSeparator_);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& s = Strings(index);
  const size_t p = s.find(nameValueSeparator_);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// A missing name and an empty value both give an empty string; IndexOfName() tells them apart.
std::string TStringList::Values(std::string_view name) const {
  const int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValues(std::string_view name, std::string_view value) {
  const int i = IndexOfName(name);
  // An empty value means removal, so this method never stores a line such as "name=".
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = std::string(name) + nameValueSeparator_ + std::string(value);
  if (i < 0) {
    Add(std::move(line));
  } else if (sorted_) {  // keep the order: take the old line out and add the new one
    Delete(i);
    Add(std::move(line));
  } else {
    items_[static_cast<size_t>(i)] = std::move(line);
  }
}

std::string TStringList::Text() const {
  std::string out;
  // The last line gets a break as well, so a list with one empty string differs from an empty
  // list.
  for (const auto& s : items_) out += s + lineBreak_;
  return out;
}

void TStringList::SetText(std::string_view text) {
  Clear();
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = text.find_first_of("\r\n", i);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    Add(std::string(text.substr(i, stop - i)));
    i = stop;
    // A "\r\n" pair is consumed as one break, while a lone "\r" or "\n" also ends a line.
    // "a\r\n\r\nb" gives "a", "" and "b"; a break at the very end adds no empty item.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
}

std::string TStringList::DelimitedText() const {
  // A single empty item would otherwise be written as nothing and be read back as an empty list.
  if (Count() == 1 && items_[0].empty()) return std::string(2, quoteChar_);
  std::string out;
  for (size_t k = 0; k < items_.size(); ++k) {
    const std::string& s = items_[k];
    // Quotes are added just where parsing would split or alter the item. Empty items between
    // others need none: "a", "", "b" becomes a,,b.
    const bool quote = std::any_of(s.begin(), s.end(), [&](char c) {
      return c == quoteChar_ || c == delimiter_ || (!strictDelimiter_ && IsBlankOrControl(c));
    });
    if (k) out += delimiter_;
    out += quote ? Quoted(s, quoteChar_) : s;
  }
  return out;
}

void TStringList::SetDelimitedText(std::string_view text) {
  Clear();
  size_t i = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    if (!strictDelimiter_)
      while (i < n && IsBlankOrControl(text[i])) ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string item;
    if (text[i] == quoteChar_) {
      item = ExtractQuoted(text, i, quoteChar_);
    } else {
      const size_t start = i;
      // Outside strict mode a blank also ends an item, so "a b,c" gives three items. In strict
      // mode just the delimiter does, and the blank stays in "a b".
      while (i < n && text[i] != delimiter_ &&
             (strictDelimiter_ || static_cast<unsigned char>(text[i]) > ' '))
        ++i;
      item = std::string(text.substr(start, i - start));
    }
    Add(std::move(item));
    skipBlanks();
    if (i < n && text[i] == delimiter_) {
      // A delimiter at the very end announces one more, empty item: "a," gives "a" and "". The
      // loop would stop before adding it.
      if (i + 1 == n) Add(std::string());
      ++i;
      skipBlanks();
    }
  }
}

std::string TStringList::CommaText() const {
  // A fresh list supplies the fixed comma format, whatever delimiter and quote this list uses. The
  // items are copied directly and keep their order.
  TStringList copy;
  copy.items_ = items_;
  return copy.DelimitedText();  // the defaults are ",", '"' and not strict
}

void TStringList::SetCommaText(std::string_view text) {
  // Parsed in a separate list with default settings, then added one by one, so this list's own
  // sorting and duplicates rules still apply.
  TStringList parsed;
  parsed.SetDelimitedText(text);
  Clear();
  for (auto& s : parsed.items_) Add(std::move(s));
}

void TStringList::SetCaseSensitive(bool on) {
  if (caseSensitive_ == on) return;
  caseSensitive_ = on;
  // The old order may be wrong under the new rule, and Find() would then miss items.
  if (sorted_) Sort();
}

void TStringList::SetSorted(bool on) {
  // Turning sorting off leaves the items in their present order. Turning it on doesn't remove
  // duplicates already in the list.
  if (on && !sorted_) Sort();
  sorted_ = on;
}

void TStringList::Sort() {
  // A stable sort keeps items that compare as equal, such as "a" and "A" when case is ignored, in
  // their former order.
  std::stable_sort(items_.begin(), items_.end(),
                   [&](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
}

bool TStringList::LoadFromFile(std::string_view fileName) {
  auto bytes = ReadFileBytes(fileName);
  // The list is left as it was when the file can't be read, because SetText() is what clears it.
  if (!bytes) return false;
  SetText(*bytes);
  return true;
}

bool TStringList::SaveToFile(std::string_view fileName) const {
  return WriteFileAtomic(fileName, Text(), false);
}

}  // namespace win
