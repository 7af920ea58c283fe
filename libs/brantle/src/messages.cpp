/*
 * Holds numbered message texts loaded from table files and turns a number plus joined fields into
 * finished text. Loading parses a file completely before the shared tables are touched, so a bad
 * file leaves the loaded ones as they were. Lookup walks the tables in load order and takes the
 * first hit, and with nothing loaded it first tries a default file in the application folder. One
 * mutex guards the tables and the memory of that attempt, while file parsing by InitMsgList and
 * text formatting run outside it.
 */
#include "brantle/messages.h"

#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "ascii.h"
#include "brantle/frame.h"
#include "win/paths.h"

namespace brantle {
namespace {

using Table = std::map<int, std::string>;

struct LoadedTable {
  std::string appCode;
  std::string file;
  bool implicit = false;  // loaded by GetMsg before any InitMsgList
  Table messages;
};

// Guards both variables below. It is not recursive, so code that already holds it must not call
// the public functions here.
std::mutex gMsgMutex;
std::vector<LoadedTable> gTables;  // in load order
std::string gImplicitTried;        // installation folder of the last implicit attempt

// Decodes each sequence into cp so that well-formed but forbidden encodings are refused as well.
// For example, E2 82 AC gives 0x2, then 0x82, then 0x20AC, and passes.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, since a sequence cut off at the end would
    // index past the view.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses values written with more bytes than they need, such as C0 80 for 0, as well as
    // surrogates and values above 0x10FFFF.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[i + 1];
      if (n == 'n' || n == 'r' || n == 't' || n == '\\') {
        out.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : '\\');
        ++i;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Parses a message table text; on failure returns nullopt and sets error.
std::optional<Table> ParseTable(std::string_view text, const std::string& file,
                                std::string& error) {
  // A leading byte order mark would hide the "[" of a section name on the first line, and that
  // section would go unnoticed.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Table table;
  bool inMessages = false, sawSection = false;
  size_t pos = 0;
  int lineNo = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    auto fail = [&](const std::string& why) {
      error = "提示信息文件[" + file + "]第" + std::to_string(lineNo) + "行" + why;
      return std::nullopt;
    };
    if (!ValidUtf8(raw)) return fail("不是有效的UTF-8文本！");
    std::string_view line = detail::TrimView(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') {
      if (end == text.size()) break;
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']') return fail("节名格式错误：" + std::string(line));
      std::string_view name = detail::TrimView(line.substr(1, line.size() - 2));
      // Sections with another name are skipped without checking their lines for "=" or a number,
      // though their bytes must still be valid UTF-8. The wanted section may occur more than once,
      // and its parts fill the same table.
      inMessages = detail::EqualsIgnoreCase(name, "Messages");
      if (inMessages) sawSection = true;
    } else if (inMessages) {
      size_t eq = line.find('=');
      if (eq == std::string_view::npos) return fail("缺少\"=\"：" + std::string(line));
      std::string_view key = detail::TrimView(line.substr(0, eq));
      int number = 0;
      auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), number);
      // from_chars stops at the first character that is no digit, so "12x" is caught by the end
      // pointer and an overflow by ec. It accepts a minus sign, hence the range check.
      if (key.empty() || ec != std::errc() || p != key.data() + key.size() || number < 0)
        return fail("提示信息编号无效：" + std::string(key));
      // Compares the parsed numbers, so "7" and "007" count as duplicates.
      if (table.count(number)) return fail("提示信息编号重复：" + std::string(key));
      // Trimming comes before unescaping, so a \n or \t written at the edge of a text survives.
      // The split is at the first "=", so "5=a=b" stores "a=b".
      table[number] = Unescape(detail::TrimView(line.substr(eq + 1)));
    }
    if (end == text.size()) break;
  }
  if (!sawSection) {
    error = "提示信息文件[" + file + "]中没有[Messages]节！";
    return std::nullopt;
  }
  return table;
}

std::optional<Table> LoadTable(std::string_view file, std::string& error) {
  std::string path = win::NativePath(file);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "提示信息文件[" + std::string(file) + "]不存在或无法读取！";
    return std::nullopt;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) {
    error = "提示信息文件[" + std::string(file) + "]读取失败！";
    return std::nullopt;
  }
  return ParseTable(buf.str(), std::string(file), error);
}

// Returns views into the argument, which must outlive them. An empty argument means no fields at
// all, while a separator at the end adds an empty last field.
std::vector<std::string_view> SplitFields(std::string_view fields) {
  std::vector<std::string_view> out;
  if (fields.empty()) return out;
  size_t pos = 0;
  for (;;) {
    size_t end = fields.find(kMsgFieldSeparator, pos);
    if (end == std::string_view::npos) {
      out.push_back(fields.substr(pos));
      return out;
    }
    out.push_back(fields.substr(pos, end - pos));
    pos = end + 1;
  }
}

// Caller holds gMsgMutex.
void LoadImplicitTableLocked() {
  if (!gTables.empty()) return;
  std::string dir = GetAppPath();
  // The folder is recorded before loading, so a failed attempt is not repeated on each lookup. A
  // changed folder or FreeMsgList allows a new one.
  if (gImplicitTried == dir) return;
  gImplicitTried = dir;
  std::string error;
  // The name is appended directly, so the folder has to end with a separator. A load error is
  // dropped here, and GetMsg then reports the number as undefined.
  std::string file = dir + "ErrorMsg.erm";
  if (auto t = LoadTable(file, error))
    gTables.push_back(LoadedTable{std::string(), file, true, std::move(*t)});
}

}  // namespace

bool InitMsgList(std::string_view appCode, std::string_view file, std::string& msg) {
  try {
    std::string error;
    auto table = LoadTable(file, error);
    if (!table) {
      msg = error;
      return false;
    }
    std::lock_guard<std::mutex> lock(gMsgMutex);
    // An explicit list replaces the implicitly loaded one, which would otherwise come first in the
    // search order and win for shared numbers.
    std::erase_if(gTables, [](const LoadedTable& t) { return t.implicit; });
    for (LoadedTable& t : gTables) {
      // Reloading for a known code replaces its table in place, so it keeps its rank in the search
      // order.
      if (t.appCode == appCode) {
        t.file = std::string(file);
        t.messages = std::move(*table);
        return true;
      }
    }
    gTables.push_back(LoadedTable{std::string(appCode), std::string(file), false, std::move(*table)});
    return true;
  } catch (const std::exception& e) {
    msg = "装载提示信息文件[" + std::string(file) + "]时出错：" + e.what();
    return false;
  }
}

void FreeMsgList() {
  std::lock_guard<std::mutex> lock(gMsgMutex);
  gTables.clear();
  // Forgetting the folder lets the next GetMsg try the default file again.
  gImplicitTried.clear();
}

std::string GetMsg(int number, std::string_view fields, int /*flag*/) {
  std::vector<std::string_view> parts = SplitFields(fields);
  std::string text;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(gMsgMutex);
    LoadImplicitTableLocked();
    for (const LoadedTable& t : gTables) {
      auto it = t.messages.find(number);
      if (it != t.messages.end()) {
        // The text is copied while the lock is held, because another thread may replace the table
        // as soon as it is released.
        text = it->second;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    std::string out = "未定义的提示信息[" + std::to_string(number) + "]";
    for (std::string_view p : parts) {
      out.push_back(' ');
      out.append(p);
    }
    return out;
  }
  std::string out;
  out.reserve(text.size() + fields.size());
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      // Fields are used from left to right, a "%s" without a field becomes nothing, and surplus
      // fields are ignored. Inserted text is not scanned again: "%s of %s" with the fields "%s"
      // and "9" gives "%s of 9".
      if (next < parts.size()) out.append(parts[next]);
      ++next;
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string JoinMsgFields(std::initializer_list<std::string_view> fields) {
  std::string out;
  bool first = true;
  for (std::string_view f : fields) {
    if (!first) out.push_back(kMsgFieldSeparator);
    out.append(f);
    first = false;
  }
  return out;
}

}  // namespace brantle
