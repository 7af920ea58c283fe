/*
 * Reads the list of programs and libraries to run at start-up from XML and keeps track of which
 * ones have already run once. LoadFolder empties the list and fills it through LoadFile and
 * LoadText, which append; AddDefaultBackupEntry then supplies an entry the files may lack, so it
 * belongs after loading. Lookups go by index or by name, ignoring case. The run-once record is a
 * separate ini file in the same Startup folder.
 */
#include "startup/startupconfig.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

#include "win/files.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell {
namespace {

// Changes ASCII letters only, so the bytes of multi-byte characters are compared exactly and the
// locale has no influence.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Searching resumes after the inserted text, so a replacement is not replaced again. The searched
// text must not be empty, or it would match at every position.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

// The trimmed, decoded text of the entry's child element (empty when missing).
std::string ChildText(const pugi::xml_node& entry, const char* name) {
  return DecodeXmlEntities(win::Trim(entry.child(name).child_value()));
}

// An integer as the platform's conversion reads it; anything unreadable gives 0.
int ReadIntText(const std::string& text) {
  if (text.empty()) return 0;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i >= text.size()) return 0;
  long long v = 0;
  for (; i < text.size(); ++i) {
    // One foreign character spoils the whole number: "12a" gives 0, not 12.
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + (text[i] - '0');
    // Stops long digit strings before v can overflow, but lets 2147483648 pass because with a
    // minus sign it is the smallest valid int.
    if (v > 0x7FFFFFFFLL + 1) return 0;
  }
  v = negative ? -v : v;
  // Here 2147483648 without a minus sign is rejected, while -2147483648 is kept.
  if (v > 0x7FFFFFFFLL || v < -0x80000000LL) return 0;
  return static_cast<int>(v);
}

}  // namespace

// "&amp;" must come last. "&amp;lt;" then becomes the literal text "&lt;"; decoded first, it would
// go on to become "<".
std::string DecodeXmlEntities(std::string_view text) {
  std::string s(text);
  s = ReplaceAll(std::move(s), "&lt;", "<");
  s = ReplaceAll(std::move(s), "&gt;", ">");
  s = ReplaceAll(std::move(s), "&quot;", "\"");
  s = ReplaceAll(std::move(s), "&apos;", "'");
  return ReplaceAll(std::move(s), "&amp;", "&");
}

// Anything but the four known words, an empty text included, gives the default, so a missing
// element takes the value its caller chose.
bool ReadBoolText(std::string_view text, bool defaultValue) {
  const std::string t = win::Trim(text);
  if (EqualsIgnoreCase(t, "true") || t == "1") return true;
  if (EqualsIgnoreCase(t, "false") || t == "0") return false;
  return defaultValue;
}

bool IsExePath(std::string_view path) {
  return path.size() >= 4 && EqualsIgnoreCase(path.substr(path.size() - 4), ".exe");
}

// Inserted values are not searched again, so a value may contain the pattern. An empty pattern
// returns the text unchanged, since it would match everywhere without moving i forward.
std::string ReplaceIgnoreCase(std::string_view text, std::string_view pattern, std::string_view value) {
  if (pattern.empty()) return std::string(text);
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (i + pattern.size() <= text.size() && EqualsIgnoreCase(text.substr(i, pattern.size()), pattern)) {
      out += value;
      i += pattern.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Appends one entry for each child element of the root, whatever its tag name. It does not clear
// Entries, which lets two files add up to one list.
bool TStartupConfig::LoadText(std::string_view text, std::string_view path, std::string& message) {
  try {
    pugi::xml_document doc;
    // Entities are decoded by the reader's own rule ("&amp;" last), not by the parser.
    const unsigned options = pugi::parse_default & ~pugi::parse_escapes;
    const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), options);
    // A text without any element is let through here so that it gets the plainer format message
    // below instead of the parser's.
    if (!result && result.status != pugi::status_no_document_element) {
      message = "解析文件" + std::string(path) + "出错：" + result.description();
      return false;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root) {
      message = "配置文件格式不正确。";
      return false;
    }
    for (const pugi::xml_node& node : root.children()) {
      // Comments and loose text between the entries are nodes too and must not become empty
      // entries.
      if (node.type() != pugi::node_element) continue;
      TAppExtInfo e;
      e.Name = ChildText(node, "appname");
      e.EntryPath = ChildText(node, "entrypath");
      e.RunParams = ChildText(node, "runparams");
      // The three flags default to true when their element is missing or unreadable.
      e.AlwaysExc = ReadBoolText(ChildText(node, "alwaysexc"), true);
      e.WaitForSingle = ReadBoolText(ChildText(node, "waitforsingle"), true);
      e.IsExe = IsExePath(e.EntryPath);
      e.ExeRunOccasion = ReadIntText(ChildText(node, "exerunoccasion"));
      e.RunOnQelvar = ReadBoolText(ChildText(node, "runonqelvar"), true);
      e.FrameCode = ChildText(node, "framecode");
      Entries.push_back(std::move(e));
    }
    return true;
  } catch (const std::exception& ex) {
    message = "解析文件" + std::string(path) + "出错：" + ex.what();
    return false;
  }
}

bool TStartupConfig::LoadFile(const std::string& path, std::string& message) {
  if (!win::FileExists(path)) {
    message = "配置文件[" + path + "]不存在。";
    return false;
  }
  const std::optional<std::string> text = win::ReadFileBytes(path);
  if (!text) {
    message = "解析文件" + path + "出错：" + std::strerror(errno);
    return false;
  }
  return LoadText(*text, path, message);
}

// StartupConfig.xml is required, the common file optional; but once the common file exists,
// failing to read it fails the whole load, with the first file's entries still in the list. Its
// entries come second, so for a name in both files FindEntry returns the one from
// StartupConfig.xml.
bool TStartupConfig::LoadFolder(std::string_view folder, std::string& message) {
  Entries.clear();
  const std::string dir = win::NativePath(std::string(folder) + "Startup/");
  if (!LoadFile(dir + "StartupConfig.xml", message)) return false;
  const std::string common = win::NativePath(dir + "StartupConfig_Common.xml");
  if (win::FileExists(common)) return LoadFile(common, message);
  return true;
}

// An entry of this name from the files wins, even if its settings differ from those below.
void TStartupConfig::AddDefaultBackupEntry() {
  TAppExtInfo found;
  if (FindEntry("ZevoDBBackup", found)) return;
  TAppExtInfo e;
  e.Name = "ZevoDBBackup";
  e.EntryPath = "Fennick.exe";
  e.AlwaysExc = true;
  e.WaitForSingle = false;
  e.IsExe = true;
  e.ExeRunOccasion = 2;
  e.RunOnQelvar = false;
  Entries.push_back(std::move(e));
}

// On false the caller's entry is left untouched. With three entries the valid indexes are 0 to 2.
bool TStartupConfig::GetEntry(int index, TAppExtInfo& entry) const {
  if (index < 0 || index >= EntryCount()) return false;
  entry = Entries[static_cast<size_t>(index)];
  return true;
}

bool TStartupConfig::FindEntry(std::string_view name, TAppExtInfo& entry) const {
  for (const TAppExtInfo& e : Entries) {
    if (EqualsIgnoreCase(e.Name, name)) {
      entry = e;
      return true;
    }
  }
  return false;
}

std::string RunOnceRecordOf(std::string_view folder) {
  return win::NativePath(std::string(folder) + "Startup/appexc.ini");
}

// A missing record file, section or key reads as "0", so the entry counts as not yet run.
bool HasRunOnce(std::string_view folder, std::string_view name) {
  return win::Trim(win::GetPrivateProfileString(name, "excTag", "0", RunOnceRecordOf(folder))) == "1";
}

// The entry's name is the ini section. HasRunOnce looks only at excTag; excTime just notes when it
// was set.
void MarkRunOnce(std::string_view folder, std::string_view name) {
  const std::string record = RunOnceRecordOf(folder);
  win::WritePrivateProfileString(name, "excTag", "1", record);
  win::WritePrivateProfileString(name, "excTime", win::FormatDateTime("yyyy-mm-dd hh:nn:ss", win::Now()), record);
}

}  // namespace corvell
