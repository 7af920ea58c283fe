/*
 * Copies query results into tables held in memory and turns the whole pack into JSON text and
 * back. On the way out, AppendTable takes the structure, AppendTableData the rows, and SaveToFile
 * has PackDatas write the text. On the way in, LoadFromFile hands the text to UnPackDatas, whose
 * parser events drive TPackReader; it collects one raw table at a time and checks it when its
 * object closes. Compression and encryption are separate steps on Buffer that saving and loading
 * do not run. Timings gather in LogText. Lookups by key need BuildIndex first, and again after the
 * rows change.
 */
#include "data/exportdbdata.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "brantle/dbconnection.h"
#include "brantle/keys.h"
#include "data/cloudlog.h"
#include "data/texthelpers.h"
#include "data/ziphelpers.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell::cloud {
namespace {

using Clock = std::chrono::steady_clock;

// Takes a steady clock's time point, so a change of the system time cannot distort a duration.
int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

[[noreturn]] void Raise(std::string text) { throw EDataPackError(std::move(text)); }

// A log line without its line break for the cloud log (which adds its own).
void LogLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  WriteCloudLog(line);
}

// ---- the JSON writer ----

const char kHex[] = "0123456789abcdef";

// Whether an ASCII byte is written as it stands in a JSON string.
constexpr bool Plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// The length of a well-formed UTF-8 sequence at s[i] and its code point; 0 when the
// bytes there are not one.
size_t Utf8Sequence(std::string_view s, size_t i, unsigned& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = b(i);
  size_t n;
  unsigned min;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads the n - 1 bytes after the first without checking the
  // end again.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The lower bound refuses overlong forms: E0 80 80 decodes to 0, below 0x800. The upper one
  // refuses F4 90 80 80, which gives 0x110000. Halves of a surrogate pair are not characters of
  // their own.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// A JSON string of plain ASCII: every other character as a \u escape (a pair of them
// past U+FFFF). A byte that is not part of well-formed UTF-8 is written as the character
// of the same number. Runs of plain characters are copied at once; escapes gather in a
// small buffer that is appended when full, so a run of Chinese text costs one append.
void AppendJsonString(std::string& out, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t size = s.size();
  char buf[768];
  size_t used = 0;
  const auto put = [&](unsigned unit) {
    char* q = buf + used;
    q[0] = '\\';
    q[1] = 'u';
    q[2] = kHex[(unit >> 12) & 0xF];
    q[3] = kHex[(unit >> 8) & 0xF];
    q[4] = kHex[(unit >> 4) & 0xF];
    q[5] = kHex[unit & 0xF];
    used += 6;
  };
  const auto put2 = [&](char a, char b) {
    buf[used] = a;
    buf[used + 1] = b;
    used += 2;
  };
  out += '"';
  for (size_t i = 0; i < size;) {
    size_t run = i;
    while (run < size && Plain(p[run])) ++run;
    if (run > i) {
      // The waiting escapes stand before this run in the text, so they must go out first.
      if (used) {
        out.append(buf, used);
        used = 0;
      }
      out.append(s.data() + i, run - i);
      i = run;
      if (i == size) break;
    }
    // One pass adds at most 12 bytes, a surrogate pair of two six-byte escapes. The put helpers do
    // not check for room, so a longer escape would need a larger margin here.
    if (used > sizeof buf - 12) {
      out.append(buf, used);
      used = 0;
    }
    const unsigned c = p[i];
    if (c < 0x80) {
      switch (c) {
        case '"': put2('\\', '"'); break;
        case '\\': put2('\\', '\\'); break;
        case '\b': put2('\\', 'b'); break;
        case '\f': put2('\\', 'f'); break;
        case '\n': put2('\\', 'n'); break;
        case '\r': put2('\\', 'r'); break;
        case '\t': put2('\\', 't'); break;
        default:
          if (c < 0x20) put(c);
          else buf[used++] = static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // The common three-byte sequence (Chinese text) is decoded in place.
    if (c >= 0xE0 && c <= 0xEF && i + 2 < size && (p[i + 1] & 0xC0) == 0x80 &&
        (p[i + 2] & 0xC0) == 0x80) {
      const unsigned cp = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      // An overlong form or a surrogate falls through to Utf8Sequence, which refuses it as well,
      // so its bytes are then written one by one.
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
        put(cp);
        i += 3;
        continue;
      }
    }
    unsigned cp = 0;
    const size_t n = Utf8Sequence(s, i, cp);
    if (n == 0) {
      put(c);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
    i += n;
  }
  if (used) out.append(buf, used);
  out += '"';
}

void AppendMember(std::string& out, std::string_view name) {
  AppendJsonString(out, name);
  out += ':';
}

// Names of the members the writer itself writes; pairs of these names (as the lists look
// them up) are not written a second time.
bool IsPackMemberName(std::string_view name) { return win::SameTextAscii(name, "PackVer") || name == "Tables"; }
// The reader keeps these three among the info pairs of a loaded table. Leaving them out here means
// a pack that is loaded and saved again carries one current value of each and no stale copy.
bool IsTableInfoMemberName(std::string_view name) {
  return win::SameTextAscii(name, "Rcnt") || win::SameTextAscii(name, "TName") || win::SameTextAscii(name, "FldCnt");
}

// The Base64 text of the bytes as a JSON string (its characters need no escape).
void AppendBase64String(std::string& out, std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t at = out.size();
  // Two quotes plus four characters for each group of three bytes begun: 4 bytes give 2 + 8 = 10.
  // The pointer below fills exactly this space without further checks, so the formula and the loop
  // must change together.
  out.resize(at + 2 + (bytes.size() + 2) / 3 * 4);
  char* p = out.data() + at;
  *p++ = '"';
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (unsigned{b[i]} << 16) | (unsigned{b[i + 1]} << 8) | b[i + 2];
    *p++ = kAlphabet[(v >> 18) & 63];
    *p++ = kAlphabet[(v >> 12) & 63];
    *p++ = kAlphabet[(v >> 6) & 63];
    *p++ = kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  // One byte left gives two characters and two pad signs, two bytes give three and one: the single
  // byte 4D becomes TQ==.
  if (rest) {
    const unsigned v = (unsigned{b[i]} << 16) | (rest == 2 ? unsigned{b[i + 1]} << 8 : 0u);
    *p++ = kAlphabet[(v >> 18) & 63];
    *p++ = kAlphabet[(v >> 12) & 63];
    *p++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *p++ = '=';
  }
  *p = '"';
}

// About the bytes WriteTable writes for the rows, so the stream grows once: texts at two
// bytes per byte (a Chinese character's three bytes become a six-byte escape), Base64 at
// four per three. Reserved pages the writer does not reach are never touched.
size_t EstimatedRowBytes(const TDBTable& t) {
  size_t total = 16;
  for (const TDataRows& row : t.Rows) {
    total += 3;
    for (size_t i = 0; i < row.Values.size(); ++i) {
      const size_t n = row.Values[i].size();
      const uint8_t type = i < t.Fields.Types.size() ? t.Fields.Types[i] : 0;
      // The 3 stands for two quotes and a comma. A text of two Chinese characters has 6 bytes and
      // counts 3 + 12 = 15, just what it takes. Control characters need more than this estimate,
      // and then the string simply grows again.
      total += 3 + (IsBinaryFieldType(type) ? (n + 2) / 3 * 4 : 2 * n);
    }
  }
  return total;
}

void WriteTable(std::string& out, const TDBTable& t) {
  out.reserve(out.size() + EstimatedRowBytes(t) + 4096);
  out += "{\"TableInfo\":{";
  for (int i = 0; i < t.Info.Count(); ++i) {
    const auto& [name, value] = t.Info.Item(i);
    if (IsTableInfoMemberName(name)) continue;
    AppendMember(out, name);
    AppendJsonString(out, value);
    // A trailing comma is right after each pair, because Rcnt, TName and FldCnt follow in any
    // case.
    out += ',';
  }
  out += "\"Rcnt\":" + std::to_string(t.Rows.size()) + ",\"TName\":";
  AppendJsonString(out, t.TName);
  out += ",\"FldCnt\":" + std::to_string(t.FldCnt) + "}";
  // FldCnt alone sets the width of every array below. Lists that are shorter are filled up with
  // empty texts or zeros and longer ones are cut, so the positions of names, types and cells
  // agree.
  const size_t n = static_cast<size_t>(t.FldCnt);
  auto codeAt = [](const std::vector<uint8_t>& codes, size_t i) { return i < codes.size() ? codes[i] : uint8_t{0}; };
  out += ",\"Flds\":[";
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    AppendJsonString(out, i < t.Fields.Names.size() ? std::string_view(t.Fields.Names[i]) : std::string_view());
  }
  out += "],\"FldType\":[";
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    out += std::to_string(codeAt(t.Fields.Types, i));
  }
  out += "],\"IptType\":[";
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    out += std::to_string(codeAt(t.Fields.IptTypes, i));
  }
  out += "],\"Datas\":[";
  std::vector<char> binary(n);
  // Binary cells must go through Base64: AppendJsonString would turn a byte that is not valid
  // UTF-8 into a character, and reading would not give the same byte back.
  for (size_t i = 0; i < n; ++i) binary[i] = IsBinaryFieldType(codeAt(t.Fields.Types, i));
  for (size_t r = 0; r < t.Rows.size(); ++r) {
    if (r) out += ',';
    out += '[';
    const std::vector<std::string>& values = t.Rows[r].Values;
    for (size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      const std::string_view cell = i < values.size() ? std::string_view(values[i]) : std::string_view();
      if (binary[i]) AppendBase64String(out, cell);
      else AppendJsonString(out, cell);
    }
    out += ']';
  }
  out += "]}";
}

// ---- the JSON reader ----

// A table as read, before it is checked and made a pack table.
struct TRawTable {
  // The has flags tell a member that is missing or of the wrong shape from an empty one: an empty
  // array for Flds sets hasFlds with no names, while an object or a scalar leaves it false.
  bool hasInfo = false;
  std::vector<std::pair<std::string, std::string>> info;
  bool fldCntValid = true;
  int64_t fldCnt = 0;
  std::string tname;
  bool hasFlds = false;
  std::vector<std::string> flds;
  bool hasTypes = false;
  std::vector<uint8_t> types;
  bool hasIpt = false;
  std::vector<uint8_t> ipt;
  bool hasDatas = false;
  // A row written as an array fills cells in order; one written as an object fills members, whose
  // names BuildTable takes as column positions.
  struct Row {
    bool isObject = false;
    std::vector<std::string> cells;
    std::vector<std::pair<std::string, std::string>> members;
  };
  std::vector<Row> rows;
};

enum class ValueKind { Null, Boolean, Integer, Float, String };

struct TScalar {
  ValueKind kind;
  std::string text;  // the value as text; a null is ""
  // True only for a JSON integer that fits int64_t. A number in quotes stays a String, and its
  // users parse it themselves.
  bool isInteger = false;
  int64_t integer = 0;
};

// Whether the text is a decimal integer; its value (clamped).
bool ParseInteger(const std::string& text, int64_t& value) {
  // Outer blanks are allowed. An empty text, a lone sign or something like 1.5 returns false and
  // leaves value as it was.
  const std::string t = win::Trim(text);
  if (t.empty()) return false;
  size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  if (i == t.size()) return false;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    const int digit = t[i] - '0';
    // The test comes before the multiplication, so nothing overflows, and once at the maximum the
    // value stays there through the remaining digits. The sign is applied last, so the lowest
    // result is -kMax.
    v = v > (kMax - digit) / 10 ? kMax : v * 10 + digit;  // clamped
  }
  value = t[0] == '-' ? -v : v;
  return true;
}

// Keeps the low byte: 257 becomes 1 and -1 becomes 255. A text such as "12" counts as 12; a null,
// a boolean, a fraction or an integer beyond int64_t gives 0.
uint8_t CodeOf(const TScalar& s) {
  int64_t v = 0;
  if (s.isInteger) v = s.integer;
  else if (s.kind == ValueKind::String && ParseInteger(s.text, v)) {
  } else return 0;
  return static_cast<uint8_t>(v & 0xFF);
}

// Receives the parser's events and keeps a stack with one frame per open container of interest.
// The frame on top decides what a value or a new container means: Open pushes, Deliver stores,
// Close pops. Handlers return true or throw, so the parser is stopped only by an exception.
class TPackReader {
 public:
  // Every field and cell of a table costs at least three bytes of a pack as this system
  // writes it; a text whose tables would hold far more (short rows, few names for many
  // fields) is refused before it is allocated.
  TPackReader(TDataPackJSON& pack, size_t textSize) : pack_(pack), budget_(textSize / 2 + 65536) {}

  // The sax interface.
  bool null() { return Scalar({ValueKind::Null, {}}); }
  bool boolean(bool v) { return Scalar({ValueKind::Boolean, v ? "true" : "false"}); }
  bool number_integer(int64_t v) { return Scalar({ValueKind::Integer, std::to_string(v), true, v}); }
  bool number_unsigned(uint64_t v) {
    // A larger number keeps its digits as text but no longer counts as an integer: as FldCnt it
    // makes the table invalid, as a type code it becomes 0.
    const bool fits = v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return Scalar({ValueKind::Integer, std::to_string(v), fits,
                   fits ? static_cast<int64_t>(v) : std::numeric_limits<int64_t>::max()});
  }
  // The raw text is kept instead of the double, so 1.10 stays 1.10 and long fractions lose no
  // digits.
  bool number_float(double, const std::string& raw) { return Scalar({ValueKind::Float, raw}); }
  bool string(std::string& v) { return Scalar({ValueKind::String, std::move(v)}); }
  // JSON text has no binary values; the parser's interface demands this member all the same.
  bool binary(std::vector<uint8_t>&) { return Scalar({ValueKind::String, {}}); }
  bool start_object(size_t) { return Open(true); }
  bool start_array(size_t) { return Open(false); }
  bool end_object() { return Close('}'); }
  bool end_array() { return Close(']'); }
  bool key(std::string& k) {
    Frame& f = frames_.back();
    if (f.kind == K::Skip) return true;
    if (f.kind == K::Capture) {
      CaptureComma(f);
      AppendJsonString(f.text, k);
      f.text += ':';
      f.afterKey = true;
      return true;
    }
    // Keys inside skipped or captured containers returned above, so key_ still names the member a
    // captured object belongs to when Deliver stores it.
    key_ = std::move(k);
    if (f.kind == K::Root) rootKey_ = key_;
    else if (f.kind == K::Table) tableKey_ = key_;
    return true;
  }
  template <class Exception>
  bool parse_error(size_t, const std::string&, const Exception& e) {
    // Throwing here carries the parser's message out to UnPackDatas, which logs it.
    Raise(e.what());
  }

  bool sawRoot() const { return sawRoot_; }

 private:
  // The kinds up to RowObject follow the layout WriteTable and PackDatas produce. Skip drops a
  // whole subtree, and Capture rebuilds one as JSON text so that it can be stored as a single
  // value.
  enum class K { Root, Tables, Table, TableInfo, Names, Codes, Datas, RowArray, RowObject, Skip, Capture };
  struct Frame {
    K kind = K::Skip;
    int depth = 0;                // Skip: nesting below this frame
    std::string text;             // Capture: the text so far
    std::vector<char> needComma;  // Capture: per open container
    bool afterKey = false;        // Capture
    // Points at a list inside table_. It stays valid while the frame lives, because table_ is
    // replaced only when a table starts or after it has closed.
    std::vector<uint8_t>* codes = nullptr;  // Codes
  };

  // Must run before each key and each value of a captured container. For {"a":1,"b":2} the key a
  // only marks the object as begun, the value 1 follows its key and gets no comma, and the key b
  // gets one.
  static void CaptureComma(Frame& f) {
    if (f.afterKey) {
      f.afterKey = false;
      return;
    }
    if (!f.needComma.empty()) {
      if (f.needComma.back()) f.text += ',';
      f.needComma.back() = 1;
    }
  }

  bool Scalar(TScalar s) {
    if (frames_.empty()) Raise("数据包不是一个JSON对象");
    Frame& f = frames_.back();
    switch (f.kind) {
      case K::Skip: break;
      case K::Capture:
        CaptureComma(f);
        if (s.kind == ValueKind::String) AppendJsonString(f.text, s.text);
        else if (s.kind == ValueKind::Null) f.text += "null";
        else f.text += s.text;
        break;
      default: Deliver(std::move(s)); break;
    }
    return true;
  }

  // A value (a scalar, or the text of a captured object) reaching the frame on top.
  void Deliver(TScalar s) {
    Frame& f = frames_.back();
    switch (f.kind) {
      // PackDatas escapes these values for XML and then for JSON. The parser has undone the second
      // step, so the first is undone here. Table info and cells have no XML step.
      case K::Root: pack_.PackInfo.Set(rootKey_, XmlUnescape(s.text)); break;
      case K::Tables: Raise("缺少TableInfo");
      case K::Table:  // a scalar where a member of the table is expected: as if it were missing
        // With a repeated name the last occurrence counts, so an array followed by a null of the
        // same name ends as missing. The name and code lists may stay filled, because BuildTable
        // goes by the flags.
        if (tableKey_ == "TableInfo") {
          table_.hasInfo = false;
          table_.info.clear();
        } else if (tableKey_ == "Flds") {
          table_.hasFlds = false;
        } else if (tableKey_ == "FldType") {
          table_.hasTypes = false;
        } else if (tableKey_ == "IptType") {
          table_.hasIpt = false;
        } else if (tableKey_ == "Datas") {
          table_.hasDatas = false;
          table_.rows.clear();
        }
        break;
      case K::TableInfo:
        if (key_ == "FldCnt") {
          int64_t v = 0;
          // Accepts 12 and "12"; a boolean, a null or a fraction makes the count invalid. The
          // error is raised only when BuildTable looks at it, since a later TableInfo may replace
          // this one.
          table_.fldCntValid = s.isInteger || (s.kind == ValueKind::String && ParseInteger(s.text, v));
          table_.fldCnt = s.isInteger ? s.integer : v;
        } else if (key_ == "TName") {
          table_.tname = s.text;
        }
        table_.info.emplace_back(key_, std::move(s.text));
        break;
      case K::Names: table_.flds.push_back(std::move(s.text)); break;
      case K::Codes: f.codes->push_back(CodeOf(s)); break;
      case K::Datas:
        // The number is zero-based: it counts the rows read before the bad one. The table name is
        // empty here if Datas stands before TableInfo.
        Raise(FormatCloudText("表%s的第%d行数据不是数组", {table_.tname, static_cast<int64_t>(table_.rows.size())}));
      case K::RowArray: table_.rows.back().cells.push_back(std::move(s.text)); break;
      case K::RowObject: table_.rows.back().members.emplace_back(key_, std::move(s.text)); break;
      default: break;
    }
  }

  void Push(K kind) {
    Frame f;
    f.kind = kind;
    frames_.push_back(std::move(f));
  }
  void PushCapture(bool object) {
    Frame f;
    f.kind = K::Capture;
    f.text = object ? "{" : "[";
    f.needComma.push_back(0);
    frames_.push_back(std::move(f));
  }

  bool Open(bool object) {
    if (frames_.empty()) {
      if (!object) Raise("数据包不是一个JSON对象");
      sawRoot_ = true;
      Push(K::Root);
      return true;
    }
    // Do not use f after Push or PushCapture: both may move the frames in memory.
    Frame& f = frames_.back();
    switch (f.kind) {
      case K::Skip: ++f.depth; return true;
      case K::Capture:
        CaptureComma(f);
        f.text += object ? '{' : '[';
        f.needComma.push_back(0);
        return true;
      case K::Root:
        // Any object at this level is kept as text in the pack info. Of the arrays only Tables,
        // spelled exactly so, is read.
        if (object) PushCapture(true);
        else Push(rootKey_ == "Tables" ? K::Tables : K::Skip);
        return true;
      case K::Tables:
        if (!object) Raise("缺少TableInfo");
        // A fresh start, so a member missing in this table cannot be taken over from the one
        // before.
        table_ = TRawTable{};
        tableStart_ = Clock::now();
        Push(K::Table);
        return true;
      case K::Table:
        if (tableKey_ == "TableInfo") {
          table_.hasInfo = object;
          table_.info.clear();
          table_.fldCnt = 0;
          table_.fldCntValid = true;
          table_.tname.clear();
          Push(object ? K::TableInfo : K::Skip);
        } else if (tableKey_ == "Flds") {
          table_.hasFlds = !object;
          table_.flds.clear();
          Push(object ? K::Skip : K::Names);
        } else if (tableKey_ == "FldType" || tableKey_ == "IptType") {
          const bool types = tableKey_ == "FldType";
          (types ? table_.hasTypes : table_.hasIpt) = !object;
          std::vector<uint8_t>& codes = types ? table_.types : table_.ipt;
          codes.clear();
          Push(object ? K::Skip : K::Codes);
          frames_.back().codes = &codes;
        } else if (tableKey_ == "Datas") {
          table_.hasDatas = !object;
          table_.rows.clear();
          Push(object ? K::Skip : K::Datas);
        } else {
          Push(K::Skip);
        }
        return true;
      case K::TableInfo:
        if (object) PushCapture(true);
        else Push(K::Skip);  // arrays are not table-info pairs
        return true;
      case K::Names:
      // A container in place of a cell is one value: [1,[2,3],4] gives the three cells 1, [2,3]
      // and 4. Skipping it would shift the later cells to the wrong columns.
      case K::RowArray: PushCapture(object); return true;
      case K::Codes:
        // The zero holds the place of the skipped container, so the codes after it keep their
        // field positions.
        f.codes->push_back(0);
        Push(K::Skip);
        return true;
      case K::Datas:
        // The row is added before its content arrives, because Deliver puts each cell into the
        // last row.
        table_.rows.emplace_back().isObject = object;
        Push(object ? K::RowObject : K::RowArray);
        return true;
      case K::RowObject:
        if (object) PushCapture(true);
        else Push(K::Skip);  // members whose value is an array are skipped
        return true;
    }
    return true;
  }

  bool Close(char closing) {
    Frame& f = frames_.back();
    // Nested containers inside a skipped one only change this count. For [[1],2] the inner array
    // raises it to 1 and its end lowers it to 0; the next end then removes the frame.
    if (f.kind == K::Skip && f.depth > 0) {
      --f.depth;
      return true;
    }
    if (f.kind == K::Capture) {
      f.text += closing;
      f.needComma.pop_back();
      if (!f.needComma.empty()) return true;
      // The text is moved out before the frame is removed, and the frame is removed before
      // Deliver, which must find the parent on top.
      std::string text = std::move(f.text);
      frames_.pop_back();
      Deliver({ValueKind::String, std::move(text)});
      return true;
    }
    const K kind = f.kind;
    frames_.pop_back();
    // Waiting for the end of the table's object lets its members come in any order.
    if (kind == K::Table) BuildTable();
    return true;
  }

  void BuildTable();

  TDataPackJSON& pack_;
  std::vector<Frame> frames_;
  std::string key_, rootKey_, tableKey_;
  TRawTable table_;
  Clock::time_point tableStart_;
  bool sawRoot_ = false;
  uint64_t budget_;
};

void TPackReader::BuildTable() {
  TRawTable raw = std::move(table_);
  table_ = TRawTable{};
  if (!raw.hasInfo) Raise("缺少TableInfo");
  TDBTable* t = nullptr;
  int index = 0;
  try {
    // Both cases end in the one message of the handler below. A TableInfo without FldCnt has the
    // count 0 and passes as a table without fields.
    if (!raw.fldCntValid) Raise("FldCnt");
    if (raw.fldCnt < 0 || raw.fldCnt > kMaxPackFields) Raise("FldCnt");
  } catch (const std::exception&) {
    WriteCloudLog("UnPackDatas NewTable异常");
    Raise("UnPackDatas NewTable添加表失败！");
  }
  // The extra row stands for the field names. A text of 1,000,000 bytes starts with 565,536 cells,
  // and a table of 100 fields and 1000 rows takes 100,100 of them; all tables draw on the same
  // budget. The range check above must come first, since a negative count would turn into a huge
  // one here.
  const uint64_t cells = static_cast<uint64_t>(raw.fldCnt) * (raw.rows.size() + 1);
  if (cells > budget_) Raise(FormatCloudText("数据包已损坏：表%s的单元格数与数据不符", {raw.tname}));
  budget_ -= cells;
  try {
    // The pack owns the table from here on, with its name, type and code lists already n entries
    // long; the loops below rely on that size.
    t = pack_.NewTable(static_cast<int>(raw.fldCnt), index);
  } catch (const std::exception&) {
    WriteCloudLog("UnPackDatas NewTable异常");
    Raise("UnPackDatas NewTable添加表失败！");
  }
  t->TName = raw.tname;
  for (auto& [name, value] : raw.info) t->Info.Set(name, value);
  const size_t n = static_cast<size_t>(t->FldCnt);
  if (!raw.hasFlds) Raise("当前不兼容老版数据格式！");
  if (raw.flds.size() != n)
    WriteCloudLog("Flds当前表%s字段数异常%d/%d", {t->TName, raw.flds.size(), t->FldCnt});
  // A wrong number of names is only logged: surplus ones are dropped and missing ones stay empty.
  for (size_t i = 0; i < n && i < raw.flds.size(); ++i) t->Fields.Names[i] = std::move(raw.flds[i]);
  // Applies the same tolerance to both code lists. A list that is absent is accepted without a log
  // line and leaves the zeros NewTable set.
  auto codes = [&](bool present, std::vector<uint8_t>& from, std::vector<uint8_t>& to, const char* log) {
    if (!present) return;
    if (from.size() != n) WriteCloudLog(log, {t->TName, from.size(), t->FldCnt});
    for (size_t i = 0; i < n && i < from.size(); ++i) to[i] = from[i];
  };
  codes(raw.hasTypes, raw.types, t->Fields.Types, "FldType当前表%s字段数异常%d/%d");
  codes(raw.hasIpt, raw.ipt, t->Fields.IptTypes, "IptType当前表%s字段数异常%d/%d");
  if (!raw.hasDatas) Raise("TableDatas要求是一个数组");
  t->Rows.reserve(raw.rows.size());
  for (TRawTable::Row& r : raw.rows) {
    TDataRows& row = t->Rows.emplace_back();
    if (!r.isObject) {
      if (r.cells.size() != n) WriteCloudLog("表%s字段数异常%d/%d", {t->TName, r.cells.size(), t->FldCnt});
      row.Values = std::move(r.cells);
      // Fills a short row with empty texts and cuts a long one, so that code indexing by field
      // stays in range.
      row.Values.resize(n);
    } else {
      // Member names are zero-based positions: with three fields, {"0":"a","2":"c"} gives a, an
      // empty text and c. Names that are no valid position are ignored, and a repeated one
      // overwrites.
      row.Values.resize(n);
      for (auto& [name, value] : r.members) {
        int64_t position = -1;
        if (!ParseInteger(name, position) || position < 0 || static_cast<uint64_t>(position) >= n) continue;
        row.Values[static_cast<size_t>(position)] = std::move(value);
      }
    }
    // Decoding waits until here because the types may stand after the rows in the text.
    for (size_t i = 0; i < n; ++i)
      if (IsBinaryFieldType(t->Fields.Types[i])) row.Values[i] = DecodeBase64Text(row.Values[i]);
  }
  pack_.LogText += FormatCloudText("解析数据耗时:%d\r\n", {MsSince(tableStart_)});
}

// ---- Blowfish through the crypto library's legacy provider ----

// The cipher, fetched once from a library context of its own that holds the legacy and
// default providers (the process's default context is left as it is); nullptr when the
// legacy provider is not installed.
const EVP_CIPHER* BlowfishEcb() {
  struct Holder {
    OSSL_LIB_CTX* context = nullptr;
    EVP_CIPHER* cipher = nullptr;
  };
  // The language runs this once even with several threads. A failure is remembered too, so later
  // calls get nullptr without another attempt. Nothing frees the context, since the cipher is used
  // until the process ends.
  static const Holder holder = [] {
    Holder h;
    h.context = OSSL_LIB_CTX_new();
    if (!h.context) return h;
    if (!OSSL_PROVIDER_load(h.context, "legacy") || !OSSL_PROVIDER_load(h.context, "default")) return h;
    h.cipher = EVP_CIPHER_fetch(h.context, "BF-ECB", nullptr);
    return h;
  }();
  return holder.cipher;
}

std::string Blowfish(const std::string& data, const std::string& key, bool encrypt) {
  const EVP_CIPHER* cipher = BlowfishEcb();
  if (!cipher) throw std::runtime_error("Blowfish is not available (the crypto library's legacy provider is missing)");
  if (key.empty() || key.size() > 56) throw std::runtime_error("the key must have 1 to 56 bytes");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // Set up in two steps because Blowfish takes keys of varying length: the cipher comes first
  // without a key, then the length, then the key itself. With the key in the first call, the
  // default length would apply.
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1 ||
      EVP_CipherInit_ex2(ctx.get(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                         encrypt ? 1 : 0, nullptr) != 1)
    throw std::runtime_error("the cipher cannot be set up");
  // The library takes lengths as int; the 16 leaves room for the padded result to be counted in
  // one as well.
  if (data.size() > static_cast<size_t>(std::numeric_limits<int>::max() - 16))
    throw std::runtime_error("the data is too large");
  // The library's default padding fills up to the next 8-byte block and adds a full block when the
  // data already ends on one: 13 bytes become 16, and 16 become 24.
  std::string out(data.size() + 16, '\0');
  int n = 0;
  int tail = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  // When deciphering, the final call checks the padding. It fails if the length is no multiple of
  // 8 or the last block does not end in valid padding, which is how a wrong key usually shows.
  if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<int>(data.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1)
    throw std::runtime_error(encrypt ? "the data cannot be enciphered" : "the data is not a cipher text of this key");
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

}  // namespace

// ---- TNameValueList ----

void TNameValueList::Set(std::string_view name, std::string_view value) {
  // Names match without regard to ASCII case, but the list keeps the first spelling and place:
  // setting Ver to 1 and then VER to 2 leaves the single pair Ver = 2.
  std::string key = win::AsciiUpper(name);
  if (auto it = index_.find(key); it != index_.end()) {
    items_[it->second].second = std::string(value);
    return;
  }
  // The position must be taken before the pair is appended, while the size still equals the index
  // of the new item.
  index_.emplace(std::move(key), items_.size());
  items_.emplace_back(std::string(name), std::string(value));
}

std::string TNameValueList::Get(std::string_view name) const {
  auto it = index_.find(win::AsciiUpper(name));
  return it == index_.end() ? std::string() : items_[it->second].second;
}

bool TNameValueList::Contains(std::string_view name) const { return index_.count(win::AsciiUpper(name)) > 0; }

void TNameValueList::Clear() {
  items_.clear();
  index_.clear();
}

// ---- TBaseDataOpt ----

void TBaseDataOpt::Encrypt() {
  const auto start = Clock::now();
  try {
    // The result replaces Buffer only on success; if the cipher throws, Buffer still holds the
    // plain data.
    Buffer = Blowfish(Buffer, brantle::PackCipherKey(), true);
  } catch (const std::exception& e) {
    Raise(std::string("加密异常！") + e.what());
  }
  LogText += FormatCloudText("加密耗时：%d\r\n", {MsSince(start)});
}

void TBaseDataOpt::Decrypt() {
  const auto start = Clock::now();
  try {
    // Works on the output of Encrypt with the same key. When data was both zipped and enciphered,
    // the steps must be undone in the opposite order.
    Buffer = Blowfish(Buffer, brantle::PackCipherKey(), false);
  } catch (const std::exception& e) {
    Raise(std::string("解密异常！") + e.what());
  }
  LogText += FormatCloudText("解密耗时：%d\r\n", {MsSince(start)});
}

void TBaseDataOpt::Zip() {
  const auto start = Clock::now();
  std::string msg;
  // The entry name must stay equal to the one Unzip asks for.
  if (!ZipStreamEntry(Buffer, "ZipFile.data", "", false, msg)) Raise("数据压缩异常：" + msg);
  LogText += FormatCloudText("数据压缩耗时：%d\r\n", {MsSince(start)});
}

void TBaseDataOpt::Unzip() {
  const auto start = Clock::now();
  std::string msg;
  if (!UnzipStreamEntry(Buffer, "ZipFile.data", msg)) Raise("数据解压异常：" + msg);
  LogText += FormatCloudText("数据解压耗时：%d\r\n", {MsSince(start)});
}

void TBaseDataOpt::Clear() {
  PackInfo.Clear();
  // Swapping with an empty string gives the memory back, which clear() need not do; a pack's text
  // can be large.
  std::string().swap(Buffer);
  LogText.clear();
  // The pack owns its tables, so pointers from NewTable or GetTableByName must not be used after
  // this.
  while (!Tables.empty()) {
    try {
      Tables.pop_back();
    } catch (const std::exception& e) {
      WriteCloudLog("FreeTable出错：%s", {e.what()});
    }
  }
}

// ---- TBaseDataPackInf ----

TDBTable* TBaseDataPackInf::NewTable(int n, int& tableIndex) {
  if (n < 0 || n > kMaxPackFields) Raise(FormatCloudText("字段数%d不合法", {n}));
  auto table = std::make_unique<TDBTable>();
  table->FldCnt = n;
  // The three lists always start with n entries. WriteTable tolerates shorter ones, but
  // AppendTableData and BuildTable index them directly.
  table->Fields.Names.resize(static_cast<size_t>(n));
  table->Fields.Types.assign(static_cast<size_t>(n), 0);
  table->Fields.IptTypes.assign(static_cast<size_t>(n), 0);
  Tables.push_back(std::move(table));
  tableIndex = TableCount() - 1;
  // The pointer stays good while further tables are added, because the list holds pointers and the
  // table itself does not move.
  return Tables.back().get();
}

int TBaseDataPackInf::AppendTable(std::string_view name, brantle::db::TDBQuery& query) {
  try {
    int index = 0;
    TDBTable* t = NewTable(query.FieldCount(), index);
    t->TName = std::string(name);
    for (int i = 0; i < t->FldCnt; ++i) {
      brantle::db::TDBField* field = query.Fields(i);
      // Field names are stored in lower case and without outer blanks. SetFieldIptType,
      // GetFieldIndexList and GetGroupFilter compare exactly, so they need names in this form.
      t->Fields.Names[static_cast<size_t>(i)] = win::AsciiLower(win::Trim(field->FieldName()));
      t->Fields.Types[static_cast<size_t>(i)] = static_cast<uint8_t>(field->DataType());
    }
    return index;
  } catch (const std::exception& e) {
    WriteCloudLog("AppendTable异常%s", {e.what()});
    Raise("AppendTable添加数据失败！");
  }
}

// Adds the query's rows after those already there and returns how many this call read. Field modes
// must be set between AppendTable and this call, since FIFixTime changes how cells are stored.
int TBaseDataPackInf::AppendTableData(int tableIndex, brantle::db::TDBQuery& query) {
  if (tableIndex < 0 || tableIndex >= TableCount())
    Raise("AppendTableData pTheTable未找到 tblIdx = " + std::to_string(tableIndex));
  TDBTable& t = *Tables[static_cast<size_t>(tableIndex)];
  const auto start = Clock::now();
  int read = 0;
  const size_t before = t.Rows.size();
  try {
    const size_t n = static_cast<size_t>(t.FldCnt);
    // Columns are matched by position, not by name. A narrower query leaves the remaining cells
    // empty, and the extra columns of a wider one are ignored.
    const size_t fields = std::min(n, static_cast<size_t>(std::max(0, query.FieldCount())));
    t.Rows.reserve(t.Rows.size() + static_cast<size_t>(std::max(0, query.RecordCount())));
    // The fields are looked up once for the whole walk.
    std::vector<brantle::db::TDBField*> columns(fields);
    for (size_t i = 0; i < fields; ++i) columns[i] = query.Fields(static_cast<int>(i));
    query.First();
    while (!query.Eof()) {
      TDataRows& row = t.Rows.emplace_back();
      row.Values.resize(n);
      for (size_t i = 0; i < fields; ++i) {
        brantle::db::TDBField& field = *columns[i];
        const uint8_t type = t.Fields.Types[i];
        std::string& cell = row.Values[i];
        // Texts move out of the query (each cell is read once); bytes are copied once.
        const brantle::db::Value& value = field.AsValue();
        const auto* text = std::get_if<std::string>(&value);
        // A null in a binary field stays an empty cell. A null marker would be encoded as Base64
        // and read back as real bytes.
        if (IsBinaryFieldType(type)) {
          if (const auto* b = std::get_if<brantle::db::Bytes>(&value)) {
            cell.assign(b->begin(), b->end());
          } else if (text) {
            cell = std::get<std::string>(field.TakeValue());
          } else if (!field.IsNull()) {
            const brantle::db::Bytes bytes = field.AsBytes();
            cell.assign(bytes.begin(), bytes.end());
          }
        } else if (field.IsNull()) {
          cell = kNullCell;
        } else if (type == brantle::db::ftBoolean) {
          cell = field.AsBoolean() ? "1" : "0";
        } else {
          if (text) {
            cell = std::get<std::string>(field.TakeValue());
          } else {
            cell = field.AsString();
          }
          // A date-time of a FIFixTime field is carried as its date; any other date, time or
          // date-time keeps its stored text, so a text of another form survives as well.
          if (type == brantle::db::ftDateTime && t.Fields.IptTypes[i] == FIFixTime) {
            win::TDateTime dt = 0;
            // The length is tested first, so the fixed positions exist. Formatting the parsed
            // value again must give the same text, which keeps out whatever the parser reads more
            // loosely. Thus 2024-05-06 07:08:09 becomes 2024-05-06.
            if (cell.size() == 19 && cell[4] == '-' && cell[7] == '-' && cell[10] == ' ' && cell[13] == ':' &&
                cell[16] == ':' && win::TryStrToDateTime(cell, dt) &&
                win::FormatDateTime("yyyy-mm-dd hh:nn:ss", dt) == cell)
              cell.resize(10);
          }
        }
      }
      ++read;
      query.Next();
    }
  } catch (const std::exception& e) {
    // The counter grows only after a row is complete. With 10 rows before the call and a failure
    // in the fourth new one, read is 3 and 13 rows remain.
    t.Rows.resize(before + static_cast<size_t>(read));  // not the row that failed half-way
    Raise("AppendTableData异常：表" + t.TName + "位置" + std::to_string(read) + "/" +
          std::to_string(query.RecordCount()) + " " + e.what());
  }
  // The record count in this line is that of the whole table, including rows from earlier calls,
  // unlike the return value.
  const std::string line = FormatCloudText("AppendTableData %s,字段数%d 记录数%d 耗时：%d\r\n",
                                           {t.TName, t.FldCnt, t.Rows.size(), MsSince(start)});
  LogLine(line);
  LogText += line;
  return read;
}

void TBaseDataPackInf::SetInfo(std::string_view name, std::string_view value) { PackInfo.Set(name, value); }

void TBaseDataPackInf::SetInfoInt(std::string_view name, int64_t value) { PackInfo.Set(name, std::to_string(value)); }

std::string TBaseDataPackInf::GetInfo(std::string_view name) const { return PackInfo.Get(name); }

void TBaseDataPackInf::SetTableInfo(int tableIndex, std::string_view name, std::string_view value) {
  Table(tableIndex).Info.Set(name, value);
}

void TBaseDataPackInf::SetTableInfoOf(TDBTable& table, std::string_view name, std::string_view value) {
  table.Info.Set(name, value);
}

std::string TBaseDataPackInf::GetTableInfo(const TDBTable& table, std::string_view name) {
  return table.Info.Get(name);
}

int64_t TBaseDataPackInf::GetTableInfoInt(const TDBTable& table, std::string_view name, int64_t defaultValue) {
  int64_t value = 0;
  // The default covers a missing name as well as a text that is no integer; a number too large is
  // clamped instead.
  return ParseInteger(table.Info.Get(name), value) ? value : defaultValue;
}

void TBaseDataPackInf::SetTableDesc(int tableIndex, std::string_view text) { Table(tableIndex).Desc = std::string(text); }

// Sets the first field of exactly this name. An unknown name is logged and reported by false, not
// raised, so callers must look at the result.
bool TBaseDataPackInf::SetFieldIptType(int tableIndex, std::string_view fieldName, TFieldIptType mode) {
  TDBTable& t = Table(tableIndex);
  for (size_t i = 0; i < t.Fields.Names.size(); ++i) {
    if (t.Fields.Names[i] == fieldName) {
      t.Fields.IptTypes[i] = mode;
      return true;
    }
  }
  WriteCloudLog("字段%s 在表%s中未找到", {fieldName, t.TName});
  return false;
}

bool TBaseDataPackInf::SaveToFile(const std::string& fileName) {
  // The lines of AppendTableData have been logged one by one already; clearing them keeps them out
  // of the summary logged at the end.
  LogText.clear();
  std::string().swap(Buffer);
  try {
    auto start = Clock::now();
    PackDatas(Buffer);
    LogText += FormatCloudText("PackDatas 耗时：%d 数据包字节：%d\r\n", {MsSince(start), Buffer.size()});
    start = Clock::now();
    if (!win::WriteWorkFile(fileName, Buffer, true)) Raise("数据包文件" + fileName + "保存失败！");
    LogText += FormatCloudText("保存文件耗时：%d\r\n", {MsSince(start)});
  } catch (...) {
    // The timings of the steps that did finish are logged before the error goes on. A failure thus
    // leaves as an exception and never as a false result.
    LogLine(LogText);
    throw;
  }
  LogLine(LogText);
  return true;
}

bool TBaseDataPackInf::LoadFromFile(const std::string& fileName) {
  // Needed because UnPackDatas only adds to the pack: tables and info of an earlier content would
  // otherwise stay beside the new ones.
  Clear();
  try {
    if (!win::FileExists(fileName)) Raise("TBaseDataPackInf 文件" + fileName + "不存在！");
    auto start = Clock::now();
    std::optional<std::string> bytes = win::ReadFileBytes(fileName);
    if (!bytes) Raise("TBaseDataPackInf 文件" + fileName + "读取失败！");
    Buffer = std::move(*bytes);
    LogText += FormatCloudText("读文件耗时：%d 数据包字节：%d\r\n", {MsSince(start), Buffer.size()});
    start = Clock::now();
    UnPackDatas(Buffer);
    LogText += FormatCloudText("解包耗时：%d\r\n", {MsSince(start)});
  } catch (...) {
    LogLine(LogText);
    throw;
  }
  LogLine(LogText);
  return true;
}

// Const for the pack, yet the table it returns can be changed, as constness does not reach through
// the owning pointer. Raises for a bad index, so the SetTable functions need no check of their
// own.
TDBTable& TBaseDataPackInf::Table(int tableIndex) const {
  if (tableIndex < 0 || tableIndex >= TableCount()) {
    const std::string text = FormatCloudText("传入的TblIdx=%d；不合法！", {tableIndex});
    WriteCloudLog(text);
    Raise(text);
  }
  return *Tables[static_cast<size_t>(tableIndex)];
}

// Compares the case exactly and returns the first match; nullptr means there is none.
TDBTable* TBaseDataPackInf::GetTableByName(std::string_view name) const {
  for (const auto& t : Tables)
    if (t->TName == name) return t.get();
  return nullptr;
}

int TBaseDataPackInf::GetRowCount(const TDBTable* table) {
  if (!table) Raise("GetRowCount pTheTable不能为Nil");
  return static_cast<int>(table->Rows.size());
}

TDataRows& TBaseDataPackInf::GetRow(TDBTable* table, int i) {
  if (!table) Raise("GetRow pTheTable不能为Nil");
  if (i < 0 || static_cast<size_t>(i) >= table->Rows.size()) Raise("GetRow越界，当前TB:" + table->TName);
  // The reference lasts only until rows are added or removed, which may move them.
  return table->Rows[static_cast<size_t>(i)];
}

std::vector<std::string>& TBaseDataPackInf::GetRowData(TDBTable* table, int i) {
  if (!table) Raise("GetRowData pTheTable不能为Nil");
  if (i < 0 || static_cast<size_t>(i) >= table->Rows.size()) Raise("GetRowData下标越界!" + std::to_string(i));
  return table->Rows[static_cast<size_t>(i)].Values;
}

bool TBaseDataPackInf::HasIptType(const TDBTable& table, TFieldIptType mode) {
  for (const uint8_t m : table.Fields.IptTypes)
    if (m == mode) return true;
  return false;
}

namespace {

// Finds or creates the index kept for one column. The position is part of the entry name because
// two fields may share a name: id=0 and id=3 are different indexes. A new one is empty until
// BuildIndex fills it. Callers must have checked the position.
TValueIndex& IndexOfPosition(TDBTable& table, int position) {
  const std::string entry = table.Fields.Names[static_cast<size_t>(position)] + "=" + std::to_string(position);
  for (auto& [name, index] : table.Indexes)
    if (name == entry) return *index;
  table.Indexes.emplace_back(entry, std::make_unique<TValueIndex>());
  return *table.Indexes.back().second;
}

// The index stores row numbers, not rows. The range test catches numbers past the end, but an
// index built before the rows were reordered would lead to a different row, so it has to be
// rebuilt.
TDataRows& RowOfKey(TDBTable& table, TValueIndex& index, std::string_view key) {
  TValueIndex::Node* node = nullptr;
  if (!index.Find(key, node) || node->Data < 0 || static_cast<size_t>(node->Data) >= table.Rows.size())
    Raise("表" + table.TName + "当前值" + std::string(key) + "在未找到!");
  return table.Rows[static_cast<size_t>(node->Data)];
}

}  // namespace

// Gives the index together with the field's position, which BuildIndex needs to fill it. The usual
// order is this call, BuildIndex, then reading or setting made values by key.
TValueIndex& TBaseDataPackInf::GetFieldIndexList(TDBTable& table, std::string_view fieldName, int& position) {
  for (size_t i = 0; i < table.Fields.Names.size(); ++i) {
    if (table.Fields.Names[i] == fieldName) {
      position = static_cast<int>(i);
      return IndexOfPosition(table, position);
    }
  }
  Raise("未找到字段" + std::string(fieldName));
}

bool TBaseDataPackInf::BuildIndex(TDBTable& table, int position) {
  try {
    if (position < 0 || position >= table.FldCnt)
      Raise(FormatCloudText("表%s的字段位置%d越界", {table.TName, position}));
    TValueIndex& index = IndexOfPosition(table, position);
    // The index may be in use from an earlier build; clearing it keeps old row numbers from being
    // taken for duplicates.
    index.Clear();
    const size_t p = static_cast<size_t>(position);
    for (size_t r = 0; r < table.Rows.size(); ++r) {
      if (!index.Add(table.Rows[r].Values[p], static_cast<int>(r)))
        Raise("表" + table.TName + "的字段" + table.Fields.Names[p] + "有数据重复！");
    }
    // False means the table has no rows, which is not an error; a repeated value is one, since a
    // key must lead to a single row.
    return index.Count() > 0;
  } catch (const std::exception& e) {
    Raise(std::string("BuildIndex异常：") + e.what());
  }
}

void TBaseDataPackInf::GetMakedValueByKey(TDBTable& table, TValueIndex& index, std::string& value,
                                          std::string_view key, int position) {
  const TDataRows& row = RowOfKey(table, index, key);
  if (position < 0 || position >= table.FldCnt)
    Raise(FormatCloudText("GetMakedValueByKey异常iFldIdx=%d/%d", {position, table.FldCnt}));
  const size_t p = static_cast<size_t>(position);
  // Made values lie beside the row's own cells and exist only after SetMakedValue has touched the
  // row. Until then the result is an empty text.
  value = p < row.MakedValues.size() ? row.MakedValues[p] : std::string();
}

void TBaseDataPackInf::SetMakedValue(TDBTable& table, TValueIndex& index, std::string_view value,
                                     std::string_view key, int position) {
  TDataRows& row = RowOfKey(table, index, key);
  if (position < 0 || position >= table.FldCnt)
    Raise(FormatCloudText("SetMakedValue异常iFldIdx=%d/%d", {position, table.FldCnt}));
  // The first value set widens the list to all fields, so the other columns read as empty texts.
  if (row.MakedValues.size() < static_cast<size_t>(table.FldCnt)) row.MakedValues.resize(static_cast<size_t>(table.FldCnt));
  row.MakedValues[static_cast<size_t>(position)] = std::string(value);
}

// Builds an SQL condition that picks the child rows belonging to the rows of a table; the two
// lists pair up by position. If the parent field id holds 1, 2 and 2 and its partner is pid, the
// clause is pid in ('1','2').
void TBaseDataPackInf::GetGroupFilter(std::string_view tableName, const std::vector<std::string>& parentFields,
                                      const std::vector<std::string>& childFields, std::string& clause) const {
  clause.clear();
  if (parentFields.size() != childFields.size()) Raise("传入的arrMainGroup与arrSubTBGroup个数必须相同！");
  TDBTable* t = GetTableByName(tableName);
  if (!t) Raise("传入的[" + std::string(tableName) + "]不存在！");
  // Conditions follow the order of the table's fields, not that of parentFields. A parent field
  // the table lacks is passed over.
  for (size_t f = 0; f < t->Fields.Names.size(); ++f) {
    size_t at = 0;
    while (at < parentFields.size() && parentFields[at] != t->Fields.Names[f]) ++at;
    if (at == parentFields.size()) continue;
    TStrOrderList<int> seen;
    std::string values;
    for (const TDataRows& row : t->Rows) {
      const std::string& cell = row.Values[f];
      if (cell.empty() || !seen.Add(cell, 0)) continue;
      if (!values.empty()) values += ',';
      values += '\'';
      for (const char c : cell) {
        // A quote inside a value is doubled, as SQL literals require: O'Neil becomes 'O''Neil'.
        if (c == '\'') values += '\'';
        values += c;
      }
      values += '\'';
    }
    // A column with only empty cells adds no condition. If this holds for all of them the clause
    // is empty, and the caller has to decide what that means.
    if (values.empty()) continue;
    if (!clause.empty()) clause += " and ";
    clause += childFields[at] + " in (" + values + ")";
  }
}

// ---- TDataPackJSON ----

void TDataPackJSON::PackDatas(std::string& stream) {
  const auto start = Clock::now();
  stream.clear();
  stream += '{';
  for (int i = 0; i < PackInfo.Count(); ++i) {
    const auto& [name, value] = PackInfo.Item(i);
    // The reader puts PackVer among the pack info, so a loaded pack would otherwise write it
    // twice.
    if (IsPackMemberName(name)) continue;
    AppendMember(stream, name);
    AppendJsonString(stream, XmlEscape(value));
    stream += ',';
  }
  // PackVer always follows the pairs, so each can end in a comma. A pack without info or tables
  // becomes {"PackVer":"1","Tables":[]}.
  stream += "\"PackVer\":\"1\",\"Tables\":[";
  for (size_t i = 0; i < Tables.size(); ++i) {
    if (i) stream += ',';
    try {
      WriteTable(stream, *Tables[i]);
    } catch (const std::exception& e) {
      WriteCloudLog("表%s 打包出错%s", {Tables[i]->TName, e.what()});
      Raise(e.what());
    }
  }
  stream += "]}";
  LogText += FormatCloudText("--PackDatas保存到流耗时：%d\r\n", {MsSince(start)});
}

void TDataPackJSON::UnPackDatas(const std::string& stream) {
  const auto start = Clock::now();
  try {
    LogText += FormatCloudText("内存：%d\r\n", {MsSince(start)});
    TPackReader reader(*this, stream.size());
    const auto parseStart = Clock::now();
    // Parses by events, without building a JSON tree, so only one raw table exists beside the
    // finished ones. The result is not looked at because the reader throws on a syntax error.
    nlohmann::json::sax_parse(stream, &reader);
    if (!reader.sawRoot()) Raise("数据包不是一个JSON对象");
    LogText += FormatCloudText("解析耗时：%d\r\n", {MsSince(parseStart)});
  } catch (const std::exception& e) {
    WriteCloudLog("解包出错%s", {e.what()});
    Raise(e.what());
  }
  LogText += FormatCloudText("JSON转内存数据：%d\r\n", {MsSince(start)});
}

std::unique_ptr<TBaseDataPackInf> NewDataPack() { return std::make_unique<TDataPackJSON>(); }

}  // namespace corvell::cloud
