// Function configuration loading and its ".pf" cache.
#include "hosting/funcconfig.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <exception>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "brantle/aes.h"
#include "brantle/keys.h"
#include "brantle/log.h"
#include "brantle/messages.h"
#include "brantle/xmldoc.h"
#include "hosting/appcontainer.h"
#include "startup/commonfuncs2.h"
#include "startup/fileutil.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

// A function-local static is built on the first call, so a reader can be installed at any point
// during start. While it is empty, ReadEncryptConfig falls back to LoadEncryptConfig.
TEncryptConfigReader& Reader() {
  static TEncryptConfigReader reader;
  return reader;
}

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool SameTextAscii(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

// Fills a record's texts through the field limits of the record.
void FillRecord(brantle::TFuncConfig& r, const std::function<std::string(const char*)>& text,
                const std::function<bool(const char*)>& flag, std::string_view appCode) {
  // XML elements and cached JSON objects both come through here under the same names, so a new
  // field also needs its key in ToJson and its setter in RegisterNode; otherwise it would be lost
  // on a cache hit or missing from the table.
  r.CODE = text("CODE");
  r.COMMENT = text("COMMENT");
  r.FUNC_NAME = text("FUNC_NAME");
  r.DISPLAY = text("DISPLAY");
  r.STYPE = Upper(text("STYPE"));
  r.ENABLE = flag("ENABLE");
  r.VISIBLE = flag("VISIBLE");
  r.HOTKEY = text("HOTKEY");
  r.SHORTCUT = text("SHORTCUT");
  r.ISFORM = flag("ISFORM");
  r.PTYPE = Upper(text("PTYPE"));
  r.OPENEDZONE = Upper(text("OPENEDZONE"));
  r.CLOSEDZONE = Upper(text("CLOSEDZONE"));
  r.MODULECODE = text("MODULECODE");
  // Taken from the caller: the APPCODE that ToJson writes is not read back.
  r.APPCODE = appCode;
  r.REPEATABLE = flag("REPEATABLE");
}

void RegisterNode(const brantle::TFuncConfig& r) {
  auto node = std::make_unique<brantle::TFuncNode>();
  node->SetFuncCode(r.CODE.str());
  node->SetCOMMENT(r.COMMENT.str());
  node->SetFUNCNAME(r.FUNC_NAME.str());
  node->SetDISPLAY(r.DISPLAY.str());
  node->SetSTYPE(r.STYPE.str());
  node->SetENABLE(r.ENABLE);
  node->SetVISIBLE(r.VISIBLE);
  node->SetHOTKEY(r.HOTKEY.str());
  node->SetSHORTCUT(r.SHORTCUT.str());
  node->SetISFORM(r.ISFORM);
  node->SetPTYPE(r.PTYPE.str());
  node->SetOPENEDZONE(r.OPENEDZONE);
  node->SetCLOSEDZONE(r.CLOSEDZONE);
  node->SetMODULECODE(r.MODULECODE.str());
  node->SetAPPCODE(r.APPCODE.str());
  node->SetREPEATABLE(r.REPEATABLE);
  // The table takes over the node, while the record stays with the caller for its list.
  brantle::FrameTables().gsAppFuncHash.Add(std::string(r.CODE), std::move(node));
}

nlohmann::json ToJson(const brantle::TFuncConfig& r) {
  return nlohmann::json{{"CODE", std::string(r.CODE)},
                        {"COMMENT", std::string(r.COMMENT)},
                        {"FUNC_NAME", std::string(r.FUNC_NAME)},
                        {"DISPLAY", std::string(r.DISPLAY)},
                        {"STYPE", std::string(r.STYPE)},
                        {"ENABLE", r.ENABLE},
                        {"VISIBLE", r.VISIBLE},
                        {"HOTKEY", std::string(r.HOTKEY)},
                        {"SHORTCUT", std::string(r.SHORTCUT)},
                        {"ISFORM", r.ISFORM},
                        {"PTYPE", std::string(r.PTYPE)},
                        {"OPENEDZONE", r.OPENEDZONE},
                        {"CLOSEDZONE", r.CLOSEDZONE},
                        {"MODULECODE", std::string(r.MODULECODE)},
                        {"APPCODE", std::string(r.APPCODE)},
                        {"REPEATABLE", r.REPEATABLE}};
}

std::string Reason(std::string_view msg, std::string_view what) {
  return std::string(msg) + "\r\n原因：" + std::string(what);
}

}  // namespace

void SetEncryptConfigReader(TEncryptConfigReader reader) { Reader() = std::move(reader); }

int ReadEncryptConfig(std::string_view file, std::string& text, std::string& msg, int* readerCode) {
  if (Reader()) return Reader()(file, text, msg, readerCode);
  return LoadEncryptConfig(file, text, msg, readerCode);
}

std::string GetFileMD5Text(std::string_view file) { return Upper(GetFileMD5(file)); }

std::string GetFileTimeText(std::string_view file) {
  struct stat st {};
  if (::stat(win::NativePath(file).c_str(), &st) != 0) return {};
  std::tm tm{};
  const std::time_t t = st.st_mtime;
  if (!::localtime_r(&t, &tm)) return {};
  char buf[32];
  // Zero padding gives 14 characters for a four-digit year, the width LoadFuncConfig expects at
  // offset 32. The text is local time, so a changed time zone also makes a cache outdated.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string GetFuncCacheFileName(std::string_view file) {
  std::string f(file);
  const auto sep = f.find_last_of("/\\");
  const auto dot = f.find_last_of('.');
  // A dot counts only behind the last separator: app/menu.xml becomes app/menu.pf, while
  // conf.d/menu keeps its directory name and becomes conf.d/menu.pf.
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) f.erase(dot);
  return f + ".pf";
}

std::string FuncCacheKey() { return brantle::GetKeySetting("FuncCacheKey", "quoradnVELK_3058"); }

bool LoadFuncConfig(std::string_view appCode, std::string_view file, std::string& msg, TFuncConfigList& list,
                    std::string_view subAppName, std::string_view configuredFile) {
  if (!win::FileExists(file)) {
    brantle::WriteDebugLog("待解密文件不存在，请检查。" + std::string(file));
    return false;
  }
  const std::string fingerprint = GetFileMD5Text(file);
  const std::string timeText = GetFileTimeText(file);
  const std::string cacheFile = GetFuncCacheFileName(file);
  if (win::FileExists(cacheFile)) {
    const std::string cache = LoadFileText(cacheFile);
    // A cache starts with 32 characters of MD5 and 14 of file time, so the body begins at 46. The
    // length test comes first because compare and substr throw when they start beyond the end. An
    // unreadable source gives empty texts, which match nothing.
    if (cache.size() >= 46 && SameTextAscii(cache.substr(0, 32), fingerprint) &&
        cache.compare(32, 14, timeText) == 0) {
      // A separate message, so a cache that fails is logged while msg stays free for the parse
      // that follows.
      std::string cacheMsg;
      if (LoadFuncConfigCache(appCode, cacheFile, cacheMsg, list, configuredFile, std::string_view(cache).substr(46)))
        return true;
      if (!cacheMsg.empty()) brantle::WriteLog(cacheMsg);
    }
  }
  // Checksum and time were taken before the source is read here. If it changes in between, the new
  // cache carries the old header, fails the test at the next start and is rebuilt.
  return ParseFuncConfigFile(appCode, file, fingerprint, timeText, configuredFile, msg, list, subAppName);
}

bool ReadEncipheredXmlConfig(const std::string& path, std::unique_ptr<pugi::xml_document>& doc,
                             pugi::xml_node& root, std::string& msg) {
  std::string text, reason;
  int readerCode = -1;
  if (ReadEncryptConfig(path, text, reason, &readerCode) != 1) {
    // The outputs are emptied for the second try, so its failure reports nothing left over from
    // the first.
    text.clear();
    reason.clear();
    readerCode = -1;
    if (ReadEncryptConfig(path, text, reason, &readerCode) != 1) {
      msg = brantle::GetMsg(101040, brantle::JoinMsgFields({"70017021", path, reason}));
      // Reader code 1 is recorded as kind 0, code 2 as -1 and everything else, including an
      // untouched -1, as 1.
      const int kind = readerCode == 1 ? 0 : (readerCode == 2 ? -1 : 1);
      GetAppContainer()->RecordDecryptFailure(kind, path, reason);
      brantle::WriteLog(msg);
      return false;
    }
  }
  try {
    // root points into doc, so the caller has to keep doc alive for as long as it uses the node.
    doc = brantle::LoadXmlDocumentFromXML(text);
    root = doc->document_element();
  } catch (const std::exception&) {
    // Text that does not parse ends in the same branch as a document without a root element.
    root = pugi::xml_node();
  }
  if (!root) {
    msg = brantle::GetMsg(101024, brantle::JoinMsgFields({"70017017", path}));
    brantle::WriteLog(msg);
    return false;
  }
  return true;
}

bool ParseFuncConfigFile(std::string_view appCode, std::string_view file, std::string_view fingerprint,
                         std::string_view timeText, std::string_view configuredFile, std::string& msg,
                         TFuncConfigList& list, std::string_view /*subAppName*/) {
  (void)configuredFile;
  const std::string fileName(file);
  try {
    std::unique_ptr<pugi::xml_document> doc;
    pugi::xml_node root;
    if (!ReadEncipheredXmlConfig(fileName, doc, root, msg)) return false;
    nlohmann::json json = nlohmann::json::array();
    std::set<std::string> codes;
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
      // Only direct children named exactly FUNCTION count; comments, text and other elements are
      // passed over.
      if (e.type() != pugi::node_element || std::string_view(e.name()) != "FUNCTION") continue;
      auto rec = std::make_unique<brantle::TFuncConfig>();
      FillRecord(
          *rec, [&](const char* n) { return ReadXmlChildText(e, n, ""); },
          [&](const char* n) { return ReadXmlChildBool(e, n, false); }, appCode);
      const std::string code(rec->CODE);
      // Codes are compared as the record's field holds them. For A, B, A the third element ends
      // the parse: A and B are already in the list and the table, and no cache is written.
      if (!codes.insert(code).second) {
        msg = brantle::GetMsg(101025, brantle::JoinMsgFields({"70017015", fileName, code}));
        brantle::WriteLog(msg);
        return false;
      }
      // rec is empty once it is moved into the list, so the JSON and the node are made from it
      // first.
      json.push_back(ToJson(*rec));
      RegisterNode(*rec);
      list.push_back(std::move(rec));
    }
    // The cache: a cache that cannot be written only costs the next start a parse.
    const std::string cacheFile = GetFuncCacheFileName(file);
    try {
      // The key and the last two arguments have to match the DecryptString call in
      // LoadFuncConfigCache.
      const std::string body = brantle::Aes::EncryptString(json.dump(), FuncCacheKey(), 1, 0);
      if (!SaveTextToFile(cacheFile, std::string(fingerprint) + std::string(timeText) + body))
        brantle::WriteLog("功能配置缓存文件写入失败：" + cacheFile);
    } catch (const std::exception& ce) {
      brantle::WriteLog(Reason("功能配置缓存文件写入失败：" + cacheFile, ce.what()));
    }
    return true;
  } catch (const std::exception& ex) {
    msg = brantle::GetMsg(101026, brantle::JoinMsgFields({"70017016", fileName}));
    brantle::WriteDebugLog(Reason(msg, ex.what()));
    return false;
  }
}

// body is the enciphered part after the header; cacheFile only serves the messages. LoadFuncConfig
// answers false by parsing the source, so a failure here is not final.
bool LoadFuncConfigCache(std::string_view appCode, std::string_view cacheFile, std::string& msg,
                         TFuncConfigList& list, std::string_view /*configuredFile*/, std::string_view body) {
  const std::string fileName(cacheFile);
  try {
    const std::string plain = brantle::Aes::DecryptString(body, FuncCacheKey(), 1, 0);
    const nlohmann::json json = nlohmann::json::parse(plain);
    // Valid JSON of another shape joins the failure path of the catch below.
    if (!json.is_array()) throw std::runtime_error("not a list");
    // Built aside first: a cache that fails leaves nothing behind for the parse that follows.
    TFuncConfigList recs;
    std::set<std::string> codes;
    for (const auto& o : json) {
      auto rec = std::make_unique<brantle::TFuncConfig>();
      FillRecord(
          *rec,
          [&](const char* n) {
            // A missing key or a value that is no text reads as empty instead of failing the
            // cache.
            auto it = o.find(n);
            return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
          },
          [&](const char* n) {
            auto it = o.find(n);
            if (it == o.end()) return false;
            if (it->is_boolean()) return it->get<bool>();
            // Besides real booleans, the text true is accepted in any letter case; other values
            // are false.
            return it->is_string() && SameTextAscii(it->get<std::string>(), "true");
          },
          appCode);
      if (!codes.insert(std::string(rec->CODE)).second) {
        msg = brantle::GetMsg(101025, brantle::JoinMsgFields({"70017015", fileName, std::string(rec->CODE)}));
        return false;
      }
      recs.push_back(std::move(rec));
    }
    // Reached only when the whole cache was good, so a duplicate or a broken body adds nothing to
    // list or table.
    for (auto& rec : recs) {
      RegisterNode(*rec);
      list.push_back(std::move(rec));
    }
    return true;
  } catch (const std::exception& ex) {
    msg = brantle::GetMsg(101026, brantle::JoinMsgFields({"70017016", fileName}));
    brantle::WriteDebugLog(Reason(msg, ex.what()));
    return false;
  }
}

}  // namespace corvell
