/*
 * Brings a database up to date from an encrypted XML list of SQL statements grouped by version.
 * RunDBUpgrade decrypts the list into a temporary file; TDBUpgrade reads the stored version when
 * constructed, and Execute picks the newer versions, oldest first, and runs their statements. The
 * statements and the new version number share one transaction, so they are committed or rolled
 * back together. Failures reach the caller as a message, with details in the debug log.
 */
#include "bridge/dbupgrade.h"

#include <pugixml.hpp>

#include <cmath>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "baseservice/commonutils.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "brantle/keys.h"
#include "brantle/versioncmp.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace bridge {
namespace {

using baseservice::DebugError;
using baseservice::DebugLog;

// A DOM-like text of a node: every character-data descendant in document order.
void AppendText(const pugi::xml_node& node, std::string& text) {
  // Recursion keeps split text together: <sql>a<b>c</b>d</sql> gives "acd".
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    } else if (child.type() == pugi::node_element) {
      AppendText(child, text);
    }
  }
}

// An empty string counts as blank too, because find_first_not_of then finds nothing.
bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The statements of a version element: its non-empty children that are not comments
// (elements, and character data standing directly in it), in document order.
std::vector<std::string> StatementsOf(const pugi::xml_node& version) {
  std::vector<std::string> statements;
  for (const pugi::xml_node& child : version.children()) {
    std::string text;
    if (child.type() == pugi::node_element) {
      AppendText(child, text);
    } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text = child.value();
    } else {
      continue;  // comments, processing instructions
    }
    // Drops empty elements and the whitespace between elements, which would otherwise be sent to
    // the database as statements and counted in the progress.
    if (!IsBlank(text)) statements.push_back(std::move(text));
  }
  return statements;
}

// Moves the bar relative to its present position, so a caller can give the upgrade just a share of
// a longer run. Messages are processed afterwards to let the window repaint during the work.
void Advance(sorrel::ICustomProgress* progress, int32_t by) {
  if (!progress || by == 0) return;
  progress->SetPosition(progress->GetPosition() + by);
  baseservice::TCommonUtils::ProcessMessages();
}

// Removes the file when it goes out of scope.
struct TTempFile {
  std::string name;
  ~TTempFile() {
    if (name.empty()) return;
    std::error_code ec;
    std::filesystem::remove(win::NativePath(name), ec);
  }
};

}  // namespace

// An empty version is never newer, so elements without a version attribute are skipped. An empty
// current version makes any named version newer, which is the case when no version is stored.
bool IsNewerVersion(std::string_view version, std::string_view current) {
  if (version.empty()) return false;
  if (current.empty()) return true;
  return brantle::CompareVersions(version, current) > 0;
}

// Fills the list in ascending version order and returns the total number of statements, not of
// versions. Throws on unreadable XML; ParseConfigFile turns that into a false result.
int32_t ParseUpgradeDocument(std::string_view xml, std::string_view current, TUpgrdeInfoList& list) {
  list.clear();
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) throw std::runtime_error(std::string("XML: ") + parsed.description());
  const pugi::xml_node root = doc.document_element();
  if (!root) throw std::runtime_error("XML: no document element");
  int32_t count = 0;
  for (pugi::xml_node node = root.last_child(); node; node = node.previous_sibling()) {
    if (node.type() != pugi::node_element) continue;
    const std::string version = node.attribute("version").value();
    if (!IsNewerVersion(version, current)) continue;
    TUpgrdeInfo info{version, StatementsOf(node)};
    // A version without statements is left out altogether, so it cannot become the stored version
    // by being last in the list.
    if (info.statements.empty()) continue;
    // Finds the first entry newer than this one and inserts before it: with 1 and 3 listed, 2
    // stops at 3. Equal versions are passed over, so a new one lands after them.
    auto at = list.begin();
    while (at != list.end() && !IsNewerVersion(at->version, version)) ++at;
    count += static_cast<int32_t>(info.statements.size());
    list.insert(at, std::move(info));
  }
  return count;
}

std::string TDBUpgrade::ConnectionNameOf(std::string_view subAppCode) {
  return win::SameTextAscii(subAppCode, "M7") ? "DunlinMainCon" : "CalderMainCon";
}

// The order matters: the connection is found by the name set in the initialiser, and GetDBVersion
// reads through that connection. Construction does not fail without one; the version then stays
// empty and Execute reports the problem once there are statements to run.
TDBUpgrade::TDBUpgrade(sorrel::IPlatformManager& platform, std::string_view subAppCode)
    : connectionName_(ConnectionNameOf(subAppCode)) {
  if (!platform.GetConnection(connectionName_, connection_)) connection_ = {};
  currentVersion_ = GetDBVersion();
}

// Gives an empty string when there is no connection, the query fails, or the row or field is
// missing. IsNewerVersion then lets all named versions through.
std::string TDBUpgrade::GetDBVersion() {
  if (!connection_) return {};
  sorrel::Ref<sorrel::IDBRecordSet> set;
  if (!connection_->OpenQuery("select value from sb_xtcsb where djxh = ? AND key = ?",
                              {std::string(kVersionParamOwner), std::string(kVersionParamKey)}, set) ||
      !set || !set->HasRecord())
    return {};
  sorrel::Ref<sorrel::IDBFields> fields;
  set->Fields(fields);
  sorrel::Ref<sorrel::IDBField> field;
  fields->FieldByName("value", field);
  return field ? field->AsString() : std::string();
}

// Inserts or updates the version row. Execute calls it inside its open transaction, so the change
// lasts only if the commit succeeds.
bool TDBUpgrade::SetDBVersion(std::string_view version) {
  try {
    if (!connection_) throw std::runtime_error("no connection " + connectionName_);
    sorrel::Ref<sorrel::IDBRecordSet> set;
    if (!connection_->OpenQuery("select * from sb_xtcsb where djxh = ? and key = ?",
                                {std::string(kVersionParamOwner), std::string(kVersionParamKey)}, set) ||
        !set)
      throw std::runtime_error(connection_->LastError());
    // All three fields are written below in either case, because an appended row has no owner or
    // key yet.
    if (set->HasRecord()) set->Edit();
    else set->Append();
    sorrel::Ref<sorrel::IDBFields> fields;
    set->Fields(fields);
    const auto put = [&](std::string_view name, std::string_view value) {
      sorrel::Ref<sorrel::IDBField> field;
      fields->FieldByName(name, field);
      // Throwing here leaves before Post, so a row with a missing field is not posted.
      if (!field) throw std::runtime_error("no field " + std::string(name));
      field->SetAsString(value);
    };
    put("djxh", kVersionParamOwner);
    put("key", kVersionParamKey);
    put("value", version);
    if (!set->Post()) throw std::runtime_error(connection_->LastError());
    return true;
  } catch (const std::exception& e) {
    // The caller gets this general text; the precise reason goes to the debug log only.
    lastError_ = "设置数据库版本号失败";
    DebugError(std::string("pTDBUpgrade.SetDBVersion]异常：") + e.what());
    return false;
  }
}

bool TDBUpgrade::ParseConfigFile(std::string_view file, int32_t& count) {
  count = 0;
  try {
    const std::optional<std::string> text = win::ReadFileBytes(file);
    if (!text) throw std::runtime_error("cannot read " + std::string(file));
    count = ParseUpgradeDocument(*text, currentVersion_, infos_);
    return true;
  } catch (const std::exception& e) {
    // Execute must not find entries from an earlier or half-finished parse, so the list and the
    // count are reset together.
    infos_.clear();
    count = 0;
    lastError_ = e.what();
    DebugError("[TDBUpgrade.ParseConfigFile]异常：" + lastError_);
    return false;
  }
}

bool TDBUpgrade::Execute(std::string_view file, sorrel::ICustomProgress* progress, int32_t total) {
  // The first fifth of the progress share covers reading the file; the statements split the
  // remaining 0.8. With total 100 and 4 statements that is 20, then 20 for each statement.
  if (progress) Advance(progress, static_cast<int32_t>(std::lround(total * 0.2)));
  int32_t count = 0;
  if (!ParseConfigFile(file, count)) return false;
  // Nothing to do is a success, even without a connection. Returning here also protects the
  // division by count and the call to infos_.back() below.
  if (count == 0) {
    DebugLog("数据库已是最新版本，不用升级");
    return true;
  }
  bool begun = false;
  try {
    if (!connection_) throw std::runtime_error("no connection " + connectionName_);
    if (!connection_->BeginTrans()) throw std::runtime_error(connection_->LastError());
    // Set only after BeginTrans succeeds, so the handler below does not roll back a transaction
    // that never started.
    begun = true;
    const double step = total * 0.8 / count;
    double accumulated = 0;
    for (const TUpgrdeInfo& info : infos_) {
      for (const std::string& statement : info.statements) {
        accumulated += step;
        // The bar moves in whole units, so small steps are gathered first. With total 100 and 200
        // statements a step is 0.4, and the third one, at 1.2, moves the bar by 1.
        if (accumulated > 1) {
          Advance(progress, static_cast<int32_t>(std::floor(accumulated)));
          accumulated = 0;
        }
        if (!connection_->ExecSQL(statement)) {
          // A half-applied version would be marked done and never retried: the whole run
          // goes back and the stored version stays.
          lastError_ = "[TDBUpgrade.Execute]升级语句执行错误：" + statement;
          DebugError(lastError_ + "（" + connection_->LastError() + "）");
          connection_->Rollback();
          return false;
        }
      }
    }
    // The list is ascending, so its last entry is the newest version, and it is stored only after
    // the statements of all entries have run.
    const std::string& version = infos_.back().version;
    // SetDBVersion has already set lastError_, so this path only rolls back.
    if (!SetDBVersion(version)) {
      connection_->Rollback();
      return false;
    }
    if (!connection_->Commit()) throw std::runtime_error(connection_->LastError());
    DebugLog(baseservice::FormatText("数据库升级成功，当前版本号为：%s", {version}));
    return true;
  } catch (const std::exception& e) {
    lastError_ = "数据库升级异常";
    DebugError(std::string("[TDBUpgrade.Execute]异常：") + e.what());
    if (begun && connection_) connection_->Rollback();
    return false;
  }
}

void RunDBUpgrade(std::string& message, sorrel::ICustomProgress* progress, int32_t total) {
  baseservice::DebugEnter("数据库升级开始");
  // Declared outside the try block, so the decrypted file is deleted on success, on failure and
  // after an exception, once the function returns.
  TTempFile temp;
  try {
    sorrel::Ref<sorrel::IPlatformManager> platform;
    baseservice::GetPlatformManager(platform);
    const std::string folder = platform->GetSubAppPath("");
    const std::string file = folder + kDBUpgradeFile;
    if (folder.empty() || !win::FileExists(file)) {
      message = "缺少数据库升级配置文件";
      DebugError(baseservice::FormatText("缺少数据库升级文件：%s", {file}));
    } else {
      sorrel::Ref<sorrel::IBaseFuncs> funcs;
      baseservice::GetBaseFuncs(funcs);
      // The name is stored before decryption starts, so a partly written file is removed as well
      // when DecryptFile fails.
      temp.name = funcs->NewTempFileName(".xml");
      if (temp.name.empty() || !funcs->DecryptFile(file, temp.name, brantle::DBUpgradeKey(), 0)) {
        message = "界面数据库升级配置文件失败";
        DebugError(message);
      } else {
        TDBUpgrade upgrade(*platform, platform->GetSubAppCode());
        // The message is written only on failure; after a successful run it keeps whatever the
        // caller passed in.
        if (!upgrade.Execute(temp.name, progress, total)) message = upgrade.LastError();
      }
    }
  } catch (const std::exception& e) {
    message = e.what();
    DebugError(std::string("[RunDBUpgrade]") + e.what());
  } catch (...) {
    message = "数据库升级异常";
    DebugError("[RunDBUpgrade]数据库升级异常");
  }
  baseservice::DebugLeave("数据库升级结束");
}

}  // namespace bridge
