// The data engine's database work: bookkeeping tables, transactions, taxpayer ids, macros,
// the export of a table with its sub-tables, change records, export runs over months and
// linked sub-systems, and the calls into the sub-system's data library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "brantle/dbconnection.h"
#include "data/clouddatamgnt.h"
#include "data/cloudlog.h"
#include "data/exportdbdata.h"
#include "data/texthelpers.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell::cloud {
namespace {

using brantle::db::TDBCommand;
using brantle::db::TDBConnection;
using brantle::db::TDBQuery;

// Errors leave as ECloudDataError. Several methods catch and wrap them again, so a message gains a
// prefix at each such level.
[[noreturn]] void Fail(const std::string& text) { throw ECloudDataError(text); }

// A name of the rule file as an SQL identifier.
std::string Q(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// Accepts ASCII letters, digits, _ and -, and also the empty string, which stands for an absent
// month part. Macro values are pasted into SQL as text instead of being bound, so this check keeps
// quotes and spaces out of the statement. isalnum depends on the locale, hence the extra limit to
// codes below 0x80.
bool IsMacroValue(std::string_view v) {
  for (unsigned char c : v) {
    if (!(std::isalnum(c) && c < 0x80) && c != '_' && c != '-') return false;
  }
  return true;
}

void CheckMacroValue(std::string_view v) {
  if (!IsMacroValue(v)) Fail("宏参数值不合法：" + std::string(v));
}

// Every occurrence of the macro (ASCII case ignored) replaced by the value.
std::string ReplaceAllNoCase(std::string_view text, std::string_view macro, std::string_view value) {
  // Lower-casing ASCII letters keeps the byte length, so a position found in lowerText is valid in
  // text as well. The search continues behind the hit in the source text, and an inserted value is
  // therefore not scanned again.
  const std::string lowerText = win::AsciiLower(text);
  const std::string lowerMacro = win::AsciiLower(macro);
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t hit = lowerText.find(lowerMacro, at);
    if (hit == std::string::npos) break;
    out.append(text.substr(at, hit - at));
    out.append(value);
    at = hit + macro.size();
  }
  out.append(text.substr(at));
  return out;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return win::AsciiLower(text).find(win::AsciiLower(part)) != std::string::npos;
}

// The index here is also the index in the vector built by MacroValues. The two replace methods
// address entries by number, so the order must not change.
constexpr const char* kMacros[] = {"@nsrsbh", "@kjny", "@kjyear", "@kjmonth", "@nsrid"};

// Names the values p1, p2 and so on to match NamedMarkers, so they must come in the order of the ?
// markers. Old parameters are cleared first, which lets a query object be bound again.
void BindAll(brantle::db::TDBParams& params, const std::vector<std::string>& values) {
  params.Clear();
  for (size_t i = 0; i < values.size(); ++i) params.Add("p" + std::to_string(i + 1), 6, values[i]);
}

// "?" markers become ":p1", ":p2", ... (the bound parameters are named).
std::string NamedMarkers(const std::string& sql) {
  std::string out;
  int n = 0;
  // A ? within single quotes is literal text and stays. A doubled quote flips the flag twice and
  // so changes nothing: a = ? and b = 'it''s ?' becomes a = :p1 and b = 'it''s ?'.
  bool quoted = false;
  for (char c : sql) {
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) {
      out += ":p" + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// Text for the sub-system's data library has to be GBK. A value that cannot be converted raises an
// error in which the given label tells the values apart.
std::string Gbk(std::string_view utf8, const char* what) {
  win::ConvError error;
  std::optional<std::string> gbk = win::Utf8ToGbk(utf8, &error);
  if (!gbk) Fail(std::string(what) + "转换为GBK失败：" + error.message);
  return *gbk;
}

// Three spellings of "no particular month" meet here: empty during an export, - in the change
// records, and full in file information and month lists.
bool NoMonth(std::string_view month) { return month.empty() || month == "-" || month == "full"; }

// A name that stays inside the sub-system's folder: relative, without a ".." element.
bool IsPlainRelativeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  // The <= also admits the empty piece behind a trailing separator. a/../b is refused for its
  // middle piece, whereas a..b passes, since a piece has to equal .. exactly.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// ---- connection, statements, transactions

void TCloudDataMgnt::SetDBConnection(TDBConnection* connection) {
  if (!connection) Fail("传入的连接不能为空!");
  connection_ = connection;
  // Decides which statements CreateTables runs and how ExportDatas deletes the change records it
  // has covered.
  notSqlite_ = connection->DriverName() != "SQLITE3";
}

void TCloudDataMgnt::RequireConnection() const {
  if (!connection_) Fail("请先SetDBConnection设置连接!");
}

void TCloudDataMgnt::CreateTables() {
  RequireConnection();
  for (const std::string& sql : CreateTableStatements(notSqlite_)) {
    auto cmd = connection_->NewCommand();
    cmd->SQL = sql;
    (void)cmd->Execute();  // an error means the table exists
  }
}

void TCloudDataMgnt::ExecSQL(const std::string& sql, const std::string& description) {
  RequireConnection();
  auto cmd = connection_->NewCommand();
  cmd->SQL = sql;
  if (!cmd->Execute()) Fail(description + "[" + sql + "]失败：" + cmd->LastError());
}

// Walks this engine and the engines linked to it, depth first. The seen list ends the walk when
// links form a circle. A connection shared by several engines is listed once, so it gets one start
// and one commit. The engine's own connection comes first if it is set.
std::vector<TDBConnection*> TCloudDataMgnt::DistinctConnections() {
  std::vector<TDBConnection*> out;
  std::vector<const TCloudDataMgnt*> seen;
  std::function<void(const TCloudDataMgnt&)> visit = [&](const TCloudDataMgnt& e) {
    if (std::find(seen.begin(), seen.end(), &e) != seen.end()) return;
    seen.push_back(&e);
    if (e.connection_ && std::find(out.begin(), out.end(), e.connection_) == out.end()) out.push_back(e.connection_);
    for (int i = 0; i < e.UnionSubSys.Count(); ++i) {
      if (const TCloudDataMgnt* linked = e.UnionSubSys.Items(i)->Data.Mgnt) visit(*linked);
    }
  };
  visit(*this);
  return out;
}

namespace {
// The code of the first engine (this one or a linked one) that uses the connection.
std::string CodeOfConnection(const TCloudDataMgnt& engine, TDBConnection* c) {
  if (engine.DBConnection() == c) return engine.SubSysCode;
  for (int i = 0; i < engine.UnionSubSys.Count(); ++i) {
    const TCloudDataMgnt* linked = engine.UnionSubSys.Items(i)->Data.Mgnt;
    if (linked && linked->DBConnection() == c) return linked->SubSysCode;
  }
  // A connection that belongs to an engine more than one link away is reported under this engine's
  // own code.
  return engine.SubSysCode;
}
}  // namespace

// Throws at the first connection that cannot start. Connections before it are then already in a
// transaction, a mixed state that RollbackTransaction handles by skipping those without one.
void TCloudDataMgnt::StartTransaction() {
  RequireConnection();
  ClearRestoreChecks();
  for (TDBConnection* c : DistinctConnections()) {
    if (!c->StartTransaction()) Fail("开始" + CodeOfConnection(*this, c) + "事务时失败:" + c->LastError());
  }
}

// Commits the connections one after another and throws at the first failure, so later ones are not
// committed by this call. The restore checks are cleared only after all commits have succeeded.
void TCloudDataMgnt::CommitTransaction() {
  RequireConnection();
  for (TDBConnection* c : DistinctConnections()) {
    if (c->Commit()) continue;
    const std::string code = CodeOfConnection(*this, c);
    const std::string error = c->LastError();
    if (c == connection_) {
      WriteCloudLog("提交%s时失败:%s", {code, error});
    } else {
      WriteCloudLog("提交%s时失败%s", {code, error});
    }
    Fail("提交" + code + "时失败:" + error);
  }
  ClearRestoreChecks();
}

// Meant for error paths: a failed rollback is logged and the next connection still gets its turn,
// and an exception from the loop is logged too. Only a missing connection throws, because
// RequireConnection stands outside the try.
void TCloudDataMgnt::RollbackTransaction() {
  RequireConnection();
  try {
    for (TDBConnection* c : DistinctConnections()) {
      if (!c->InTransaction()) continue;
      if (!c->Rollback()) WriteCloudLog("RollbackTransaction %s时失败%s", {CodeOfConnection(*this, c), c->LastError()});
    }
  } catch (const std::exception& e) {
    WriteCloudLog("RollbackTransaction时有异常:%s", {e.what()});
  }
  ClearRestoreChecks();
}

// ---- taxpayer id and macros

int64_t TCloudDataMgnt::GetNsrID() {
  const TNsrsbhSeqTableCfg& cfg = NsrsbhSeqTableCfg;
  // Without a complete table configuration the cached value is returned as it stands, kNoNsrID
  // included, and the database is not touched.
  if (NsrIDCache != kNoNsrID || cfg.TableName.empty() || cfg.NsrsbhField.empty() || cfg.SeqField.empty()) {
    return NsrIDCache;
  }
  try {
    RequireConnection();
    auto q = connection_->NewQuery();
    q->SQL = "select * from " + Q(cfg.TableName) + " where " + Q(cfg.NsrsbhField) + " = :nsrsbh";
    q->Params().Add("nsrsbh", 6, Nsrsbh);
    if (!q->Open()) Fail(cfg.TableName + "表打开失败：" + q->LastError());
    int64_t id = 0;
    if (!q->Eof()) {
      brantle::db::TDBField* f = q->FieldByName(cfg.SeqField);
      if (!f) Fail(cfg.TableName + "表打开失败：未找到字段" + cfg.SeqField);
      id = f->AsInteger();
    } else {
      auto maxQ = connection_->NewQuery();
      maxQ->SQL = "select Max(" + Q(cfg.SeqField) + ") from " + Q(cfg.TableName);
      if (!maxQ->Open()) Fail(cfg.TableName + "表打开失败：" + maxQ->LastError());
      // A taxpayer not yet in the table gets the highest number plus one: after 7 comes 8, and
      // without a usable result row the count starts at 1. The new row is inserted at once, so a
      // later lookup finds the same number.
      id = (maxQ->Eof() || !maxQ->Fields(0) ? 0 : maxQ->Fields(0)->AsInteger()) + 1;
      auto cmd = connection_->NewCommand();
      std::string columns = Q(cfg.NsrsbhField) + ", " + Q(cfg.SeqField);
      std::string values = ":nsrsbh, :seq";
      if (!cfg.djxhField.empty()) {
        columns += ", " + Q(cfg.djxhField);
        values += ", :djxh";
        cmd->Params().Add("djxh", 6, djxh_);
      }
      cmd->SQL = "insert into " + Q(cfg.TableName) + " (" + columns + ") values (" + values + ")";
      cmd->Params().Add("nsrsbh", 6, Nsrsbh);
      cmd->Params().Add("seq", 2, id);
      if (!cmd->Execute()) Fail(cfg.TableName + "表写入失败：" + cmd->LastError());
    }
    // Cached only after the row was found or written, so a failed attempt is repeated at the next
    // call.
    NsrIDCache = id;
    return id;
  } catch (const std::exception& e) {
    Fail(std::string("在获取纳税人ID时异常：") + e.what());
  }
}

// Checks all values before anything is replaced, then goes through kMacros in order. A macro whose
// index lies beyond the given values stays in the text. Since a checked value cannot contain @, a
// replacement never creates a new macro.
std::string TCloudDataMgnt::ReplaceMacros(const std::vector<std::string>& values, std::string_view filter) {
  for (const std::string& v : values) CheckMacroValue(v);
  std::string out(filter);
  for (size_t p = 0; p < 5; ++p) {
    if (!ContainsNoCase(out, kMacros[p])) continue;
    // The id comes from GetNsrID and not from the values. It is asked for only if the filter
    // mentions it, because the lookup may insert a row.
    if (p == 4) {
      out = ReplaceAllNoCase(out, kMacros[p], std::to_string(GetNsrID()));
    } else if (p < values.size()) {
      out = ReplaceAllNoCase(out, kMacros[p], values[p]);
    }
  }
  return out;
}

// Differs from ReplaceMacros in the first macro: the engine's own Nsrsbh is used, whatever stands
// in values[0]. Entries 1 to 3 come from the values, and a shorter vector leaves the remaining
// macros in place.
std::string TCloudDataMgnt::ReplaceMacrosOfCurrent(const std::vector<std::string>& values, std::string_view filter) {
  CheckMacroValue(Nsrsbh);
  for (size_t p = 1; p < 4 && p < values.size(); ++p) CheckMacroValue(values[p]);
  std::string out = ReplaceAllNoCase(filter, kMacros[0], Nsrsbh);
  for (size_t p = 1; p < 4 && p < values.size(); ++p) out = ReplaceAllNoCase(out, kMacros[p], values[p]);
  if (ContainsNoCase(out, kMacros[4])) out = ReplaceAllNoCase(out, kMacros[4], std::to_string(GetNsrID()));
  return out;
}

// Builds the values in kMacros order. Month 202305 gives 202305, 2023 and 05 in the middle places;
// 2023 gives 2023, 2023 and an empty text; an empty month leaves all three empty. GetNsrID is
// called in any case, so the taxpayer may be entered in the sequence table here.
std::vector<std::string> TCloudDataMgnt::MacroValues(std::string_view nsrsbh, std::string_view month) {
  CheckMacroValue(nsrsbh);
  CheckMacroValue(month);
  const std::string m(month);
  return {std::string(nsrsbh), m, m.substr(0, std::min<size_t>(4, m.size())), m.size() > 4 ? m.substr(4, 2) : "",
          std::to_string(GetNsrID())};
}

// Joins the values with a backquote after escaping them for XML: A1, 202305 and 2023 become
// A1`202305`2023. The position is the only key, so empty values keep their place.
std::string TCloudDataMgnt::OtherParamText(const std::vector<std::string>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += "`";
    out += XmlEscape(values[i]);
  }
  return out;
}

// ---- export of one table

bool TCloudDataMgnt::ExportOneData(const std::string& month, const std::string& tableName,
                                   const std::string& otherParam, const std::vector<std::string>& macroValues,
                                   const std::string& packName, const std::string& restoreFilter,
                                   const std::string& filter, const std::string& subGroupName,
                                   const std::string& djxh) {
  if (djxh.empty()) Fail("表" + tableName + "传入的RegID不能为空");
  // Both filters use - for "none", as the change records do, and are turned into empty text before
  // they are used.
  const std::string rFilter = restoreFilter == "-" ? std::string() : restoreFilter;
  const std::string eFilter = filter == "-" ? std::string() : filter;

  TTvFileInfo info;
  info.DetailInfo.ModifyGuid = NewGuidText();
  info.SpaceName = "def";
  info.AreaCode = AreaCode;
  info.SoftType = softType_;
  info.Djxh = djxh;
  info.Nsrsbh = Nsrsbh;
  info.PackName = win::AsciiLower(packName);
  // Empty and - fall back to fixed names: tvdata for the pack, all for the sub-group and full for
  // the month. These are lower-cased beforehand and must be settled before FillDerivedNames works
  // on them.
  if (info.PackName.empty() || info.PackName == "-") info.PackName = "tvdata";
  info.DetailInfo.SubGroupName = win::AsciiLower(subGroupName);
  if (info.DetailInfo.SubGroupName.empty() || info.DetailInfo.SubGroupName == "-") info.DetailInfo.SubGroupName = "all";
  info.BusinessMonth = win::AsciiLower(month);
  if (info.BusinessMonth.empty() || info.BusinessMonth == "-") info.BusinessMonth = "full";
  info.DetailInfo.TableName = win::AsciiLower(tableName);
  info.DetailInfo.SubSys = SubSysCode;
  const std::string exportDir = GetExportDir();
  FillDerivedNames(info, exportDir);
  const std::string tempDir = exportDir + "temp/";
  // The new GUID keeps the local files of separate exports apart, even for the same table and
  // month.
  info.LocalFile = tempDir + info.DetailInfo.ModifyGuid + ".TMP";

  TTableItem* item = FindTable(info.DetailInfo.TableName);
  if (!item) Fail(SubSysCode + " 表" + tableName + "未配置！");

  try {
    RequireConnection();
    // The pack object stays with the table item and is used again for the next month or rule.
    // Clear has to run first, or content of the previous export would mix with this one.
    if (!item->Pack) item->Pack = std::shared_ptr<TBaseDataPackInf>(NewDataPack());
    TBaseDataPackInf& pack = *item->Pack;
    pack.Clear();
    std::string sql = "Select * from " + Q(item->TableName);
    // Macros are replaced only in the SQL that runs. The pack stores the filter with its macros
    // still in it, next to OtherParam with the values.
    if (!eFilter.empty()) sql += " where " + ReplaceMacros(macroValues, eFilter);
    auto q = connection_->NewQuery();
    q->SQL = sql;
    if (!q->Open()) Fail("打开[" + tableName + "]失败：" + q->LastError());

    pack.SetInfo("Guid", info.DetailInfo.ModifyGuid);
    pack.SetInfo("nsrsbh", macroValues.empty() ? std::string() : macroValues[0]);
    pack.SetInfo("djxh", djxh);
    pack.SetInfo("Datetime", win::FormatDateTime("yyyy/m/d", win::Now()));
    pack.SetInfo("Ver", "1");
    pack.SetInfo("SeqCfg", SeqTableCfg.TableName);
    pack.SetInfo("SeqCfgTbl", SeqTableCfg.TableField);
    pack.SetInfo("SeqCfgSeq", SeqTableCfg.SeqField);
    pack.SetInfo("NsrsbhSeqTable", NsrsbhSeqTableCfg.TableName + "|" + NsrsbhSeqTableCfg.NsrsbhField + "|" +
                                       NsrsbhSeqTableCfg.SeqField + "|" + NsrsbhSeqTableCfg.djxhField + "|");
    pack.SetInfo("OtherParam", otherParam);

    // The table is added first because its index t is needed by the calls that follow. A negative
    // index means it could not be added.
    const int t = pack.AppendTable(item->TableName, *q);
    if (t < 0) Fail("AppendTable失败!");
    for (const auto& f : item->Fields) {
      if (f->IptType != FINone) pack.SetFieldIptType(t, f->FieldName, static_cast<TFieldIptType>(f->IptType));
    }
    pack.AppendTableData(t, *q);

    // RecordCount is read while the query is still open, which is why Close comes after the table
    // information.
    pack.SetTableInfo(t, "RecCnt", std::to_string(q->RecordCount()));
    // Mode 1 marks an export without a month, mode 2 one that belongs to a month or year.
    pack.SetTableInfo(t, "ExportMode", NoMonth(month) ? "1" : "2");
    pack.SetTableInfo(t, "Date", month);
    pack.SetTableInfo(t, "ParentTable", item->ParentTable);
    pack.SetTableInfo(t, "KeyField", item->KeyFieldList());
    pack.SetTableInfo(t, "LinkField", item->LinkFieldList());
    pack.SetTableInfo(t, "GroupField", item->GroupFieldList());
    pack.SetTableInfo(t, "Filter", eFilter);
    pack.SetTableInfo(t, "RFilter", rFilter);
    q->Close();

    // Sub-tables come after the parent's rows, since GetGroupFilter is asked about the parent
    // table in this same pack.
    ExportSubTabels(pack, *item, macroValues, rFilter, eFilter);

    GetTempDir();  // creates the folder
    // The pack is readable by the user only: the file is made so before its content is
    // written (the atomic write keeps an existing file's permission bits).
    const int fd = ::open(win::NativePath(info.LocalFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A failed open is not reported here; SaveToFile writes to the same path and its failure ends
    // the export.
    if (fd >= 0) ::close(fd);
    if (!pack.SaveToFile(info.LocalFile)) Fail("保存文件" + info.LocalFile + "出错!");
    // Registered last, so the list of exported files gets no entry for a pack that was not saved.
    RegisterFileInfo(info, true);
  } catch (const std::exception& e) {
    Fail("ExportOneData[" + tableName + "]异常：" + e.what());
  }
  return true;
}

// Adds the rows of each direct sub-table that belong to the exported parent rows. The selection is
// made by SQL: the child's link field must occur in a subquery that repeats the parent's filter.
// Children of sub-tables are not followed. Any failure ends the whole table export, with the
// record counts reached so far in the message.
void TCloudDataMgnt::ExportSubTabels(TBaseDataPackInf& pack, TTableItem& item,
                                     const std::vector<std::string>& macroValues, const std::string& restoreFilter,
                                     const std::string& filter) {
  WriteCloudLog("%s的子表个数  %d", {item.TableName, item.SubTableCount()});
  std::string counts;
  try {
    for (const auto& subPtr : item.SubTables) {
      TTableItem& sub = *subPtr;
      std::string groupClause;
      std::vector<std::string> parentFields;
      std::vector<std::string> childFields;
      for (const auto& f : sub.Fields) {
        if (!f->IsGroup) continue;
        parentFields.push_back(f->ParentFieldName);
        childFields.push_back(f->FieldName);
      }
      // The two lists run in parallel, parent field and child field at the same index. Without
      // group fields groupClause stays empty and build leaves it out.
      if (!parentFields.empty()) pack.GetGroupFilter(item.TableName, parentFields, childFields, groupClause);
      const int links = sub.LinkFieldCount();
      // Checked for every sub-table, with or without group fields, because build can express
      // exactly one link.
      if (links != 1) {
        Fail("表[" + sub.TableName + "]有分组字段，但关联字段个数为" + std::to_string(links) + "个，有且只能有一个!");
      }
      const TFieldConfig& link = *sub.GetLinkField(0);
      // With link field pid, parent field id, parent table t1 and filter y=1 this gives "pid" In
      // (select "id" from "t1" where y=1). An empty parent filter drops the where, so children of
      // all parent rows match.
      auto build = [&](const std::string& parentFilter) {
        std::string f = Q(link.FieldName) + " In (select " + Q(link.ParentFieldName) + " from " + Q(item.TableName);
        if (!parentFilter.empty()) f += " where " + parentFilter;
        f += ")";
        if (!groupClause.empty()) f += " and " + groupClause;
        return f;
      };
      const std::string subFilter = build(filter);
      // An empty restore filter stays empty and is not turned into a subquery without a condition.
      const std::string subRFilter = restoreFilter.empty() ? std::string() : build(restoreFilter);

      // Macros are replaced after the clause is complete, so those inherited from the parent's
      // filter are covered too. The pack again receives subFilter with its macros.
      const std::string sql = "Select * from " + Q(sub.TableName) + " where " + ReplaceMacros(macroValues, subFilter);
      WriteCloudLog("子表%s  %s", {sub.TableName, sql});
      auto q = connection_->NewQuery();
      q->SQL = sql;
      if (!q->Open()) Fail("ExportSubTabels失败：" + q->LastError() + " SQL:" + sql);
      WriteCloudLog("子表%s rcnt = %d", {sub.TableName, q->RecordCount()});
      counts += " 记录数：" + std::to_string(q->RecordCount());

      const int t = pack.AppendTable(sub.TableName, *q);
      if (t < 0) Fail("ExportSubTabels AppendTable失败!");
      for (const auto& f : sub.Fields) {
        if (f->IptType != FINone) pack.SetFieldIptType(t, f->FieldName, static_cast<TFieldIptType>(f->IptType));
      }
      pack.AppendTableData(t, *q);
      pack.SetTableInfo(t, "RecCnt", std::to_string(q->RecordCount()));
      pack.SetTableInfo(t, "ParentTable", item.TableName);
      pack.SetTableInfo(t, "KeyField", sub.KeyFieldList());
      pack.SetTableInfo(t, "LinkField", sub.LinkFieldList());
      pack.SetTableInfo(t, "GroupField", sub.GroupFieldList());
      pack.SetTableInfo(t, "Filter", subFilter);
      pack.SetTableInfo(t, "RFilter", subRFilter);
      pack.SetTableInfo(t, "PFilter", filter);
      pack.SetTableInfo(t, "PRFilter", restoreFilter);
      q->Close();
    }
  } catch (const std::exception& e) {
    const std::string text = std::string("ExportSubTabels异常：当前表：") + counts + " 错误信息：" + e.what();
    WriteCloudLog(text);
    Fail(text);
  }
}

// ---- change records

bool TCloudDataMgnt::OpenWithRetry(TDBQuery& query, const std::string& sql, const std::vector<std::string>& params,
                                   std::string& error) {
  query.SQL = NamedMarkers(sql);
  BindAll(query.Params(), params);
  if (query.Open()) return true;
  // The first failure is taken as a sign that the bookkeeping tables do not exist yet. They are
  // created and the same query is opened once more; the error handed back is that of the second
  // attempt.
  CreateTables();
  if (query.Open()) return true;
  error = query.LastError();
  return false;
}

// Notes that data of a table has changed, so that a later ExportDatas picks it up. Empty arguments
// are stored as -, which gives equal changes equal column values. Without BackupEnable, or for a
// table missing from the configuration, nothing is written and no error is raised.
void TCloudDataMgnt::AppendModifyRecord(const std::string& tableName, const std::string& regID, bool retry,
                                        const std::string& nsrsbh, const std::string& packName,
                                        const std::string& restoreFilter, const std::string& filter,
                                        const std::string& businessMonth, const std::string& subGroupName) {
  if (!BackupEnable) return;
  auto norm = [](const std::string& v) {
    std::string t = win::Trim(v);
    return t.empty() ? std::string("-") : t;
  };
  std::string table = win::AsciiLower(norm(tableName));
  if (!FindTable(table)) {
    WriteCloudLog("表%s在配置文件中未找到!", {table});
    return;
  }
  const std::string reg = norm(regID);
  std::string payer = norm(nsrsbh);
  std::string pack = norm(packName);
  if (pack == "-") pack = PackFileName;
  const std::string rFilter = norm(restoreFilter);
  const std::string eFilter = norm(filter);
  std::string month = norm(businessMonth);
  // The records know only - for "no month". ExportDatas makes the same replacement, so both sides
  // compare equal.
  if (month == "full") month = "-";
  const std::string subGroup = norm(subGroupName);
  // Allowed are -, a year such as 2023 and a month such as 202305. The check goes by length alone.
  if (month != "-" && month.size() != 4 && month.size() != 6) Fail("不被支持的BusinessMonth=" + month);
  TStrOrderListNode<TDataExpRule>* rule = nullptr;
  const std::string key = ExpRuleKey(pack, subGroup == "-" ? "" : subGroup, MonthKind(month));
  // A missing export rule is only logged; the record is written all the same.
  if (!FindTable(table)->Rules.Find(key, rule)) {
    WriteCloudLog("表%s未找到导出规则: SubGroupName=%s, PackName=%s", {table, subGroup, pack});
  }
  if (table == "-") Fail("AppendModifyRecord  TableName不能为空！");
  if (reg == "-") Fail("AppendModifyRecord  RegID不能为空！");
  if (payer == "-") payer = Nsrsbh.empty() ? std::string("-") : Nsrsbh;
  if (payer == "-") Fail("AppendModifyRecord  Nsrsbh不能为空！");
  RequireConnection();

  auto cmd = connection_->NewCommand();
  cmd->SQL =
      " Insert into TVDataRecord (TableName,RegID,subGroupName,BusinessMonth,Filter,RestoreFilter,PackName,Nsrsbh)  "
      "Values (:TableName, :RegID, :subGroupName, :BusinessMonth, :Filter, :RestoreFilter, :PackName, :Nsrsbh)";
  auto& p = cmd->Params();
  p.Add("TableName", 6, table);
  p.Add("RegID", 6, reg);
  p.Add("subGroupName", 6, subGroup);
  p.Add("BusinessMonth", 6, month);
  p.Add("Filter", 6, eFilter);
  p.Add("RestoreFilter", 6, rFilter);
  p.Add("PackName", 6, pack);
  p.Add("Nsrsbh", 6, payer);
  if (cmd->Execute()) {
    WriteCloudLog("%s AppendModifyRecord插入aTableName:%s RegID:%s Filter:%s PackName:%s",
                  {SubSysCode, table, reg, eFilter, pack});
    return;
  }
  const std::string error = cmd->LastError();
  WriteCloudLog("AppendModifyRecord FTvDatarecCmd.LastError=%s", {error});
  // A duplicate counts as success, because the same change is already waiting for export. The
  // texts of two database systems are recognised.
  if (error.find("UNIQUE") != std::string::npos || error.find("允许重复的值并再试一次") != std::string::npos) return;
  if (!retry) Fail("插入修改记录出错:" + error);
  CreateTables();
  // Tries again after creating the tables. Passing false for retry limits this to one repetition,
  // and the second failure throws.
  AppendModifyRecord(tableName, regID, false, nsrsbh, packName, restoreFilter, filter, businessMonth, subGroupName);
}

// Lists the months with recorded changes and returns whether there were any. Callers of this
// method see full where the records hold - or nothing, unlike ModifyMonthsOf, which returns -.
bool TCloudDataMgnt::GetModifyMonths(int year, std::vector<std::string>& list) {
  list.clear();
  if (!BackupEnable) return false;
  RequireConnection();
  std::string pack;
  std::vector<std::string> params;
  // The second argument chooses the statement: 0 selects the records themselves, 1 deletes them,
  // and 2 selects their months in the first column.
  std::string sql = ModifyRecordSQL({}, 2, pack, params);
  // A year up to 1990 means no restriction. For 2023 the pattern 2023% finds both 2023 and 202305
  // but not -. The text is appended with "and", so the statement must already end in a condition,
  // and its parameter must be added last.
  if (year > 1990) {
    sql += " and BusinessMonth  like ?";
    params.push_back(std::to_string(year) + "%");
  }
  auto q = connection_->NewQuery();
  std::string error;
  if (!OpenWithRetry(*q, sql, params, error)) Fail("查询失败:" + sql + "  " + error);
  bool any = false;
  for (q->First(); !q->Eof(); q->Next()) {
    any = true;
    std::string m = win::Trim(q->Fields(0)->AsString());
    list.push_back(m.empty() || m == "-" ? std::string("full") : m);
  }
  return any;
}

// Works on a copy of the pack name, so the caller's text stays as it was. Unlike the queries it
// does not create missing tables; a failure is thrown directly.
void TCloudDataMgnt::DeleteModifyRecords(const std::vector<std::string>& months, const std::string& packName) {
  RequireConnection();
  std::string pack = packName;
  std::vector<std::string> params;
  const std::string sql = ModifyRecordSQL(months, 1, pack, params);
  auto cmd = connection_->NewCommand();
  cmd->SQL = NamedMarkers(sql);
  BindAll(cmd->Params(), params);
  if (!cmd->Execute()) Fail("删除修改记录[" + sql + "]失败：" + cmd->LastError());
}

void TCloudDataMgnt::GetRegIDs(std::vector<std::pair<std::string, std::string>>& list) {
  list.clear();
  RequireConnection();
  auto q = connection_->NewQuery();
  std::string error;
  if (!OpenWithRetry(*q, "select DISTINCT RegID, Nsrsbh  from TVDataRecord", {}, error)) {
    Fail("查询失败:select DISTINCT RegID, Nsrsbh  from TVDataRecord  " + error);
  }
  for (q->First(); !q->Eof(); q->Next()) list.emplace_back(q->Fields(0)->AsString(), q->Fields(1)->AsString());
}

// Reads the months from this engine's own connection, which is why the methods below call it on
// the linked engine with the link's PackFileName. The caller's failText tells in the error which
// of them asked.
std::vector<std::string> TCloudDataMgnt::ModifyMonthsOf(const std::string& packName, const std::string& failText) {
  RequireConnection();
  std::string pack = packName;
  std::vector<std::string> params;
  const std::string sql = ModifyRecordSQL({}, 2, pack, params);
  auto q = connection_->NewQuery();
  std::string error;
  if (!OpenWithRetry(*q, sql, params, error)) Fail(failText + error);
  std::vector<std::string> out;
  for (q->First(); !q->Eof(); q->Next()) {
    const std::string m = win::Trim(q->Fields(0)->AsString());
    out.push_back(m.empty() ? std::string("-") : m);
  }
  return out;
}

// For these code pairs a year in this engine covers months of two calendar years in the linked
// one. ExportDatas does the conversion, and TakeOverFiles then groups the files by year.
bool TCloudDataMgnt::NeedsYearTranslation(const TCloudDataMgnt& engine, const TCloudDataMgnt& linked) {
  return engine.SubSysCode == "99" && (linked.SubSysCode == "56" || linked.SubSysCode == "67");
}

// Collects, without repeats, the years in which linked engines of the translated kind have
// changes. Months that yield no year, such as -, are left out. For a pack other than the engine's
// main one the list is empty.
std::vector<std::string> TCloudDataMgnt::IsNeedTranKJNY(const std::string& packName) {
  std::vector<std::string> years;
  if (packName != PackFileName) return years;
  for (int i = 0; i < UnionSubSys.Count(); ++i) {
    const TUnionSubSys& u = UnionSubSys.Items(i)->Data;
    if (!u.Mgnt || !NeedsYearTranslation(*this, *u.Mgnt)) continue;
    for (const std::string& m : u.Mgnt->ModifyMonthsOf(u.PackFileName, "IsNeedTranKJNY Open TVDataRecord失败:")) {
      const std::string y = YearOfMonth(m);
      if (!y.empty() && std::find(years.begin(), years.end(), y) == years.end()) years.push_back(y);
    }
  }
  return years;
}

// The same collection for all linked engines, with the months left as recorded and - included.
std::vector<std::string> TCloudDataMgnt::GetSubSysModifys(const std::string& packName) {
  std::vector<std::string> months;
  if (packName != PackFileName) return months;
  for (int i = 0; i < UnionSubSys.Count(); ++i) {
    const TUnionSubSys& u = UnionSubSys.Items(i)->Data;
    if (!u.Mgnt) continue;
    for (const std::string& m : u.Mgnt->ModifyMonthsOf(u.PackFileName, "GetSubSysModifys Open TVDataRecord失败:")) {
      if (std::find(months.begin(), months.end(), m) == months.end()) months.push_back(m);
    }
  }
  return months;
}

// Moves the files a linked engine has just exported into this engine's list. Their archive and
// cloud folders are computed anew, so they are stored under this engine's SubSysCode and no longer
// under the linked one's.
void TCloudDataMgnt::TakeOverFiles(TCloudDataMgnt& linked, bool byYear) {
  const std::string exportDir = GetExportDir();
  std::vector<std::unique_ptr<TTvFileInfo>> files;
  // Swapped out before ClearExportState, which would otherwise clear the list while its files are
  // still needed.
  files.swap(linked.ExportedFiles);
  linked.ClearExportState();
  for (auto& f : files) {
    TTvFileInfo& info = *f;
    info.ExtInfo.PackEntryName = MakePackEntryName(SubSysCode, info.PackName);
    // Set before the two folder names are made, since both are derived from the whole of info.
    if (byYear) info.YearGroup = YearOfMonth(info.BusinessMonth);
    info.ExtInfo.ArchiveDir = MakeArchiveDir(exportDir, info);
    info.ExtInfo.CloudDir = MakeCloudDir(info);
    RegisterFileInfo(info, true);
  }
}

// Exports the tables of one pack for a set of months, deletes the change records covered, then
// lets linked engines export and takes over their files. The set comes from the caller when
// useGivenMonths is true, otherwise from the change records limited to the given months, and
// months changed in linked engines are added. It starts no transaction itself. The result counts
// the exports of this engine, not those of linked ones.
int TCloudDataMgnt::ExportDatas(const std::vector<std::string>& months, bool useGivenMonths, int progressSpan,
                                int progressBase, const std::string& packName) {
  if (!BackupEnable) return 0;
  RequireConnection();
  const std::string exportDir = GetExportDir();
  if (!win::ForceDirectories(exportDir)) Fail("创建目录：" + exportDir + " 失败!");
  ClearExportState();

  // Keys renumbered from the sequence table need that table.
  bool needsSeq = false;
  for (const auto& t : tables_) {
    auto uses = [](const TTableItem& item) {
      return std::any_of(item.Fields.begin(), item.Fields.end(),
                         [](const auto& f) { return f->IptType == FIFromSeqSet; });
    };
    needsSeq = needsSeq || uses(*t) || std::any_of(t->SubTables.begin(), t->SubTables.end(),
                                                     [&](const auto& s) { return uses(*s); });
  }
  // Opened only as a test: a missing sequence table stops the run before any file is written.
  if (needsSeq) {
    if (SeqTableCfg.TableName.empty()) Fail("缺少SeqTable配置！数据中需要生成ID值！");
    auto q = connection_->NewQuery();
    q->SQL = "Select * from " + Q(SeqTableCfg.TableName);
    if (!q->Open()) Fail("打开" + SeqTableCfg.TableName + " 失败！");
  }

  // "full" stands for the month "-".
  std::vector<std::string> given;
  for (const std::string& m : months) {
    const std::string t = win::Trim(m);
    if (t.empty()) continue;
    given.push_back(t == "full" ? std::string("-") : t);
  }
  std::string pack = packName;

  // The change records this run covers, read before anything is exported: exactly these
  // are deleted at the end, so a change appended meanwhile waits for the next run.
  std::vector<int64_t> covered;
  {
    std::vector<std::string> params;
    const std::string sql = ModifyRecordSQL(given, 0, pack, params);
    auto q = connection_->NewQuery();
    std::string error;
    if (!OpenWithRetry(*q, sql, params, error)) Fail("Open TVDataRecord失败:" + error);
    brantle::db::TDBField* rowid = q->FieldByName("rowid");
    for (q->First(); rowid && !q->Eof(); q->Next()) covered.push_back(rowid->AsInteger());
  }

  std::vector<std::string> set;
  // The given months are exported even if no change was recorded for them, which the year
  // translation below relies on.
  if (useGivenMonths) {
    set = given;
  } else {
    std::vector<std::string> params;
    std::string p = packName;
    const std::string sql = ModifyRecordSQL(given, 2, p, params);
    auto q = connection_->NewQuery();
    std::string error;
    if (!OpenWithRetry(*q, sql, params, error)) Fail("Open TVDataRecord失败:" + error);
    for (q->First(); !q->Eof(); q->Next()) {
      const std::string m = win::Trim(q->Fields(0)->AsString());
      set.push_back(m.empty() ? std::string("-") : m);
    }
  }

  // A change recorded only in a linked engine must start a run as well. Plain months are asked for
  // only when no link yields a year.
  std::vector<std::string> unionMonths = IsNeedTranKJNY(pack);
  if (unionMonths.empty()) unionMonths = GetSubSysModifys(pack);
  auto addMonth = [&](const std::string& m) {
    if (std::find(set.begin(), set.end(), m) == set.end()) set.push_back(m);
  };
  for (const std::string& m : unionMonths) {
    // Given months act as a limit here too; without any, all months of the linked engines are
    // added.
    if (given.empty() || std::find(given.begin(), given.end(), m) != given.end()) addMonth(m);
  }

  int exported = 0;
  try {
    // With an empty set nothing is exported or deleted, the linked engines are not called either,
    // and the result is 0.
    if (!set.empty()) {
      if (progressSpan > 0) Progress("正在准备数据.", progressBase);
      // One step is one table in one month. With 2 months, 2 tables, base 10 and span 40, the
      // first step reports 20 and the fourth 50. The max keeps the divisor above zero.
      const double steps = static_cast<double>(set.size()) * static_cast<double>(std::max(1, TableCount()));
      int step = 0;
      for (const std::string& entry : set) {
        // The records' - becomes an empty month, so the month macros turn into empty text and
        // ExportOneData names the file full.
        const std::string month = entry == "-" ? std::string() : entry;
        const std::string kind = MonthKind(month);
        for (const auto& table : tables_) {
          ++step;
          if (progressSpan > 0) {
            Progress("正在准备数据...", progressBase + static_cast<int>(std::trunc(step / steps * progressSpan)));
          }
          for (int r = 0; r < table->RuleCount(); ++r) {
            const TDataExpRule& rule = table->GetExpRuleItem(r);
            // A table is exported once for each rule that matches both the pack and the kind of
            // month, so it can yield several files or none.
            if (rule.PackName != pack || rule.BusinessMonth != kind) continue;
            const std::vector<std::string> values = MacroValues(Nsrsbh, month);
            const std::string other = OtherParamText(values);
            if (!ExportOneData(month, table->TableName, other, values, pack, rule.RestoreFilter, rule.Filter,
                               rule.SubGroupName, djxh_)) {
              Fail("处理表" + table->TableName + "失败！");
            }
            ++exported;
            WriteCloudLog("处理%s成功", {table->TableName});
          }
        }
      }

      // Called between export and deletion, the moment at which a test can add a change record
      // that has to survive.
      if (BeforeDeleteRecordsForTests) BeforeDeleteRecordsForTests();
      if (notSqlite_) {
        DeleteModifyRecords(given, pack);
      } else {
        // Deleted in groups because SQLite limits the number of bound parameters in a statement.
        // 1200 records take three statements with 500, 500 and 200 ids. Parameter names start
        // again at r0 for each new command.
        for (size_t at = 0; at < covered.size(); at += 500) {
          const size_t n = std::min<size_t>(500, covered.size() - at);
          std::string marks;
          auto cmd = connection_->NewCommand();
          for (size_t i = 0; i < n; ++i) {
            marks += (i ? ", :r" : ":r") + std::to_string(i);
            cmd->Params().Add("r" + std::to_string(i), 2, covered[at + i]);
          }
          cmd->SQL = "delete from TVDataRecord where _ROWID_ in (" + marks + ")";
          if (!cmd->Execute()) Fail("删除修改记录[" + cmd->SQL + "]失败：" + cmd->LastError());
        }
      }

      // Linked engines take part only when this engine's main pack is exported, each with the pack
      // name set at its link.
      if (pack == PackFileName) {
        for (int i = 0; i < UnionSubSys.Count(); ++i) {
          const TUnionSubSys& u = UnionSubSys.Items(i)->Data;
          if (!u.Mgnt) continue;
          if (!NeedsYearTranslation(*this, *u.Mgnt)) {
            // With false the linked engine chooses from its own change records. Its files are
            // taken over straight away, since its next ExportDatas starts by clearing them.
            u.Mgnt->ExportDatas(months, false, 0, 0, u.PackFileName);
            TakeOverFiles(*u.Mgnt, false);
          } else {
            std::vector<std::string> expanded;
            auto add = [&](const std::string& m) {
              if (std::find(expanded.begin(), expanded.end(), m) == expanded.end()) expanded.push_back(m);
            };
            for (const std::string& m : set) {
              // A year stands for December of that year and the eleven months after it: 2023
              // becomes 202312 and then 202401 to 202411. Other entries are passed on unchanged,
              // and add drops repeats.
              if (m.size() == 4 && std::all_of(m.begin(), m.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                const int y = std::stoi(m);
                add(std::to_string(y) + "12");
                for (int k = 1; k <= 11; ++k) add(std::to_string(y + 1) + (k < 10 ? "0" : "") + std::to_string(k));
              } else {
                add(m);
              }
            }
            // With true all the expanded months are exported, whether or not the linked engine
            // recorded a change in each of them.
            u.Mgnt->ExportDatas(expanded, true, 0, 0, u.PackFileName);
            TakeOverFiles(*u.Mgnt, true);
          }
        }
      }
    }
  } catch (const std::exception& e) {
    // An export that fails gets here before the deletion has begun, so its change records are
    // still there for the next run.
    WriteCloudLog("处理数据异常：%s", {e.what()});
    Fail(std::string("处理数据异常：") + e.what());
  }
  return exported;
}

// Attaches an engine to a sub-system that is already in the configuration; an unknown code returns
// false. Only the pointer is stored, and it must stay valid until it is replaced or unlinked.
// Replacing a different engine is logged but allowed.
bool TCloudDataMgnt::LinkUnionSubSys(const std::string& code, TCloudDataMgnt* engine) {
  if (!engine) {
    WriteCloudLog("关联%s时，发现aCloudDataMgnt=Nil！", {code});
    return false;
  }
  TStrOrderListNode<TUnionSubSys>* node = nullptr;
  if (!UnionSubSys.Find(code, node)) return false;
  if (node->Data.Mgnt && node->Data.Mgnt != engine) WriteCloudLog("关联%s时，发现已存在关联！", {code});
  node->Data.Mgnt = engine;
  return true;
}

// Drops the pointers and keeps the configured entries. The engines themselves are not destroyed.
void TCloudDataMgnt::UnlinkUnionSubSys() {
  for (int i = 0; i < UnionSubSys.Count(); ++i) UnionSubSys.Items(i)->Data.Mgnt = nullptr;
}

TCloudDataMgnt* TCloudDataMgnt::GetUnionMgnt(const std::string& code) const {
  TStrOrderListNode<TUnionSubSys>* node = nullptr;
  return UnionSubSys.Find(code, node) ? node->Data.Mgnt : nullptr;
}

// ---- the sub-system's data library

std::string TCloudDataMgnt::LibraryPath() const {
  // An empty result stands for several cases alike: no name configured, a name that leaves the
  // folder, or a file that does not exist. Callers need to test only for empty text.
  if (!IsPlainRelativeName(win::Trim(MakeDataDll))) return {};
  std::string base = BaseDir;
  for (char& c : base) {
    if (c == '\\') c = '/';
  }
  if (!base.empty() && base.back() != '/') base += "/";
  const std::string path = win::LibraryFileName(base + win::Trim(MakeDataDll));
  return win::FileExists(path) ? path : std::string();
}

void* TCloudDataMgnt::LoadDataLibrary(std::string& path) {
  path = LibraryPath();
  if (path.empty()) Fail("MakeDataDll未配置或找不到此DLL!");
  // The loaded library is used again as long as the path is the same. A changed configuration
  // loads the new one and leaves the earlier handle open.
  if (library_ && libraryPath_ == path) return library_;
  void* handle = win::LoadLibrary(path);
  if (!handle) Fail("无法加载DLL：" + path);
  library_ = handle;  // stays loaded
  libraryPath_ = path;
  return handle;
}

void* TCloudDataMgnt::DataFunction(const std::string& name, const std::string& defaultName) {
  std::string path;
  void* handle = LoadDataLibrary(path);
  // A blank name in the configuration selects the default. The caller casts the returned address,
  // so the library's function must have exactly the signature of that type.
  const std::string fn = win::Trim(name).empty() ? defaultName : win::Trim(name);
  void* f = win::GetProcAddress(handle, fn.c_str());
  if (!f) Fail("DLL：" + path + " 中未找到函数：" + fn);
  return f;
}

bool TCloudDataMgnt::CallMakeData(const std::vector<std::string>& months) {
  if (!BackupEnable) return false;
  // Nothing to prepare counts as success, and the library is not needed for it.
  if (months.empty()) return true;
  auto fn = reinterpret_cast<TMakeDataFunc>(DataFunction(MakeDataFun, "InitTvCloudBackup"));
  const std::string d = Gbk(djxh_, "登记序号");
  const std::string n = Gbk(Nsrsbh, "纳税人识别号");
  for (size_t i = 0; i < months.size(); ++i) {
    const std::string m = Gbk(months[i], "月份");
    // Each month is a call of its own, given as both month arguments. Progress is reported even
    // for a call that failed, then the loop ends: for three months the values are 33, 66 and 100.
    const bool ok = fn(d.c_str(), n.c_str(), m.c_str(), m.c_str());
    Progress(months[i] == "full" ? std::string("当前数据[基础]") : "当前数据[" + months[i] + "]",
             static_cast<int>(std::trunc(static_cast<double>(i + 1) / static_cast<double>(months.size()) * 100)));
    if (!ok) return false;
  }
  return true;
}

bool TCloudDataMgnt::CallGetDataBusinessMonths(int count, std::vector<std::string>& list) {
  list.clear();
  if (!BackupEnable) return false;
  // A count below 1 selects the configured MonthAmount.
  if (count < 1) count = MonthAmount;
  auto fn = reinterpret_cast<TGetDataBusinessMonthsFunc>(DataFunction(GetDataInfoFun, "GetDataBusinessMonths"));
  const std::string d = Gbk(djxh_, "登记序号");
  const std::string n = Gbk(Nsrsbh, "纳税人识别号");
  // The library is given no buffer size, so it must keep to kBusinessMonthsBufferSize. The buffer
  // starts zeroed, and strnlen stops at its end even if no terminating zero was written.
  std::vector<char> buffer(kBusinessMonthsBufferSize, '\0');
  const bool ok = fn(d.c_str(), n.c_str(), count, buffer.data());
  if (!ok) return false;
  const size_t len = strnlen(buffer.data(), buffer.size());
  win::ConvError error;
  const std::optional<std::string> text = win::GbkToUtf8(std::string_view(buffer.data(), len), &error);
  if (!text) Fail("GetDataBusinessMonths返回的文本不是GBK：" + error.message);
  size_t start = 0;
  // Splits at commas and drops blank pieces: "202305, ,202306" gives two entries. At the last
  // piece end equals the text size, and start then passes it and ends the loop.
  while (start <= text->size()) {
    size_t end = text->find(',', start);
    if (end == std::string::npos) end = text->size();
    std::string item = win::Trim(std::string_view(*text).substr(start, end - start));
    if (!item.empty()) list.push_back(std::move(item));
    start = end + 1;
  }
  return true;
}

// Tells the library about an event. Unlike the calls above it does not throw for a missing library
// or function or for text that is not convertible; these are logged and give false. True means
// that the function was called, whatever it returned.
bool TCloudDataMgnt::CallOnDealEvent(const std::string& code, const std::vector<std::string>& values,
                                     const std::string& text) {
  const std::string path = LibraryPath();
  if (path.empty()) {
    WriteCloudLog("%s OnDealEvent未配置或找不到此DLL %s!", {SubSysCode, MakeDataDll});
    return false;
  }
  void* handle = library_;
  // Loads the library here instead of through LoadDataLibrary, which throws where this method has
  // to log and go on.
  if (!handle || libraryPath_ != path) {
    handle = win::LoadLibrary(path);
    if (!handle) {
      WriteCloudLog("无法加载DLL：%s", {path});
      return false;
    }
    library_ = handle;
    libraryPath_ = path;
  }
  const std::string fnName = win::Trim(OnDealEvent).empty() ? std::string("OnDealEvent") : win::Trim(OnDealEvent);
  auto fn = reinterpret_cast<TOnDealEventFunc>(win::GetProcAddress(handle, fnName.c_str()));
  if (!fn) {
    WriteCloudLog("DLL：%s 中未找到函数：%s", {path, fnName});
    return false;
  }
  std::vector<std::string> gbk;
  std::string c;
  std::string t;
  try {
    c = Gbk(code, "事件代码");
    t = Gbk(text, "事件文本");
    for (const std::string& v : values) gbk.push_back(Gbk(v, "事件参数"));
  } catch (const std::exception& e) {
    WriteCloudLog("DLL：%s 中找到函数：%s 参数有误：%s", {path, fnName, e.what()});
    return false;
  }
  // Pointers are taken only after gbk is complete, because a growing vector moves its strings and
  // would leave earlier pointers dangling. gbk, c and t must live until the call returns.
  std::vector<const char*> pointers;
  for (const std::string& v : gbk) pointers.push_back(v.c_str());
  // The array ends with a null pointer, and the number passed beside it is the index of the last
  // value, not the count: two values give 1, no values give -1.
  pointers.push_back(nullptr);
  WriteCloudLog("DLL：%s 中找到函数：%s 开始执行", {path, fnName});
  (void)fn(c.c_str(), pointers.data(), static_cast<int>(gbk.size()) - 1, t.c_str());
  WriteCloudLog("DLL：%s 中找到函数：%s 执行结束", {path, fnName});
  return true;
}

}  // namespace corvell::cloud
