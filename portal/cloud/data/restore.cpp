// The restore of downloaded packs into the local tables: the worker that restores one pack
// under the local rule model, the delete of the company's rows and the insert of the packed
// ones with renumbered keys, the check that restored tables hold only the company's rows,
// conflicts, the sequence cache and key numbers, and the lenient date conversion.
//
// A pack file is outside input. Its table and field names only select among what the local
// rule model and the local tables have (the SQL names the local ones, quoted); its cells and
// the filters' macro values are bound.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <unordered_set>

#include "brantle/db.h"
#include "brantle/dbconnection.h"
#include "data/clouddatamgnt.h"
#include "data/cloudlog.h"
#include "data/exportdbdata.h"
#include "data/texthelpers.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell::cloud {
namespace {

[[noreturn]] void Fail(const std::string& text) { throw ECloudDataError(text); }

// Doubles a quote inside the name, so a"b becomes "a""b" and the name cannot end its own quoting.
std::string Q(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// Shared by the whole process and sticky: once StrToDateTimeEx has switched it on, it stays on
// until the reset for tests.
std::atomic<bool> g_lenient{false};

// The text without a trailing weekday: "-星期" or " 星期" followed by one character.
std::string WithoutWeekday(std::string_view text) {
  static const std::string kWeek = "星期";
  if (text.empty()) return std::string(text);
  // The last character (UTF-8).
  size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  // The steps for "2024-01-05 星期五": the last character 五 is dropped, the head must end in 星期, and
  // the byte before that must be a blank or "-". What stays is "2024-01-05". A weekday in the
  // middle of the text is left alone.
  const std::string_view head = text.substr(0, last);
  // Asks for one byte more than the word, because the separator in front of it is read below.
  if (head.size() < kWeek.size() + 1) return std::string(text);
  if (head.substr(head.size() - kWeek.size()) != kWeek) return std::string(text);
  const char sep = head[head.size() - kWeek.size() - 1];
  if (sep != '-' && sep != ' ') return std::string(text);
  return std::string(head.substr(0, head.size() - kWeek.size() - 1));
}

double Convert(std::string_view text) {
  win::TDateTime dt = 0;
  if (!win::TryStrToDateTime(text, dt)) Fail("'" + std::string(text) + "'不是有效的日期时间");
  return dt;
}

}  // namespace

bool DateLenientMode() { return g_lenient.load(); }
void ResetDateLenientModeForTests() { g_lenient.store(false); }

// Tries the plain conversion until one text fails. That failure switches the process to lenient
// mode and the text is tried again without its weekday; if that fails too, the exception reaches
// the caller. In lenient mode ordinary dates still convert as before, since WithoutWeekday returns
// them unchanged.
double StrToDateTimeEx(std::string_view text) {
  if (g_lenient.load()) return Convert(WithoutWeekday(text));
  try {
    return Convert(text);
  } catch (const ECloudDataError& e) {
    WriteCloudLog("转换日期%s 出错:%s 现在尝试特殊处理", {text, std::string_view(e.what())});
    g_lenient.store(true);
  }
  return Convert(WithoutWeekday(text));
}

// Replaces the cache with the sequence table. Names are stored in lower case because NextSeqNo and
// GetSeqNoInSelfTable look them up that way.
void TCloudDataMgnt::LoadSeqs() {
  SeqCache.clear();
  RequireConnection();
  const TSeqTableCfg& cfg = SeqTableCfg;
  auto q = connection_->NewQuery();
  q->SQL = "Select * from " + Q(cfg.TableName);
  if (!q->Open()) Fail("LoadSeqs失败：" + q->LastError());
  brantle::db::TDBField* name = q->FieldByName(cfg.TableField);
  brantle::db::TDBField* seq = q->FieldByName(cfg.SeqField);
  if (!name || !seq) Fail("LoadSeqs失败：未找到字段" + (name ? cfg.SeqField : cfg.TableField));
  for (q->First(); !q->Eof(); q->Next()) {
    SeqCache[win::AsciiLower(name->AsString())] = seq->AsInteger();
  }
}

// Gives the next key for a table and keeps the last one given in SeqCache. The database is written
// on firstUse alone, in one step for the rows to come; later calls just count on in memory.
// firstUse must therefore be true for the first key of a restored table, and rowCount must cover
// the keys that follow.
int64_t TCloudDataMgnt::NextSeqNo(const std::string& table, const std::string& keyField, int64_t rowCount,
                                  bool firstUse) {
  RequireConnection();
  const std::string name = win::AsciiLower(table);
  auto hit = SeqCache.find(name);
  int64_t next = 0;
  if (hit != SeqCache.end()) {
    next = hit->second + 1;
    if (firstUse) {
      auto cmd = connection_->NewCommand();
      cmd->SQL = "update " + Q(SeqTableCfg.TableName) + " SET " + Q(SeqTableCfg.SeqField) +
                 "=:seq where lower(" + Q(SeqTableCfg.TableField) + ")=:name";
      // With 10 cached and 3 rows the table is set to 14, while the keys handed out are 11, 12 and
      // 13.
      cmd->Params().Add("seq", 2, rowCount + hit->second + 1);
      cmd->Params().Add("name", 6, name);
      if (!cmd->Execute()) Fail("更新Sequence到DB[" + cmd->SQL + "]失败：" + cmd->LastError());
    }
  } else {
    // Other companies' rows may hold the low numbers: start past the largest key.
    next = 2;
    // With a largest key of 41 the first new one is 42; an empty table starts at 2. Without a key
    // field there is nothing to measure, and 2 stands as well.
    if (!keyField.empty()) {
      auto q = connection_->NewQuery();
      q->SQL = "select max(" + Q(keyField) + ") from " + Q(table);
      if (!q->Open()) Fail("打开" + table + "失败：" + q->LastError());
      if (!q->Eof() && q->Fields(0) && !q->Fields(0)->IsNull()) next = std::max(next, q->Fields(0)->AsInteger() + 1);
    }
    if (firstUse) {
      auto cmd = connection_->NewCommand();
      cmd->SQL = " insert into sqlite_sequence(name, seq) values (:name, :seq) ";
      cmd->Params().Add("name", 6, name);
      cmd->Params().Add("seq", 2, rowCount + next);
      if (!cmd->Execute()) Fail(name + "插入Sequence到DB[" + cmd->SQL + "]失败：" + cmd->LastError());
    }
  }
  SeqCache[name] = next;
  return next;
}

// Numbers on from the table's own maximum and writes nothing to the sequence table. With a maximum
// of 41 the calls give 42, 43 and so on; an empty table starts at 1. The maximum is read on
// firstUse only, so without that call or a loaded sequence there is nothing to count from and it
// throws.
int64_t TCloudDataMgnt::GetSeqNoInSelfTable(const std::string& table, const std::string& field, bool firstUse) {
  const std::string name = win::AsciiLower(table);
  if (firstUse) {
    RequireConnection();
    auto q = connection_->NewQuery();
    q->SQL = " select max(" + Q(field) + ") from " + Q(table);
    if (!q->Open()) Fail("打开" + table + "失败：" + q->LastError());
    int64_t value = 1;
    if (!q->Eof() && q->Fields(0)) value = q->Fields(0)->IsNull() ? 0 : q->Fields(0)->AsInteger();
    SeqCache[name] = value;
  }
  auto hit = SeqCache.find(name);
  if (hit == SeqCache.end()) Fail(table + "GetSeqNoInSelfTable无法获取Sequence!");
  return ++hit->second;
}


// ---- restore of downloaded packs

namespace {

using brantle::db::Value;
using brantle::db::Values;

// A filter of the local rule with its macros as bound "?" values.
struct TBoundFilter {
  // The values in params stand in the order of the "?" marks in sql. Code that joins filters has
  // to join both in the same order.
  std::string sql;
  Values params;
};

// The position of a name here is the index of its value in TRestoreRun::current, and MacroAt loops
// over these five. The first match wins, so a name that is the beginning of another would have to
// come after it.
constexpr const char* kMacroNames[] = {"@nsrsbh", "@kjny", "@kjyear", "@kjmonth", "@nsrid"};

int MacroAt(std::string_view text, size_t at) {
  for (int k = 0; k < 5; ++k) {
    const size_t n = std::strlen(kMacroNames[k]);
    if (text.size() - at >= n && win::SameTextAscii(text.substr(at, n), kMacroNames[k])) return k;
  }
  return -1;
}

// Eighteen digits fit into int64_t for certain, so the std::stoll in BindMacros cannot overflow on
// a text that passes. An empty text does not pass.
bool AllDigits(std::string_view v) {
  return !v.empty() && v.size() <= 18 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The filter with every macro (ASCII case ignored) a bound value: a bare macro becomes "?"
// (a number when its value is all digits, as the pasted value would read), a macro inside a
// quoted literal makes the literal a concatenation ("'@kjyear%'" -> "(? || '%')").
TBoundFilter BindMacros(std::string_view filter, const std::vector<std::string>& values) {
  // Walks the filter once in three states: inside a quoted name, inside a literal, and plain SQL.
  // For "m=@kjny and y like '@kjyear%'" with 202401 and 2024 the SQL becomes "m=? and y like (? ||
  // '%')", with the number 202401 and the text "2024" bound.
  TBoundFilter out;
  const size_t n = filter.size();
  size_t i = 0;
  while (i < n) {
    const char c = filter[i];
    // A quoted name is copied unchanged, so an @ inside it is not taken for a macro. A quote that
    // is not closed runs to the end of the filter; the std::min keeps the copy within it.
    if (c == '"') {
      size_t end = i + 1;
      while (end < n && !(filter[end] == '"' && (end + 1 >= n || filter[end + 1] != '"'))) end += filter[end] == '"' ? 2 : 1;
      out.sql.append(filter.substr(i, std::min(end + 1, n) - i));
      i = end + 1;
      continue;
    }
    if (c == '\'') {
      std::vector<std::pair<int, std::string>> parts;  // macro index (-1: text) and text
      std::string text;
      size_t end = i + 1;
      bool macro = false;
      while (end < n) {
        if (filter[end] == '\'') {
          if (end + 1 < n && filter[end + 1] == '\'') {
            // The doubled quote stays doubled, because the text is put back between quotes further
            // down.
            text += "''";
            end += 2;
            continue;
          }
          break;
        }
        const int k = MacroAt(filter, end);
        if (k >= 0) {
          if (!text.empty()) parts.emplace_back(-1, text);
          text.clear();
          parts.emplace_back(k, "");
          end += std::strlen(kMacroNames[k]);
          macro = true;
          continue;
        }
        text += filter[end++];
      }
      if (!text.empty()) parts.emplace_back(-1, text);
      // A literal without a macro is copied as it stands, quotes included.
      if (!macro) {
        out.sql.append(filter.substr(i, std::min(end + 1, n) - i));
      } else {
        out.sql += "(";
        for (size_t p = 0; p < parts.size(); ++p) {
          if (p) out.sql += " || ";
          if (parts[p].first < 0) {
            out.sql += "'" + parts[p].second + "'";
          } else {
            out.sql += "?";
            // Bound as text even when it is all digits, since it replaces part of a text literal.
            // The bare macro below is treated differently.
            out.params.emplace_back(values[static_cast<size_t>(parts[p].first)]);
          }
        }
        out.sql += ")";
      }
      i = end + 1;
      continue;
    }
    const int k = MacroAt(filter, i);
    if (k >= 0) {
      const std::string& v = values[static_cast<size_t>(k)];
      out.sql += "?";
      if (AllDigits(v)) {
        // A number loses its leading zeros here, so a bare @kjmonth of "01" is compared as 1.
        out.params.emplace_back(static_cast<int64_t>(std::stoll(v)));
      } else {
        out.params.emplace_back(v);
      }
      i += std::strlen(kMacroNames[k]);
      continue;
    }
    out.sql += c;
    ++i;
  }
  return out;
}

// PrepareRestoreItem uses this to refuse a root filter that names no company, before the filter
// becomes part of a DELETE.
bool NamesCompanyMacro(std::string_view filter) {
  const std::string lower = win::AsciiLower(filter);
  return lower.find("@nsrsbh") != std::string::npos || lower.find("@nsrid") != std::string::npos;
}

// "a, ,b" gives "a" and "b": parts are trimmed and blank ones dropped. An empty text gives an
// empty list.
std::vector<std::string> SplitTrimmed(std::string_view text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos) end = text.size();
    std::string part = win::Trim(text.substr(start, end - start));
    if (!part.empty()) out.push_back(std::move(part));
    start = end + 1;
  }
  return out;
}

int FieldPosition(const TDBTable& table, std::string_view name) {
  for (size_t i = 0; i < table.Fields.Names.size(); ++i) {
    if (win::SameTextAscii(table.Fields.Names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

// Makes an empty name, "-" and "tvdata" equal, so a rule and a file match whichever of the three
// spellings they use. NormalSubGroup does the same with "all".
std::string NormalPackName(std::string_view name) {
  std::string n = win::AsciiLower(win::Trim(name));
  return n.empty() || n == "-" ? std::string("tvdata") : n;
}

std::string NormalSubGroup(std::string_view name) {
  std::string n = win::AsciiLower(win::Trim(name));
  return n.empty() || n == "-" ? std::string("all") : n;
}

std::string NotInRules(std::string_view table) { return FormatCloudText("数据包中的表%s不在本地备份配置中", {table}); }

// The rowids a filter selects in a table.
std::set<int64_t> SelectedRows(brantle::db::TDBConnection& c, const std::string& table, const std::string& where,
                               const Values& params) {
  brantle::db::Result r;
  // The parentheses keep an "or" in the filter together. rowid is SQLite's own row key and the
  // same number LastInsertId reports, which lets VerifyRestores compare the two.
  const std::string sql = "select rowid from " + Q(table) + " where (" + where + ")";
  if (!c.DB().Query(sql, params, r)) Fail("查询" + table + "[" + sql + "]失败：" + c.DB().LastError());
  std::set<int64_t> out;
  for (const auto& row : r.rows) out.insert(brantle::db::ToInt64(row[0]));
  return out;
}

}  // namespace

// What one restored table must hold: the rows its delete filter selects are the rows the
// restore inserted.
struct TCloudDataMgnt::TRestoreCheck {
  // Holds the connection and the bound filter by itself, since it outlives the TRestoreRun that
  // made it and is read later by VerifyRestores.
  brantle::db::TDBConnection* connection = nullptr;
  std::string table;  // the local table
  std::string where;
  Values params;
  std::vector<int64_t> rows;  // rowids inserted
  std::string file;
};

// The state of one restore on the worker.
struct TCloudDataMgnt::TRestoreRun {
  // Joins the two sides of a table: what the pack holds and what the local rule allows. SQL takes
  // its names from local and columns, cells come from table.
  struct TItem {
    TDBTable* table = nullptr;        // the pack table
    const TTableItem* local = nullptr;  // the local rule's item
    std::vector<std::string> columns;   // per pack field: the local column ("" when not inserted)
    TBoundFilter filter;                // the delete filter, current company's values
  };
  TCloudDataMgnt* owner = nullptr;
  const TTvFileInfo* info = nullptr;
  std::string fileName;
  // Keyed by the addresses of the worker's own TTableItem objects, so the entries are good until
  // the worker's next Clear.
  std::unordered_map<const TTableItem*, TItem> items;
  // Same order as kMacroNames. The last value stays empty until a filter asks for @nsrid.
  std::vector<std::string> current;  // the macro values: nsrsbh, month, year, month of year, nsrid
  int64_t inserted = 0;
};

// Looks in this engine first, then in the engines linked directly to it, not in those linked
// further on. The test for an empty ServerFile keeps entries without a server copy from matching
// an empty name. The entry stays owned by the engine it was found in.
const TTvFileInfo* TCloudDataMgnt::FindRegisteredFile(const std::string& fileName) const {
  for (const auto& f : ExportedFiles) {
    if (f->LocalFile == fileName || (!f->ServerFile.empty() && f->ServerFile == fileName)) return f.get();
  }
  for (int i = 0; i < UnionSubSys.Count(); ++i) {
    const TCloudDataMgnt* linked = UnionSubSys.Items(i)->Data.Mgnt;
    if (linked && linked != this) {
      for (const auto& f : linked->ExportedFiles) {
        if (f->LocalFile == fileName || (!f->ServerFile.empty() && f->ServerFile == fileName)) return f.get();
      }
    }
  }
  return nullptr;
}

int TCloudDataMgnt::RestoreDatas(const std::string& subSys, const std::string& fileName) {
  if (!BackupEnable) return 0;
  const TTvFileInfo* info = FindRegisteredFile(fileName);
  if (!info) Fail("恢复失败！未找到文件" + fileName + "的登记信息");
  // The restore works on a copy, so it does not depend on the entry staying in ExportedFiles while
  // it runs.
  const TTvFileInfo copy = *info;
  return RestoreDatas(subSys, fileName, copy);
}

// Sends the file to the engine of its subsystem and restores it there on a separate worker. A
// missing or mismatched link is logged and gives 0 rows, while a failing restore throws.
int TCloudDataMgnt::RestoreDatas(const std::string& subSys, const std::string& fileName, const TTvFileInfo& info) {
  if (!BackupEnable) return 0;
  if (subSys != SubSysCode) {
    TStrOrderListNode<TUnionSubSys>* node = nullptr;
    TCloudDataMgnt* linked = UnionSubSys.Find(subSys, node) ? node->Data.Mgnt : nullptr;
    if (!linked) {
      WriteCloudLog("RestoreDatas时异常，未找到关联系统:%s->%s", {SubSysCode, subSys});
      return 0;
    }
    // Without this test the linked engine would find the code foreign as well and pass the file on
    // through its own links.
    if (linked->SubSysCode != subSys) {
      WriteCloudLog("RestoreDatas时异常，目标关系系统的子系统代码不一致:%s->%s", {subSys, linked->SubSysCode});
      return 0;
    }
    return linked->RestoreDatas(subSys, fileName, info);
  }
  // The worker is kept between restores, but its rule model is rebuilt for each pack. A model of
  // its own leaves the owner's rules and groups untouched while a pack is read.
  RequireConnection();
  if (!restoreWorker_) restoreWorker_ = std::make_unique<TCloudDataMgnt>();
  TCloudDataMgnt& worker = *restoreWorker_;
  // The owner's identity as it is now (a company switch changes it).
  worker.SetDBConnection(connection_);
  worker.Nsrsbh = Nsrsbh;
  worker.SetDjxh(djxh_);
  worker.AreaCode = AreaCode;
  worker.SetSoftType(softType_);
  worker.BaseDir = BaseDir;
  // The worker gets no subsystem code; it is entered through RestoreOnWorker directly and does not
  // go through the routing above.
  worker.SubSysCode.clear();
  worker.restoreOwner_ = this;
  return worker.RestoreOnWorker(fileName, info, *this);
}

// Does its checks before it changes data: company, root table, rules, columns and filters are
// settled in PrepareRestoreItem, and RestoreTable then deletes and inserts. Any standard exception
// leaves as an ECloudDataError that starts with the restore prefix.
int TCloudDataMgnt::RestoreOnWorker(const std::string& fileName, const TTvFileInfo& info, TCloudDataMgnt& owner) {
  TRestoreRun run;
  run.owner = &owner;
  run.info = &info;
  run.fileName = fileName;
  int count = 0;
  try {
    auto pack = NewDataPack();
    pack->LoadFromFile(fileName);

    // Only the current company's packs.
    const std::string packNsrsbh = pack->GetInfo("nsrsbh");
    const std::string packDjxh = pack->GetInfo("djxh");
    // Both identifiers have to match, and this comes before the first access to the local tables.
    // A pack of another company would otherwise be inserted under the current one, since fields of
    // mode FInsrsbh take the current number.
    if (packNsrsbh != Nsrsbh) Fail(FormatCloudText("数据包属于纳税人%s，不能恢复到当前企业%s", {packNsrsbh, Nsrsbh}));
    if (packDjxh != djxh_) Fail(FormatCloudText("数据包属于纳税人%s，不能恢复到当前企业%s", {packDjxh, djxh_}));

    // The rule model of this pack; key numbering and taxpayer ids by the local settings.
    Clear();
    // Copied after Clear, so that the reset cannot take these settings away again.
    SeqTableCfg = owner.SeqTableCfg;
    NsrsbhSeqTableCfg = owner.NsrsbhSeqTableCfg;
    NsrIDCache = owner.NsrIDCache;

    std::vector<std::string> values;
    for (const std::string& v : [&] {
           std::vector<std::string> parts;
           const std::string other = pack->GetInfo("OtherParam");
           size_t start = 0;
           while (start <= other.size()) {
             size_t end = other.find('`', start);
             if (end == std::string::npos) end = other.size();
             parts.push_back(other.substr(start, end - start));
             start = end + 1;
           }
           return parts;
         }()) {
      values.push_back(XmlUnescape(v));
    }

    // The delete filters take the current company and the file's own month.
    const std::string month = info.BusinessMonth == "full" || info.BusinessMonth == "-" ? std::string()
                                                                                         : info.BusinessMonth;
    // Month "202401" gives "202401", "2024" and "01"; a full pack gives three empty texts. The
    // month comes from the registered file, not from the pack.
    run.current = {Nsrsbh, month, month.substr(0, std::min<size_t>(4, month.size())),
                   month.size() > 4 ? month.substr(4, 2) : std::string(), std::string()};
    // Points to a local variable, which is why both ways out of this function reset it to null.
    restoreRun_ = &run;

    int rootIndex = -1;
    // The first table without a ParentTable is the root. A second one is not reached from it and
    // is refused by the test of used below.
    for (int t = 0; t < pack->TableCount() && rootIndex < 0; ++t) {
      if (TBaseDataPackInf::GetTableInfo(pack->Table(t), "ParentTable").empty()) rootIndex = t;
    }
    if (rootIndex < 0) Fail("数据包中没有主表");
    const std::string rootName = win::AsciiLower(pack->Table(rootIndex).TName);
    const TTableItem* localRoot = owner.FindTable(rootName);
    // The local table has to be a root as well; a pack may not present a local sub-table as its
    // main table.
    if (!localRoot || !localRoot->ParentTable.empty()) Fail(NotInRules(pack->Table(rootIndex).TName));
    TTableItem* root = AddTable(localRoot->TableName);
    std::vector<bool> used(static_cast<size_t>(pack->TableCount()), false);
    PrepareRestoreItem(*pack, rootIndex, *root, *localRoot, used);
    // A table that no recursion reached has no place in the local rules. It is refused here, while
    // nothing has been deleted yet.
    for (int t = 0; t < pack->TableCount(); ++t) {
      if (!used[static_cast<size_t>(t)]) Fail(NotInRules(pack->Table(t).TName));
    }

    if (!SeqTableCfg.TableName.empty()) {
      auto q = connection_->NewQuery();
      q->SQL = "Select * from " + Q(SeqTableCfg.TableName);
      if (!q->Open()) Fail("打开" + SeqTableCfg.TableName + " 失败！");
      LoadSeqs();
    }

    count = RestoreTable(*pack, *root, values);
  } catch (const std::exception& e) {
    restoreRun_ = nullptr;
    const std::string text = e.what();
    // An error that already carries the prefix is passed on as it is, so the text does not get it
    // twice.
    if (text.rfind("恢复失败！", 0) == 0) Fail(text);
    Fail("恢复失败！" + text);
  }
  restoreRun_ = nullptr;
  // Hands taxpayer ids the worker looked up back to the owner, so the next file finds them. After
  // a failure the owner keeps its old cache.
  owner.NsrIDCache = NsrIDCache;
  return count;
}

// Prepares one table and then its sub-tables: field settings from the pack, column names from the
// local table, and the delete filter from the local rule. A sub-table's filter is built from its
// parent's, so the parent has to be prepared first. Nothing in the restored tables changes here,
// so a refusal leaves them as they were.
void TCloudDataMgnt::PrepareRestoreItem(TBaseDataPackInf& pack, int tableIndex, TTableItem& item,
                                        const TTableItem& local, std::vector<bool>& used) {
  TRestoreRun& run = *restoreRun_;
  used[static_cast<size_t>(tableIndex)] = true;
  TDBTable& table = pack.Table(tableIndex);
  TRestoreRun::TItem& entry = run.items[&item];
  entry.table = &table;
  entry.local = &local;

  // The field configuration of the pack's relations and modes.
  for (const std::string& name : SplitTrimmed(TBaseDataPackInf::GetTableInfo(table, "KeyField"), ',')) {
    item.AddField(win::AsciiLower(name))->IsKeyField = true;
  }
  // "id=pid" means that the child's field pid takes its value from the parent's field id. Entries
  // without "=" or without a child name are skipped.
  auto pairs = [&](const char* infoName, bool isGroup) {
    for (const std::string& pair : SplitTrimmed(TBaseDataPackInf::GetTableInfo(table, infoName), ',')) {
      const size_t eq = pair.find('=');
      if (eq == std::string::npos) continue;
      const std::string parent = win::AsciiLower(win::Trim(pair.substr(0, eq)));
      const std::string child = win::AsciiLower(win::Trim(pair.substr(eq + 1)));
      if (child.empty()) continue;
      TFieldConfig* f = item.AddField(child);
      if (isGroup) {
        f->IsGroup = true;
      } else {
        f->IsLinkField = true;
      }
      f->ParentFieldName = parent;
    }
  };
  pairs("LinkField", false);
  pairs("GroupField", true);
  for (int i = 0; i < table.FldCnt; ++i) {
    // IptTypes may be shorter than the field count; fields beyond its end count as mode 0.
    const uint8_t mode = i < static_cast<int>(table.Fields.IptTypes.size()) ? table.Fields.IptTypes[static_cast<size_t>(i)] : 0;
    if (mode != FINone) item.AddField(win::AsciiLower(table.Fields.Names[static_cast<size_t>(i)]))->IptType = mode;
  }

  // Every inserted field is a column of the local table.
  brantle::db::Result info;
  if (!connection_->DB().Query("PRAGMA table_info(" + Q(local.TableName) + ")", {}, info)) {
    Fail("读取表" + local.TableName + "的字段失败：" + connection_->DB().LastError());
  }
  std::unordered_map<std::string, std::string> columns;
  for (const auto& row : info.rows) {
    const std::string name = brantle::db::ToText(row[1]);
    columns.emplace(win::AsciiLower(name), name);
  }
  entry.columns.assign(static_cast<size_t>(table.FldCnt), std::string());
  for (int i = 0; i < table.FldCnt; ++i) {
    const std::string& name = table.Fields.Names[static_cast<size_t>(i)];
    const uint8_t mode = i < static_cast<int>(table.Fields.IptTypes.size()) ? table.Fields.IptTypes[static_cast<size_t>(i)] : 0;
    // The column name of an ignored field stays empty, which is the sign for RestoreTable to leave
    // it out of the INSERT.
    if (mode == FIIgnore) continue;
    const auto hit = columns.find(win::AsciiLower(name));
    if (hit == columns.end()) Fail(FormatCloudText("数据包中的字段%s不在本地表%s中", {name, local.TableName}));
    entry.columns[static_cast<size_t>(i)] = hit->second;
  }

  // The delete filter: the local rule's for the file's pack, sub-group and month kind; a
  // sub-table's follows its parent's as the export builds it.
  if (!item.Parent) {
    const TTvFileInfo& f = *run.info;
    const std::string kind = MonthKind(f.BusinessMonth);
    const TDataExpRule* rule = nullptr;
    // The first rule that fits pack, sub-group and month kind is taken. Without one the table is
    // refused, as there would be no limit for the delete.
    for (int r = 0; r < local.RuleCount() && !rule; ++r) {
      const TDataExpRule& candidate = local.GetExpRuleItem(r);
      if (NormalPackName(candidate.PackName) == NormalPackName(f.PackName) &&
          NormalSubGroup(candidate.SubGroupName) == NormalSubGroup(f.DetailInfo.SubGroupName) &&
          candidate.BusinessMonth == kind) {
        rule = &candidate;
      }
    }
    if (!rule) Fail(NotInRules(table.TName));
    std::string filter = rule->RestoreFilter;
    // An empty or "-" restore filter falls back to the export filter. If that is "-" as well it
    // becomes empty and fails the company test below.
    if (win::Trim(filter).empty() || win::Trim(filter) == "-") filter = rule->Filter;
    if (win::Trim(filter) == "-") filter.clear();
    // The filter feeds a DELETE. Without a company macro it would also select rows of other
    // companies in the same table.
    if (!NamesCompanyMacro(filter)) {
      Fail(FormatCloudText("本地表%s的恢复条件不限于当前企业（缺少@nsrsbh或@nsrid），不能恢复", {local.TableName}));
    }
    // The id is looked up when a filter needs it, and before BindMacros reads the values.
    if (win::AsciiLower(filter).find("@nsrid") != std::string::npos && run.current[4].empty()) {
      run.current[4] = std::to_string(GetNsrID());
    }
    entry.filter = BindMacros(filter, run.current);
  } else {
    const TRestoreRun::TItem& parent = run.items.at(item.Parent);
    // The filter below compares a single column with a subquery, so it can express one link and no
    // more.
    const int links = local.LinkFieldCount();
    if (links != 1) {
      Fail("表[" + local.TableName + "]有分组字段，但关联字段个数为" + std::to_string(links) + "个，有且只能有一个!");
    }
    const TFieldConfig& link = *local.GetLinkField(0);
    TBoundFilter f;
    // With a parent filter "nsrsbh = ?" the child's becomes "pid" In (select "id" from "main"
    // where nsrsbh = ?). It finds child rows through parent rows that exist at that moment, which
    // fixes the order in RestoreTable: children are deleted while their parents are still there.
    f.sql = Q(link.FieldName) + " In (select " + Q(link.ParentFieldName) + " from " + Q(parent.local->TableName) +
            " where " + parent.filter.sql + ")";
    // The parent's values come first and the group values after them, in the order of the "?"
    // marks.
    f.params = parent.filter.params;
    // The group clause over the pack's parent rows.
    for (const auto& field : local.Fields) {
      if (!field->IsGroup) continue;
      const int at = FieldPosition(*parent.table, field->ParentFieldName);
      if (at < 0) continue;
      std::vector<std::string> distinct;
      std::unordered_set<std::string> seen;
      // Collects the distinct group values of the pack's parent rows, so the delete covers the
      // groups that the pack brings and leaves others alone. Empty and NULL cells do not count,
      // and without values the clause is left out, as the list would be empty.
      for (const TDataRows& row : parent.table->Rows) {
        const std::string& v = row.Values[static_cast<size_t>(at)];
        if (v.empty() || v == kNullCell || !seen.insert(v).second) continue;
        distinct.push_back(v);
      }
      if (distinct.empty()) continue;
      f.sql += " and " + Q(field->FieldName) + " in (";
      for (size_t k = 0; k < distinct.size(); ++k) {
        f.sql += k ? ",?" : "?";
        f.params.emplace_back(distinct[k]);
      }
      f.sql += ")";
    }
    entry.filter = std::move(f);
  }

  // The sub-tables the pack holds for this table, each configured locally under it.
  for (int t = 0; t < pack.TableCount(); ++t) {
    // Tables that already have a place are passed over, so a pack table is assigned once and the
    // recursion comes to an end.
    if (used[static_cast<size_t>(t)]) continue;
    TDBTable& candidate = pack.Table(t);
    if (!win::SameTextAscii(TBaseDataPackInf::GetTableInfo(candidate, "ParentTable"), local.TableName)) continue;
    const TTableItem* localSub = nullptr;
    for (const auto& s : local.SubTables) {
      if (win::SameTextAscii(s->TableName, candidate.TName)) localSub = s.get();
    }
    if (!localSub) Fail(NotInRules(candidate.TName));
    PrepareRestoreItem(pack, t, *item.AddSubTable(localSub->TableName), *localSub, used);
  }
}

// Works only between PrepareRestoreItem and the end of the run, as it reads restoreRun_. The "?"
// marks are filled from the same entry's filter.params.
std::string TCloudDataMgnt::BuildDeleteSQL(const TTableItem& item) {
  const TRestoreRun::TItem& entry = restoreRun_->items.at(&item);
  return "DELETE from " + Q(entry.local->TableName) + " where " + entry.filter.sql;
}

// True when the field, or the parent field it follows over one or more levels, gets a new number.
// A child's pid linked to a parent's generated id therefore needs one too, though its own mode
// says nothing about it.
bool TCloudDataMgnt::NeedMakedValue(const std::string& field, const TTableItem& item) const {
  const TFieldConfig* f = item.FindField(win::AsciiLower(field));
  if (!f) return false;
  if (f->IptType == FIFromSeqSet || f->IptType == FIMaxTableID) return true;
  if (!f->ParentFieldName.empty() && item.Parent) return NeedMakedValue(f->ParentFieldName, *item.Parent);
  return false;
}

// Turns an old key of the pack into a new local one. A linked field is passed up to the table that
// owns the key, and the pair of old and new value is kept there. If old key 5 became 12 for a
// child row, the parent row with key 5 gets 12 as well, and so do its other children.
bool TCloudDataMgnt::GetMakedValue(TDBTable& table, std::string& value, const std::string& oldValue,
                                   const std::string& field, const TTableItem& item) {
  const TFieldConfig* f = item.FindField(win::AsciiLower(field));
  if (!f) Fail("未找到字段" + field + "的信息！");
  if (!f->ParentFieldName.empty() && item.Parent) {
    // A child row gets the new key of the parent row that had its old key.
    TDBTable* parentTable = restoreRun_->items.at(item.Parent).table;
    return GetMakedValue(*parentTable, value, oldValue, f->ParentFieldName, *item.Parent);
  }
  const int at = FieldPosition(table, field);
  if (at < 0) Fail("未找到字段" + field);
  int position = 0;
  TValueIndex& index = TBaseDataPackInf::GetFieldIndexList(table, table.Fields.Names[static_cast<size_t>(at)], position);
  bool firstUse = false;
  // An index without entries means that this field has not been used in this run. That makes it
  // the first use, for which NextSeqNo and GetSeqNoInSelfTable read or write the database.
  if (index.Count() == 0) {
    TBaseDataPackInf::BuildIndex(table, position);
    firstUse = true;
  }
  // Still empty after the build means that the owning table has no rows, so there is no old key to
  // assign a new one to.
  if (index.Count() == 0) Fail("当前表" + table.TName + "无数据，无法获取ID");
  value.clear();
  if (f->IptType == FIFromSeqSet || f->IptType == FIMaxTableID) {
    TBaseDataPackInf::GetMakedValueByKey(table, index, value, oldValue, position);
    // A number is drawn for an old value seen for the first time; repeats find the one recorded
    // below. Without that record, parent and child would get different keys.
    if (value.empty()) {
      const TRestoreRun::TItem& entry = restoreRun_->items.at(&item);
      std::string column = entry.columns[static_cast<size_t>(position)];
      if (column.empty()) column = f->FieldName;
      const int64_t next = f->IptType == FIFromSeqSet
                               ? NextSeqNo(entry.local->TableName, column, TBaseDataPackInf::GetRowCount(&table), firstUse)
                               : GetSeqNoInSelfTable(entry.local->TableName, column, firstUse);
      value = std::to_string(next);
      TBaseDataPackInf::SetMakedValue(table, index, value, oldValue, position);
    }
  }
  return !value.empty();
}

// Sub-tables go first, for their delete filters read the parent rows that this call removes
// afterwards. Their rows are inserted with the parents' new keys before those parents exist;
// GetMakedValue keeps the keys until the parent's turn. The result counts the rows of this table
// and of the tables below it.
int TCloudDataMgnt::RestoreTable(TBaseDataPackInf& pack, TTableItem& item, const std::vector<std::string>& values) {
  TRestoreRun& run = *restoreRun_;
  TCloudDataMgnt& owner = *run.owner;
  int count = 0;
  for (const auto& sub : item.SubTables) count += RestoreTable(pack, *sub, values);

  const auto found = run.items.find(&item);
  if (found == run.items.end() || !found->second.table) Fail("未找到表:" + item.TableName);
  TRestoreRun::TItem& entry = found->second;
  TDBTable& table = *entry.table;
  const std::string& name = entry.local->TableName;
  brantle::db::Database& db = connection_->DB();

  // The rows a check of an earlier file kept and this delete removes are no longer its.
  std::vector<TRestoreCheck*> earlier;
  for (const auto& c : owner.restoreChecks_) {
    if (c->connection == connection_ && c->table == name) earlier.push_back(c.get());
  }
  if (!earlier.empty()) {
    // Has to run before the DELETE, while the rows can still be selected. Otherwise VerifyRestores
    // would miss rows of an earlier file that a later file has rightly replaced.
    const std::set<int64_t> removed = SelectedRows(*connection_, name, entry.filter.sql, entry.filter.params);
    for (TRestoreCheck* c : earlier) {
      c->rows.erase(std::remove_if(c->rows.begin(), c->rows.end(), [&](int64_t r) { return removed.count(r) > 0; }),
                    c->rows.end());
    }
  }
  const std::string deleteSql = BuildDeleteSQL(item);
  WriteCloudLog("删除表%s SQL:%s", {name, deleteSql});
  if (!db.Execute(deleteSql, entry.filter.params)) {
    Fail("删除" + name + "数据[" + deleteSql + "]失败：" + db.LastError());
  }

  if (TBaseDataPackInf::HasIptType(table, FIFromSeqSet)) {
    const std::string recCnt = win::Trim(TBaseDataPackInf::GetTableInfo(table, "RecCnt"));
    if (!AllDigits(recCnt)) Fail("无法获取RecCnt参数");
  }

  // Registered with the owner, not the worker, and before the test for zero rows. A table restored
  // empty is thus checked too: its filter may then select just rows that other files restored.
  auto check = std::make_shared<TRestoreCheck>();
  check->connection = connection_;
  check->table = name;
  check->where = entry.filter.sql;
  check->params = entry.filter.params;
  check->file = run.fileName;
  owner.restoreChecks_.push_back(check);

  const int rows = TBaseDataPackInf::GetRowCount(&table);
  if (rows == 0) {
    WriteCloudLog("表%s 数据为空，跳过恢复", {name});
    WriteCloudLog("表%s 插入:%d条数据", {name, count});
    return count;
  }

  std::vector<int> fields;
  std::string columns;
  std::string markers;
  // fields, columns and markers grow in step, so parameter k belongs to pack field fields[k].
  for (int i = 0; i < table.FldCnt; ++i) {
    if (entry.columns[static_cast<size_t>(i)].empty()) continue;  // FIIgnore
    fields.push_back(i);
    columns += (columns.empty() ? "" : ",") + Q(entry.columns[static_cast<size_t>(i)]);
    markers += markers.empty() ? "?" : ",?";
  }
  const std::string insertSql = "INSERT INTO " + Q(name) + " (" + columns + ") values (" + markers + ")";
  WriteCloudLog("插入表%s SQL:%s", {name, insertSql});

  // One set of parameters serves the whole table. A branch below that does not fail has to assign
  // p, or the cell of the row before would be inserted again.
  Values params(fields.size());
  std::vector<uint8_t> needMaked(fields.size());
  // Depends on the field and not on the row, so the walk up the parents is done once per field.
  for (size_t k = 0; k < fields.size(); ++k) {
    needMaked[k] = NeedMakedValue(table.Fields.Names[static_cast<size_t>(fields[k])], item) ? 1 : 0;
  }
  for (int r = 0; r < rows; ++r) {
    const std::vector<std::string>& cells = table.Rows[static_cast<size_t>(r)].Values;
    for (size_t k = 0; k < fields.size(); ++k) {
      const size_t i = static_cast<size_t>(fields[k]);
      const std::string& cell = cells[i];
      const uint8_t type = i < table.Fields.Types.size() ? table.Fields.Types[i] : 0;
      const uint8_t mode = i < table.Fields.IptTypes.size() ? table.Fields.IptTypes[i] : 0;
      Value& p = params[k];
      // Comes before the mode switch, because a linked field needs the new key whatever its own
      // mode is.
      if (needMaked[k]) {
        std::string made;
        if (!GetMakedValue(table, made, cell, table.Fields.Names[i], item)) Fail("表" + name + "获取ID失败");
        p = made;
        continue;
      }
      switch (mode) {
        // The company's own identifiers come from the current settings, not from the cell.
        case FInsrsbh:
          p = Nsrsbh;
          break;
        case FINsrID:
          p = std::to_string(GetNsrID());
          break;
        case FIBinaryData:
          // NULL and an empty value alike stay NULL.
          if (cell.empty() || cell == kNullCell) {
            p = brantle::db::Null;
          } else {
            p = brantle::db::Bytes(cell.begin(), cell.end());
          }
          break;
        case FINeedTran:
          Fail("当前字段模式FINeedTran暂不支持！");
        case FITantoMhID:
          p = brantle::db::Null;
          break;
        default:  // FINone, FIFixTime
          // In a binary field the bytes of the NULL marker could be real content, so those types
          // do not take this way; their empty cell stands for NULL instead.
          if (cell == kNullCell && !IsBinaryFieldType(type)) {
            p = brantle::db::Null;
            break;
          }
          switch (type) {
            case 8:
              // "1" and "true" in either case give 1; other text gives 0.
              p = static_cast<int64_t>(cell == "1" || win::SameTextAscii(cell, "true") ? 1 : 0);
              break;
            case 9:
            case 10:
            case 11: {
              // An empty cell, and a type 11 cell of mode FIFixTime, goes back as the text it is,
              // without a conversion.
              if (cell.empty() || (type == 11 && mode == FIFixTime)) {
                p = cell;
                break;
              }
              // A cell that is no date (stored text the export carried unchanged) goes back as text.
              try {
                win::TDateTime dt = 0;
                if (type == 10) {
                  // The exception is caught a few lines below and leads to the same fallback as a
                  // bad date; its text is not shown anywhere.
                  if (!win::TryStrToTime(cell, dt)) throw ECloudDataError("time");
                  p = win::FormatDateTime("hh:nn:ss", dt);
                } else {
                  // A cell such as "2024-01-05 星期五" switches on the lenient mode here and is
                  // stored for type 9 as "2024-01-05".
                  dt = StrToDateTimeEx(cell);
                  p = win::FormatDateTime(type == 9 ? "yyyy-mm-dd" : "yyyy-mm-dd hh:nn:ss", dt);
                }
              } catch (const ECloudDataError&) {
                p = cell;
              }
              break;
            }
            case 12:
            case 13:
            case 14:
              if (cell.empty()) {
                p = brantle::db::Null;  // NULL is packed as ""
              } else {
                p = brantle::db::Bytes(cell.begin(), cell.end());
              }
              break;
            default:
              p = cell;
          }
      }
    }
    if (!db.Execute(insertSql, params)) Fail("插入" + name + "数据出错:" + db.LastError());
    // Has to follow its own INSERT directly, since another insert on the connection would change
    // the number.
    check->rows.push_back(db.LastInsertId());
    ++count;
    ++run.inserted;
    if (owner.AfterRestoreRowForTests) owner.AfterRestoreRowForTests(run.inserted);
    // Counts over the tables of the whole run, so many small tables together also bring a sign of
    // progress every 1000 rows.
    if (run.inserted % 1000 == 0) owner.RepeatLastProgress();
  }
  WriteCloudLog("表%s 插入:%d条数据", {name, count});
  return count;
}

// Settles the conflicts of one group and restores the files that need it. Keeping the local side
// drops the restore of a conflicting file; taking the server's points the file at the server copy.
// Files already marked NeedRestore without a conflict are restored in both cases.
void TCloudDataMgnt::DealConflict(TDirGroupData* group, bool keepLocal) {
  if (!group) Fail("DealConflict pGrpFile不能为nil");
  bool allDone = true;
  for (TTvFileInfo* f : group->Files) {
    if (f->Conflict) {
      f->Conflict = false;
      if (keepLocal) {
        f->NeedRestore = false;
      } else {
        f->NeedRestore = true;
        // Path and guid change together: the restore reads LocalFile, and PackFiles writes the
        // guid into its index beside the content of that same file.
        f->LocalFile = f->ServerFile;
        f->DetailInfo.ModifyGuid = f->DetailInfo.ServerModifyGuid;
      }
    }
    if (f->NeedRestore) {
      f->Done = true;
      const int rows = RestoreDatas(f->DetailInfo.SubSys, f->LocalFile, *f);
      WriteCloudLog("从云端[%s -> %s]复盖本地%d", {f->ExtInfo.PackEntryName, f->ExtInfo.FileName, rows});
    }
    allDone = allDone && f->Done;
  }
  // A group with Done set is copied from the server by PackFiles. One file that is not done is
  // enough to have the group packed from the local files instead.
  if (allDone) group->Info.Done = true;
}

namespace {
template <class F>
void ForEachEngine(TCloudDataMgnt& start, F&& f) {
  // Links may lead back, as when A names B and B names A. The list of engines seen stops the
  // recursion, so the start and the engines reachable from it are each visited once.
  std::vector<TCloudDataMgnt*> seen;
  std::function<void(TCloudDataMgnt&)> visit = [&](TCloudDataMgnt& e) {
    if (std::find(seen.begin(), seen.end(), &e) != seen.end()) return;
    seen.push_back(&e);
    f(e);
    for (int i = 0; i < e.UnionSubSys.Count(); ++i) {
      if (TCloudDataMgnt* linked = e.UnionSubSys.Items(i)->Data.Mgnt) visit(*linked);
    }
  };
  visit(start);
}
}  // namespace

// Checks stay with their engine until they are cleared here, and VerifyRestores would test those
// of an earlier run again.
void TCloudDataMgnt::ClearRestoreChecks() {
  ForEachEngine(*this, [](TCloudDataMgnt& e) { e.restoreChecks_.clear(); });
}

// Belongs after the last restore of a run. A sub-table's filter goes through its parent rows, and
// rows of one file may fall under the filter of another, so a test in between could fail for sound
// data.
void TCloudDataMgnt::VerifyRestores() {
  ForEachEngine(*this, [](TCloudDataMgnt& e) {
    // The rows restored into each table (by any file).
    std::map<std::pair<brantle::db::TDBConnection*, std::string>, std::set<int64_t>> restored;
    for (const auto& c : e.restoreChecks_) restored[{c->connection, c->table}].insert(c->rows.begin(), c->rows.end());
    for (const auto& c : e.restoreChecks_) {
      const std::set<int64_t> selected = SelectedRows(*c->connection, c->table, c->where, c->params);
      const std::set<int64_t>& all = restored[{c->connection, c->table}];
      // Tests both directions. Say a file inserted rows 5 and 6. If its filter selects just 5, row
      // 6 lies outside the company's scope and the check fails. If it selects 5, 6 and 7, row 7
      // must have been restored by some file of this engine into the same table.
      const bool ownInScope =
          std::all_of(c->rows.begin(), c->rows.end(), [&](int64_t r) { return selected.count(r) > 0; });
      const bool onlyRestored =
          std::all_of(selected.begin(), selected.end(), [&](int64_t r) { return all.count(r) > 0; });
      if (!ownInScope || !onlyRestored) {
        WriteCloudLog("恢复校验失败：文件%s 表%s 恢复%d条，条件选中%d条",
                      {c->file, c->table, static_cast<int64_t>(c->rows.size()), static_cast<int64_t>(selected.size())});
        Fail("恢复失败！数据包中有不属于当前范围的数据");
      }
    }
  });
}

}  // namespace corvell::cloud
