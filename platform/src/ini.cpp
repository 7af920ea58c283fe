/*
 * Reads and edits INI files as lists of lines, leaving everything an edit does not touch byte for
 * byte as it was. Readers go from Load through FindSection and KeyOf to a value; writers pass an
 * edit to Modify, which loads, edits and saves under one mutex. Nothing is cached: TIniFile holds
 * just the file name, so each read parses the file again and sees changes made by other processes.
 * Names are compared trimmed and with SameTextAscii.
 */
#include "win/ini.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "win/files.h"
#include "win/text.h"

namespace win {
namespace {

// Not recursive, so an edit given to Modify must not call another writer. Readers go without it,
// since a save renames a complete file into place.
std::mutex g_writeMutex;  // one read-modify-write of an INI file at a time

struct Line {
  std::string text;  // without its line end
  std::string eol;   // "\r\n", "\n" or "" (last line without one)
};

// Serialize(Parse(bytes)) gives the same bytes back, mixed line ends and byte order mark included.
struct Doc {
  std::string bom;
  std::vector<Line> lines;
  std::string eol = "\r\n";  // line end for new lines
};

// "a=1\r\nb=2" becomes {"a=1", "\r\n"} and {"b=2", ""}. The first line end met becomes the one for
// new lines.
Doc Parse(std::string_view bytes) {
  Doc doc;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    doc.bom = bytes.substr(0, 3);
    bytes.remove_prefix(3);
  }
  bool eolSeen = false;
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    Line line;
    if (nl == std::string_view::npos) {
      line.text = bytes;
      bytes = {};
    } else {
      size_t end = (nl > 0 && bytes[nl - 1] == '\r') ? nl - 1 : nl;
      line.text = bytes.substr(0, end);
      line.eol = bytes.substr(end, nl + 1 - end);
      bytes.remove_prefix(nl + 1);
      if (!eolSeen) doc.eol = line.eol, eolSeen = true;
    }
    doc.lines.push_back(std::move(line));
  }
  return doc;
}

std::string Serialize(const Doc& doc) {
  std::string out = doc.bom;
  for (const Line& l : doc.lines) out += l.text + l.eol;
  return out;
}

// A file that cannot be read gives an empty Doc, so lookups in it find nothing.
Doc Load(std::string_view file) {
  auto bytes = ReadFileBytes(file);
  return bytes ? Parse(*bytes) : Doc{};
}

// The section name of a "[name]" line.
std::optional<std::string> SectionOf(const std::string& text) {
  std::string t = Trim(text);
  if (t.empty() || t[0] != '[') return std::nullopt;
  size_t close = t.rfind(']');
  // Without a closing bracket the name runs to the end of the line: "[Main" is read as "Main".
  if (close == std::string::npos || close == 0) close = t.size();
  return Trim(std::string_view(t).substr(1, close - 1));
}

struct KeyLine {
  std::string key, value;  // both trimmed; value raw (quotes kept)
};

// Splits at the first '=', so " a = b=c" gives key "a" and value "b=c". Lines without '=', with an
// empty key or starting with ';' are no key lines.
std::optional<KeyLine> KeyOf(const std::string& text) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) return std::nullopt;
  std::string key = Trim(std::string_view(text).substr(0, eq));
  if (key.empty() || key[0] == ';') return std::nullopt;
  return KeyLine{std::move(key), Trim(std::string_view(text).substr(eq + 1))};
}

// Takes off one matching pair only; the size check keeps a lone quote from counting as both ends.
std::string Unquote(std::string v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
    return v.substr(1, v.size() - 2);
  return v;
}

// [first, last) line indexes of the body of the first section named `section`;
// first == npos when there is none (then `last` is unused). header = the "[...]" line.
struct Range {
  size_t header = std::string::npos, first = std::string::npos, last = 0;
  bool found() const { return header != std::string::npos; }
};

// For "[A]", "x=1", "[B]" section A has header 0, first 1 and last 2. Any next header ends the
// body, even one with the same name. An empty body has first == last.
Range FindSection(const Doc& doc, std::string_view section, size_t from = 0) {
  Range r;
  for (size_t i = from; i < doc.lines.size(); ++i) {
    auto name = SectionOf(doc.lines[i].text);
    if (!name) continue;
    if (r.found()) {
      r.last = i;
      return r;
    }
    if (SameTextAscii(*name, section)) r.header = i, r.first = i + 1;
  }
  if (r.found()) r.last = doc.lines.size();
  return r;
}

// The first matching line of the first matching section wins; later sections of the same name are
// not searched. The value still has its quotes.
std::optional<std::string> Lookup(const Doc& doc, std::string_view section, std::string_view key) {
  Range r = FindSection(doc, section);
  if (!r.found()) return std::nullopt;
  for (size_t i = r.first; i < r.last; ++i)
    if (auto kl = KeyOf(doc.lines[i].text); kl && SameTextAscii(kl->key, key)) return kl->value;
  return std::nullopt;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Puts a new line at `index`, making sure the line before it has a line end.
void InsertLine(Doc& doc, size_t index, std::string text) {
  // Otherwise adding "c=3" after a last line "b=2" without a line end would give "b=2c=3".
  if (index > 0 && doc.lines[index - 1].eol.empty()) doc.lines[index - 1].eol = doc.eol;
  doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(index), Line{std::move(text), doc.eol});
}

// Applies `edit` to the parsed file and writes it back when edit reports a change.
template <typename Edit>
bool Modify(std::string_view file, Edit edit) {
  // Held from load to save; two threads that loaded the same state would otherwise overwrite each
  // other's change.
  std::lock_guard lock(g_writeMutex);
  Doc doc = Load(file);
  // No change counts as success and leaves the file unwritten.
  if (!edit(doc)) return true;
  return WriteFileAtomic(file, Serialize(doc));
}

bool SetValue(std::string_view file, std::string_view sectionIn, std::string_view keyIn,
              std::optional<std::string_view> value) {
  // SectionOf and KeyOf return trimmed names, so untrimmed ones would never match. A line break is
  // refused because the rest would be parsed as further lines.
  const std::string section = Trim(sectionIn), key = Trim(keyIn);
  if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
      (value && HasLineBreak(*value)))
    return false;
  return Modify(file, [&](Doc& doc) {
    Range r = FindSection(doc, section);
    if (!value) {  // delete every line of the key in that section
      if (!r.found()) return false;
      bool changed = false;
      // Runs backwards so that an erase does not shift the lines still to be visited.
      for (size_t i = r.last; i-- > r.first;) {
        if (auto kl = KeyOf(doc.lines[i].text); kl && SameTextAscii(kl->key, key)) {
          doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(i));
          changed = true;
        }
      }
      return changed;
    }
    if (!r.found()) {
      InsertLine(doc, doc.lines.size(), "[" + section + "]");
      InsertLine(doc, doc.lines.size(), key + "=" + std::string(*value));
      return true;
    }
    // New keys go before the blank lines that separate sections: with "[A]", "x=1", "", "[B]"
    // after ends at 1 and the key is inserted at index 2. In an empty section it stays at the
    // header.
    size_t after = r.header;  // last non-blank line of the section
    for (size_t i = r.first; i < r.last; ++i) {
      if (auto kl = KeyOf(doc.lines[i].text); kl && SameTextAscii(kl->key, key)) {
        // Keeps the file's spelling of the key. Only the first of several equal keys is changed,
        // the one Lookup reads.
        std::string text = kl->key + "=" + std::string(*value);
        if (doc.lines[i].text == text) return false;
        doc.lines[i].text = std::move(text);
        return true;
      }
      if (!Trim(doc.lines[i].text).empty()) after = i;
    }
    InsertLine(doc, after + 1, key + "=" + std::string(*value));
    return true;
  });
}

// Accepts an optional sign, then decimal digits or hex after "$" or "0x": "-$10" gives -16. out is
// left alone on failure.
bool ParseInt64(const std::string& s, int64_t& out) {
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  int base = 10;
  if (s.compare(i, 1, "$") == 0) base = 16, i += 1;
  else if (s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0) base = 16, i += 2;
  if (i >= s.size()) return false;
  std::string digits = s.substr(i);
  // strtoull takes a sign of its own, so "--5" would get through without this.
  if (digits[0] == '+' || digits[0] == '-' || digits[0] == ' ') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(digits.c_str(), &end, base);
  // Refuses overflow, and text after the digits such as "12abc".
  if (errno || *end) return false;
  if (neg) {
    // The negative side reaches one further than the positive; subtracting in unsigned arithmetic
    // yields the lowest int64_t without signed overflow.
    if (v > 9223372036854775808ull) return false;
    out = static_cast<int64_t>(0 - v);
  } else {
    if (v > 9223372036854775807ull) return false;
    out = static_cast<int64_t>(v);
  }
  return true;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view file) {
  // The default stands in for a missing key only; "key=" gives an empty string.
  auto v = Lookup(Load(file), Trim(section), Trim(key));
  return v ? Unquote(*v) : std::string(defaultValue);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         std::string_view file) {
  auto v = Lookup(Load(file), Trim(section), Trim(key));
  if (!v) return defaultValue;
  // As Windows: the leading decimal digits (with a sign) of the value; 0 when there are none.
  std::string s = Unquote(*v);
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  // Digits stop counting once n reaches 10^10, so it cannot overflow. The cast then keeps the low
  // 32 bits: 4294967295 becomes -1.
  long long n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    if (n < 10000000000LL) n = n * 10 + (s[i] - '0');
  return static_cast<int>(static_cast<unsigned int>(neg ? -n : n));
}

// nullopt deletes the key, while an empty string writes "key=".
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::optional<std::string_view> value, std::string_view file) {
  return SetValue(file, section, key, value);
}

bool DeletePrivateProfileSection(std::string_view sectionIn, std::string_view file) {
  const std::string section = Trim(sectionIn);
  if (section.empty()) return false;
  return Modify(file, [&](Doc& doc) {
    bool changed = false;
    // Removes every section of that name. After the erase the following header sits at r.header,
    // so the search goes on from there.
    for (Range r = FindSection(doc, section); r.found(); r = FindSection(doc, section, r.header)) {
      doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(r.header),
                      doc.lines.begin() + static_cast<std::ptrdiff_t>(r.last));
      changed = true;
    }
    return changed;
  });
}

// Names come in file order, each once, in the spelling met first.
std::vector<std::string> GetPrivateProfileSectionNames(std::string_view file) {
  std::vector<std::string> names;
  for (const Line& l : Load(file).lines) {
    auto name = SectionOf(l.text);
    if (!name) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || SameTextAscii(n, *name);
    if (!seen) names.push_back(std::move(*name));
  }
  return names;
}

// Returns key lines only, as "key=value" with the spaces around both trimmed and quotes kept.
// Repeated keys stay repeated.
std::vector<std::string> GetPrivateProfileSection(std::string_view section, std::string_view file) {
  std::vector<std::string> out;
  Doc doc = Load(file);
  Range r = FindSection(doc, Trim(section));
  if (!r.found()) return out;
  for (size_t i = r.first; i < r.last; ++i)
    if (auto kl = KeyOf(doc.lines[i].text)) out.push_back(kl->key + "=" + kl->value);
  return out;
}

// ---- TIniFile ----

TIniFile::TIniFile(std::string_view fileName) : fileName_(fileName) {}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  return GetPrivateProfileString(section, key, defaultValue, fileName_);
}

// The whole value must be a number: "12abc" gives the default here but 12 from
// GetPrivateProfileInt. A missing or empty value fails to parse and gives the default too.
int64_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int64_t defaultValue) const {
  int64_t v;
  return ParseInt64(ReadString(section, key, ""), v) ? v : defaultValue;
}

// Any nonzero number is true; a word such as "yes" is no number and gives the default.
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  return SetValue(fileName_, section, key, value);
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

// A section with a header but no key lines counts as not existing.
bool TIniFile::SectionExists(std::string_view section) const {
  return !ReadSection(section).empty();
}

// A key with an empty value exists, which ReadString with an empty default could not tell.
bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return Lookup(Load(fileName_), Trim(section), Trim(key)).has_value();
}

std::vector<std::string> TIniFile::ReadSections() const {
  return GetPrivateProfileSectionNames(fileName_);
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  // KeyOf splits at the first '=', so a key holds none and this cut is exact.
  for (const auto& line : GetPrivateProfileSection(section, fileName_))
    keys.push_back(line.substr(0, line.find('=')));
  return keys;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> out;
  for (const auto& line : GetPrivateProfileSection(section, fileName_)) {
    size_t eq = line.find('=');
    out.push_back(line.substr(0, eq + 1) + Unquote(line.substr(eq + 1)));
  }
  return out;
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  return SetValue(fileName_, section, key, std::nullopt);
}

// True also when there was no such section; false for a blank name or a failed save.
bool TIniFile::EraseSection(std::string_view section) {
  return DeletePrivateProfileSection(section, fileName_);
}

}  // namespace win
