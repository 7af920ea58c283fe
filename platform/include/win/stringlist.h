#pragma once
// A list of byte strings with Delphi's TStringList contract: name=value access, Text,
// DelimitedText/CommaText with Delphi's quoting, optional sorting. Comparisons ignore ASCII
// case unless CaseSensitive is set (other bytes, such as GBK or UTF-8, compare as they are).
// Indexes are ints from 0; an index out of range throws std::out_of_range (Delphi's
// EListError), and so do Put and Insert on a sorted list (std::logic_error).
#include <string>
#include <string_view>
#include <vector>

namespace win {

enum class TDuplicates { dupIgnore, dupAccept, dupError };  // for sorted lists, as Delphi

class TStringList {
 public:
  TStringList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }
  void Put(int index, std::string s);  // Strings[index] := s
  // Appends (a sorted list inserts in order; a duplicate there is ignored (the index of the
  // existing one is returned) or rejected with std::logic_error, as Duplicates says).
  int Add(std::string s);
  void Insert(int index, std::string s);
  void Delete(int index);
  void Clear() { items_.clear(); }
  int IndexOf(std::string_view s) const;  // -1 when absent
  // Binary search of a sorted list: true when found; index = its place or the insertion place.
  bool Find(std::string_view s, int& index) const;

  // name=value lines (the separator is NameValueSeparator(), "=" by default).
  int IndexOfName(std::string_view name) const;  // first line whose name matches; -1
  std::string Names(int index) const;            // "" for a line without the separator
  std::string ValueFromIndex(int index) const;   // after the first separator; "" without one
  std::string Values(std::string_view name) const;
  // Sets the first line of that name to name=value, appending one when there is none; an
  // empty value deletes the line (Delphi).
  void SetValues(std::string_view name, std::string_view value);
  char NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(char c) { nameValueSeparator_ = c; }

  // Every line followed by LineBreak() ("\r\n" by default, as on Windows).
  std::string Text() const;
  // Replaces the lines; lines end at CR LF, LF or a lone CR; a final line break does not
  // start another line.
  void SetText(std::string_view text);
  const std::string& LineBreak() const { return lineBreak_; }
  void SetLineBreak(std::string lb) { lineBreak_ = std::move(lb); }

  // Delphi's DelimitedText: items joined by Delimiter(); an item holding the quote
  // character, the delimiter or (unless StrictDelimiter) a character up to " " is put
  // between QuoteChar() with inner quotes doubled; a single empty item is written as "".
  // Reading: items end at the delimiter and (unless StrictDelimiter) at blanks and control
  // characters, which are skipped; a quoted item may hold anything, "" inside standing for
  // one quote; a delimiter at the very end adds an empty item.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char c) { delimiter_ = c; }
  char QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char c) { quoteChar_ = c; }
  bool StrictDelimiter() const { return strictDelimiter_; }
  void SetStrictDelimiter(bool on) { strictDelimiter_ = on; }
  // DelimitedText with "," and '"' and StrictDelimiter off, whatever the settings are.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool on);  // a sorted list is sorted again
  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);  // sorts the list when switched on
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  void Sort();  // stable; by the list's comparison

  // The file's bytes as they are, through SetText() / Text(). False when the file cannot be
  // read or written (SaveToFile replaces the file atomically; the folder must exist).
  bool LoadFromFile(std::string_view fileName);
  bool SaveToFile(std::string_view fileName) const;

  const std::vector<std::string>& Items() const { return items_; }
  std::vector<std::string>::const_iterator begin() const { return items_.begin(); }
  std::vector<std::string>::const_iterator end() const { return items_.end(); }

 private:
  int Compare(std::string_view a, std::string_view b) const;
  void Check(int index, bool allowEnd = false) const;

  std::vector<std::string> items_;
  char nameValueSeparator_ = '=';
  char delimiter_ = ',';
  char quoteChar_ = '"';
  bool strictDelimiter_ = false;
  bool caseSensitive_ = false;
  bool sorted_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
  std::string lineBreak_ = "\r\n";
};

}  // namespace win
