// The data engine's state, rule file, rule model and the names of its pack files.
#include "data/clouddatamgnt.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>

#include "brantle/xmldoc.h"
#include "data/cloudlog.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell::cloud {
namespace {

// Declared noreturn so that functions which end in a call to it, such as GetLinkField and
// MonthKind, need no return statement after it.
[[noreturn]] void Fail(const std::string& text) { throw ECloudDataError(text); }

// The attribute's value, trimmed; "" when absent.
std::string Attr(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute a = node.attribute(name);
  return a ? win::Trim(a.value()) : std::string();
}

// Attr gives "" both for a missing attribute and for an empty one; callers that must tell the two
// apart ask here first.
bool HasAttr(const pugi::xml_node& node, const char* name) { return static_cast<bool>(node.attribute(name)); }

// The first child element of exactly that name.
pugi::xml_node Child(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && std::strcmp(c.name(), name) == 0) return c;
  }
  return {};
}

bool IsElement(const pugi::xml_node& node, const char* name) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// A decimal integer ("+"/"-" allowed) or nothing.
bool ParseInt(std::string_view text, int& value) {
  // std::from_chars accepts a leading minus but not a plus, so the plus is removed by hand; a lone
  // "+" is then empty and is rejected.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed, so "12a" fails, as does a number too large for int. On
  // failure the caller's value stays untouched.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = v;
  return true;
}

// Builds "parent=child" pairs in field order, separated by commas. Picked fields (p1, c1) and (p2,
// c2) give "p1=c1,p2=c2"; with nothing picked the result is empty.
std::string JoinPairs(const TTableItem& item, bool (*pick)(const TFieldConfig&)) {
  std::string out;
  for (const auto& f : item.Fields) {
    if (!pick(*f)) continue;
    if (!out.empty()) out += ",";
    out += f->ParentFieldName + "=" + f->FieldName;
  }
  return out;
}

// A folder text with "\" turned into "/".
std::string Slashed(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Reads the Field children into the item and skips other nodes. AddField hands back an existing
// field of the same name, so a repeated FieldName overwrites the earlier settings instead of
// creating a second entry.
void ReadFields(const pugi::xml_node& fields, TTableItem& item) {
  for (pugi::xml_node f = fields.first_child(); f; f = f.next_sibling()) {
    if (!IsElement(f, "Field")) continue;
    if (!HasAttr(f, "FieldName")) Fail("XML配置有误，未找到FieldName!");
    TFieldConfig* field = item.AddField(win::AsciiLower(Attr(f, "FieldName")));
    field->ParentFieldName = win::AsciiLower(Attr(f, "ParentFieldName"));
    const std::string ipt = Attr(f, "IptType");
    int mode = 0;
    // An absent or empty IptType leaves mode at 0, which the IptType methods treat as not set.
    // Anything else must be an integer from 0 to 9: "10" or "x" stops the load. The check also
    // keeps the narrowing to uint8_t below lossless.
    if (!ipt.empty() && (!ParseInt(ipt, mode) || mode < 0 || mode > 9)) {
      Fail("XML配置有误，字段" + field->FieldName + "的IptType=" + ipt + "不合法!");
    }
    field->IptType = static_cast<uint8_t>(mode);
    field->IsKeyField = Attr(f, "IsKeyField") == "1";
    field->IsGroup = Attr(f, "IsGroup") == "1";
    field->IsLinkField = Attr(f, "IsLinkField") == "1";
  }
}

}  // namespace

// The key identifies a rule within one table. PackName "p1", group "-" and month "202301" give
// "p1_-_202301". Filter and RestoreFilter are not part of it, so rules differing only in those two
// count as duplicates.
std::string ExpRuleKey(std::string_view packName, std::string_view subGroupName, std::string_view businessMonth) {
  std::string key(packName);
  key += "_";
  key += subGroupName;
  key += "_";
  key += businessMonth;
  return key;
}

// ---- TTableItem

TTableItem::TTableItem() = default;
TTableItem::~TTableItem() = default;

// Compares exactly, while AddField stores names in lower case; the caller must pass a name that is
// already lower case. Returns null when there is no match, and the item keeps ownership of the
// field.
TFieldConfig* TTableItem::FindField(std::string_view name) const {
  for (const auto& f : Fields) {
    if (f->FieldName == name) return f.get();
  }
  return nullptr;
}

// Returns the field already stored under the lower-cased name, or appends a new one. Fields are
// held through unique_ptr, so returned pointers stay valid while the vector grows.
TFieldConfig* TTableItem::AddField(std::string_view name) {
  const std::string lower = win::AsciiLower(name);
  if (TFieldConfig* f = FindField(lower)) return f;
  Fields.push_back(std::make_unique<TFieldConfig>());
  Fields.back()->FieldName = lower;
  return Fields.back().get();
}

// Finds or creates a child table by lower-cased name. The child is owned by this item and points
// back through a raw Parent pointer. ParentTable is taken from TableName at this moment, so the
// parent's name has to be set before children are added.
TTableItem* TTableItem::AddSubTable(std::string_view name) {
  const std::string lower = win::AsciiLower(name);
  for (const auto& t : SubTables) {
    if (t->TableName == lower) return t.get();
  }
  SubTables.push_back(std::make_unique<TTableItem>());
  TTableItem* sub = SubTables.back().get();
  sub->TableName = lower;
  sub->ParentTable = TableName;
  sub->Parent = this;
  return sub;
}

TFieldConfig* TTableItem::GetFieldByIdx(int i) const {
  if (i < 0 || i >= FieldCount()) Fail("GetFieldByIdx下标越界：" + std::to_string(i));
  return Fields[static_cast<size_t>(i)].get();
}

TTableItem* TTableItem::GetSubTableItem(int i) const {
  if (i < 0 || i >= SubTableCount()) Fail("GetSubTableItem下标越界！" + std::to_string(i));
  return SubTables[static_cast<size_t>(i)].get();
}

// Returns a reference into the stored list, so changes made through it alter the rule held by this
// table.
TDataExpRule& TTableItem::GetExpRuleItem(int i) const {
  if (i < 0 || i >= RuleCount()) {
    Fail("GetExpRuleItem下标越界" + std::to_string(i) + "/" + std::to_string(RuleCount()));
  }
  return Rules.Items(i)->Data;
}

int TTableItem::IptTypeFieldCount() const {
  int n = 0;
  for (const auto& f : Fields) n += f->IptType != 0 ? 1 : 0;
  return n;
}

// The index counts only fields with a non-zero IptType and matches IptTypeFieldCount. With types
// 0, 3, 0, 5, index 1 yields the fourth field. A negative or too large index never matches and
// ends in the exception, leaving name and mode unchanged.
void TTableItem::GetIptTypeField(int i, std::string& name, uint8_t& mode) const {
  int n = 0;
  for (const auto& f : Fields) {
    if (f->IptType == 0) continue;
    if (n++ == i) {
      name = f->FieldName;
      mode = f->IptType;
      return;
    }
  }
  Fail("GetIptTypeField下标越界！" + std::to_string(i));
}

// Group fields are left out even if they are flagged as links. GetLinkField applies the same test,
// and the two must change together, or a loop from 0 to this count would run past the end or miss
// fields.
int TTableItem::LinkFieldCount() const {
  int n = 0;
  for (const auto& f : Fields) n += f->IsLinkField && !f->IsGroup ? 1 : 0;
  return n;
}

TFieldConfig* TTableItem::GetLinkField(int i) const {
  int n = 0;
  for (const auto& f : Fields) {
    if (!f->IsLinkField || f->IsGroup) continue;
    if (n++ == i) return f.get();
  }
  Fail("GetLinkField下标越界！" + std::to_string(i));
}

std::string TTableItem::KeyFieldList() const {
  std::string out;
  for (const auto& f : Fields) {
    if (!f->IsKeyField) continue;
    if (!out.empty()) out += ",";
    out += f->FieldName;
  }
  return out;
}

// Selects on IsLinkField alone, so a field flagged both as link and as group appears here and in
// GroupFieldList, although LinkFieldCount does not count it.
std::string TTableItem::LinkFieldList() const {
  return JoinPairs(*this, [](const TFieldConfig& f) { return f.IsLinkField; });
}

std::string TTableItem::GroupFieldList() const {
  return JoinPairs(*this, [](const TFieldConfig& f) { return f.IsGroup; });
}

// ---- names

std::string MakeExpFileName(std::string_view subSys, std::string_view table, std::string_view subGroup,
                            std::string_view month) {
  // The entire name is lower-cased, extension included: sub-system "A", table "T1", group "G" and
  // month "202301" give "[a][t1][g][202301].exp".
  return win::AsciiLower("[" + std::string(subSys) + "][" + std::string(table) + "][" + std::string(subGroup) + "][" +
                         std::string(month) + "].Exp");
}

std::string MakeExpFileNameNoMonth(std::string_view subSys, std::string_view table, std::string_view subGroup) {
  return win::AsciiLower("[" + std::string(subSys) + "][" + std::string(table) + "][" + std::string(subGroup) +
                         "].Exp");
}

std::string MakePackEntryName(std::string_view subSys, std::string_view packName) {
  return win::AsciiLower("[" + std::string(subSys) + "][" + std::string(packName) + "].PCK");
}

namespace {
// A non-empty YearGroup takes precedence over the month. Cloud and local directories both use this
// choice, so a file lands under the same period in each.
const std::string& GroupPeriod(const TTvFileInfo& info) {
  return info.YearGroup.empty() ? info.BusinessMonth : info.YearGroup;
}
}  // namespace

std::string MakeCloudDir(const TTvFileInfo& info) {
  return win::AsciiLower("/" + info.SpaceName + "/" + info.AreaCode + "/" + info.SoftType + "/" + info.Djxh + "/" +
                         GroupPeriod(info) + "/");
}

std::string MakeLocalGroupDir(const TTvFileInfo& info) {
  // Has the same parts as the cloud directory except SoftType, and no leading slash, because
  // MakeArchiveDir appends it to another path.
  return win::AsciiLower(info.SpaceName + "/" + info.AreaCode + "/" + info.Djxh + "/" + GroupPeriod(info) + "/");
}

std::string MakeArchiveDir(std::string_view exportDir, const TTvFileInfo& info) {
  // exportDir is used as given and must already end in a slash, as a non-empty result of
  // GetExportDir does. Only the part after "archives/" is lower-cased.
  return std::string(exportDir) + "archives/" + MakeLocalGroupDir(info);
}

// Maps a period to a year. A four-digit year above 1000 is returned unchanged. For a six-digit
// month only December belongs to its own year; earlier months yield the year before, so "202312"
// gives "2023" and "202311" gives "2022". Other input, such as "202313" or "-", gives an empty
// string.
std::string YearOfMonth(std::string_view month) {
  auto digits = [](std::string_view s) {
    for (char c : s) {
      if (c < '0' || c > '9') return false;
    }
    return !s.empty();
  };
  // The digit test has to come before std::stoi, which would throw on text such as "full".
  if (month.size() == 4 && digits(month)) {
    const int year = std::stoi(std::string(month));
    return year > 1000 ? std::string(month) : std::string();
  }
  if (month.size() == 6 && digits(month)) {
    const int year = std::stoi(std::string(month.substr(0, 4)));
    const int m = std::stoi(std::string(month.substr(4, 2)));
    if (year <= 1000 || m < 1 || m > 12) return {};
    return std::to_string(m == 12 ? year : year - 1);
  }
  return {};
}

// Derives the names from the fields already in info, so DetailInfo, PackName, the period and the
// directory parts must be filled in first. Call it before RegisterFileInfo, whose group key uses
// PackEntryName. An empty exportDir leaves ArchiveDir as it was.
void FillDerivedNames(TTvFileInfo& info, std::string_view exportDir) {
  info.ExtInfo.FileName =
      MakeExpFileName(info.DetailInfo.SubSys, info.DetailInfo.TableName, info.DetailInfo.SubGroupName, info.BusinessMonth);
  info.ExtInfo.FileNameNoMonth =
      MakeExpFileNameNoMonth(info.DetailInfo.SubSys, info.DetailInfo.TableName, info.DetailInfo.SubGroupName);
  info.ExtInfo.PackEntryName = MakePackEntryName(info.DetailInfo.SubSys, info.PackName);
  info.ExtInfo.CloudDir = MakeCloudDir(info);
  if (!exportDir.empty()) info.ExtInfo.ArchiveDir = MakeArchiveDir(exportDir, info);
}

std::string MonthKind(std::string_view month) {
  // This test must stay ahead of the length checks: "full" has four characters and would otherwise
  // be classed as "kjyear". Below it only the length decides; digits are not checked.
  if (month.empty() || month == "-" || month == "full") return {};
  if (month.size() == 6) return "kjny";
  if (month.size() == 4) return "kjyear";
  Fail("不被支持的BusinessMonth=" + std::string(month));
}

// ---- TCloudDataMgnt: state and rule file

TCloudDataMgnt::TCloudDataMgnt() = default;

TCloudDataMgnt::~TCloudDataMgnt() {
  ClearExportState();
  // The data library stays loaded for the process (its functions may be called again by
  // another engine of the same sub-system).
}

void TCloudDataMgnt::SetSoftType(std::string_view softType) { softType_ = win::AsciiLower(softType); }

// Stores the report before calling the handler, so RepeatLastProgress can send it again, even when
// no handler was set at the time of the report.
void TCloudDataMgnt::Progress(const std::string& text, int position) const {
  lastProgressText_ = text;
  lastProgressPosition_ = position;
  if (onProgress_) onProgress_(text, 100, position);
}

void TCloudDataMgnt::RepeatLastProgress() const {
  // A negative stored position means there is nothing to repeat.
  if (onProgress_ && lastProgressPosition_ >= 0) onProgress_(lastProgressText_, 100, lastProgressPosition_);
}

// Drops the loaded tables, sequence settings, union list, export state and cached id. Plain
// settings such as ExportPath and PackFileName are not touched here; LoadConfig resets those
// itself.
void TCloudDataMgnt::Clear() {
  // The index holds raw pointers into tables_, so it is emptied before the objects are destroyed.
  tableIndex_.clear();
  tables_.clear();
  SeqTableCfg = {};
  NsrsbhSeqTableCfg = {};
  UnionSubSys.Clear();
  ClearExportState();
  NsrIDCache = kNoNsrID;
}

TTableItem* TCloudDataMgnt::GetTableByIdx(int i) const {
  if (i < 0 || i >= TableCount()) Fail("GetTableByIdx异常！");
  return tables_[static_cast<size_t>(i)].get();
}

// The lookup is exact. LoadConfig registers names in lower case, so a caller has to lower-case the
// name first. An unknown name gives null.
TTableItem* TCloudDataMgnt::FindTable(std::string_view name) const {
  const auto it = tableIndex_.find(std::string(name));
  return it == tableIndex_.end() ? nullptr : it->second;
}

// Returns the existing table or creates one, stored under the name exactly as passed. The
// unique_ptr keeps the address fixed, which the raw pointer in tableIndex_ depends on.
TTableItem* TCloudDataMgnt::AddTable(std::string_view name) {
  if (TTableItem* t = FindTable(name)) return t;
  tables_.push_back(std::make_unique<TTableItem>());
  TTableItem* item = tables_.back().get();
  item->TableName = std::string(name);
  tableIndex_.emplace(item->TableName, item);
  return item;
}

bool TCloudDataMgnt::LoadConfigFile(const std::string& fileName) {
  try {
    if (!win::FileExists(fileName)) Fail("文件" + fileName + " 不存在！");
    const std::optional<std::string> text = win::ReadFileBytes(fileName);
    if (!text) Fail("文件" + fileName + " 读取失败！");
    return LoadConfig(*text);
  } catch (const std::exception& e) {
    // A std::exception from reading or parsing leaves here as ECloudDataError with this prefix in
    // front of its message. Callers that use LoadConfig directly get the message without the
    // prefix.
    Fail(std::string("TCloudDataMgnt,读配置异常：") + e.what());
  }
}

// Replaces the whole rule model from XML text. The old state is discarded before parsing, so after
// an exception the object holds defaults or a partly read model, not the previous configuration.
// Failure is reported only by exception; the return value is always true.
bool TCloudDataMgnt::LoadConfig(std::string_view xmlText) {
  Clear();
  ExportPath.clear();
  ConnectName.clear();
  MakeDataDll.clear();
  MakeDataFun.clear();
  GetDataInfoFun.clear();
  OnDealEvent.clear();
  MonthAmount = 10;
  BackupEnable = true;
  PackFileName.clear();

  std::unique_ptr<pugi::xml_document> doc;
  try {
    doc = brantle::LoadXmlDocumentFromXML(xmlText);
  } catch (const std::exception& e) {
    // A text without any element is a file without a root, whatever the parser calls it.
    if (std::string_view(e.what()).find("No document element") != std::string_view::npos) Fail("未找到ＸＭＬ根结点！");
    Fail(e.what());
  }
  const pugi::xml_node root = doc->document_element();
  if (!root) Fail("未找到ＸＭＬ根结点！");

  ExportPath = Attr(root, "ExportPath");
  ConnectName = Attr(root, "ConnectName");
  MakeDataDll = Attr(root, "MakeDataDll");
  MakeDataFun = Attr(root, "MakeDataFun");
  GetDataInfoFun = Attr(root, "GetDataInfoFun");
  OnDealEvent = Attr(root, "OnDealEvent");
  int amount = 0;
  if (!ParseInt(Attr(root, "MonthAmount"), amount)) amount = 0;
  // A missing, non-numeric, zero or negative MonthAmount falls back to 10; "12" stays 12.
  MonthAmount = amount < 1 ? 10 : amount;
  // Backup is on unless the attribute is exactly "0", so a missing attribute leaves it on.
  BackupEnable = Attr(root, "BackupEnable") != "0";

  if (const pugi::xml_node seq = Child(root, "SeqTable")) {
    SeqTableCfg.TableName = Attr(seq, "TableName");
    SeqTableCfg.TableField = Attr(seq, "TableField");
    SeqTableCfg.SeqField = Attr(seq, "SeqField");
  }
  if (const pugi::xml_node seq = Child(root, "NsrsbhSeqTable")) {
    NsrsbhSeqTableCfg.TableName = Attr(seq, "TableName");
    NsrsbhSeqTableCfg.NsrsbhField = Attr(seq, "NsrsbhField");
    NsrsbhSeqTableCfg.SeqField = Attr(seq, "SeqField");
    NsrsbhSeqTableCfg.djxhField = Attr(seq, "djxhField");
  }

  // If ExportConfig is absent this is a null node, whose attributes read as "", so the load stops
  // at the PackFileName check below.
  const pugi::xml_node exportCfg = Child(root, "ExportConfig");
  PackFileName = win::AsciiLower(Attr(exportCfg, "PackFileName"));
  if (PackFileName.empty()) Fail("PackFileName未配置，不能为空！");
  for (pugi::xml_node t = exportCfg.first_child(); t; t = t.next_sibling()) {
    if (!IsElement(t, "Table")) continue;
    if (!HasAttr(t, "TableName")) Fail("XML配置有误，未找到TableName!");
    const std::string name = win::AsciiLower(Attr(t, "TableName"));
    // A present but empty TableName skips the table quietly, while a missing attribute is an
    // error.
    if (name.empty()) continue;
    // Two Table elements of the same name feed one item: their fields and sub-tables merge, and
    // their rules share a single set of keys.
    TTableItem* item = AddTable(name);
    for (pugi::xml_node c = t.first_child(); c; c = c.next_sibling()) {
      if (IsElement(c, "Fields")) {
        ReadFields(c, *item);
      } else if (IsElement(c, "DataExpRule")) {
        for (pugi::xml_node r = c.first_child(); r; r = r.next_sibling()) {
          if (!IsElement(r, "Rule")) continue;
          TDataExpRule rule;
          rule.BusinessMonth = Attr(r, "BusinessMonth");
          rule.PackName = Attr(r, "PackName");
          rule.SubGroupName = Attr(r, "subGroupName");
          rule.Filter = Attr(r, "Filter");
          rule.RestoreFilter = Attr(r, "RestoreFilter");
          const std::string key = ExpRuleKey(rule.PackName, rule.SubGroupName, rule.BusinessMonth);
          // A false result from Add is taken as a key already in use, and the load is aborted
          // instead of letting one rule replace another.
          if (!item->Rules.Add(key, rule)) {
            Fail("规则配置中出现重复：sPackName=" + rule.PackName + ";sSubGroupName=" + rule.SubGroupName);
          }
        }
      } else if (IsElement(c, "SubTables")) {
        for (pugi::xml_node s = c.first_child(); s; s = s.next_sibling()) {
          if (!IsElement(s, "SubTable")) continue;
          const std::string subName = win::AsciiLower(Attr(s, "TableName"));
          if (subName.empty()) continue;
          TTableItem* sub = item->AddSubTable(subName);
          // Only the Fields child of a sub-table is read; rules or further sub-tables nested
          // inside it are ignored.
          if (const pugi::xml_node fields = Child(s, "Fields")) ReadFields(fields, *sub);
        }
      }
    }
  }

  if (const pugi::xml_node unionCfg = Child(root, "UnionConfig")) {
    int position = 0;
    for (pugi::xml_node s = unionCfg.first_child(); s; s = s.next_sibling()) {
      if (s.type() != pugi::node_element) continue;
      // Counts every child element from 0, including those that are not SubSys, so the logged
      // number is the element's place within UnionConfig.
      const int at = position++;
      if (!IsElement(s, "SubSys")) continue;
      const std::string code = Attr(s, "SubCode");
      if (code.empty() || !HasAttr(s, "PackFileName")) {
        WriteCloudLog("UnionConfig配置有问题！第%d项", {at});
        continue;
      }
      std::string pack = win::AsciiLower(Attr(s, "PackFileName"));
      // An empty PackFileName means the main pack name. This relies on ExportConfig having been
      // read earlier in the method.
      if (pack.empty()) pack = PackFileName;
      TStrOrderListNode<TUnionSubSys>* node = nullptr;
      // For a repeated SubCode the later entry wins: the stored node is updated in place and the
      // repeat is logged, without stopping the load.
      if (UnionSubSys.Find(code, node)) {
        WriteCloudLog("UnionConfig配置有问题,发现了重复的配置！%s %s", {code, pack});
        node->Data.SubSys = code;
        node->Data.PackFileName = pack;
      } else {
        UnionSubSys.Add(code, TUnionSubSys{code, pack, nullptr});
      }
    }
  }
  return true;
}

// Joins BaseDir and ExportPath with forward slashes. Leading slashes of ExportPath are removed so
// the join has just one: "C:\app" and "\exp" give "C:/app/exp/". If both are empty the result
// stays empty instead of becoming "/".
std::string TCloudDataMgnt::GetExportDir() const {
  std::string base = Slashed(BaseDir);
  std::string path = Slashed(ExportPath);
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  if (!base.empty() && base.back() != '/') base += "/";
  std::string dir = base + path;
  if (!dir.empty() && dir.back() != '/') dir += "/";
  return dir;
}

// ---- export-run state

TDirGroupData* TCloudDataMgnt::RegisterFileInfo(TTvFileInfo& info, bool addToList) {
  // Writes into the caller's object as well, and happens before the copy below so that the stored
  // entry carries the directory too.
  if (info.ExtInfo.CloudDir.empty()) info.ExtInfo.CloudDir = MakeCloudDir(info);
  TTvFileInfo* stored = nullptr;
  if (addToList) {
    // The list owns a copy, so later changes to the caller's info do not reach it. Groups keep raw
    // pointers to these copies, which stay valid while the vector grows.
    ExportedFiles.push_back(std::make_unique<TTvFileInfo>(info));
    stored = ExportedFiles.back().get();
  }
  PackDirs.Add(info.ExtInfo.CloudDir, 0);
  // Files that share a cloud directory and pack entry name form one group, for example
  // "/s/a/t/1/2023/" followed by "[x][p].pck".
  const std::string key = info.ExtInfo.CloudDir + info.ExtInfo.PackEntryName;
  TStrOrderListNode<std::unique_ptr<TDirGroupData>>* node = nullptr;
  if (!FileGroups.Find(key, node)) {
    auto group = std::make_unique<TDirGroupData>();
    // The group keeps the info of the first file registered under its key; later files do not
    // alter it.
    group->Info = info;
    FileGroups.Add(key, std::move(group));
    FileGroups.Find(key, node);
  }
  TDirGroupData* group = node->Data.get();
  // With addToList false the group is found or created, but no file is attached to it. The
  // returned pointer is valid until ClearExportState.
  if (stored) group->Files.push_back(stored);
  return group;
}

// Groups go first because they point into ExportedFiles. Pointers obtained from RegisterFileInfo
// are dangling after this call.
void TCloudDataMgnt::ClearExportState() {
  FileGroups.Clear();
  PackDirs.Clear();
  ExportedFiles.clear();
  SeqCache.clear();
}

// ---- statements

std::vector<std::string> TCloudDataMgnt::CreateTableStatements(bool notSqlite) {
  // Both branches create the same three tables in different dialects. The first uses Now() and
  // gives several TVDataRecord columns a '-' default; the SQLite one uses datetime('now',
  // 'localtime') and ON CONFLICT FAIL. A column added to one branch is needed in the other too.
  if (notSqlite) {
    return {
        "CREATE TABLE FileVerMgnt ([guid] varchar(50) NOT NULL PRIMARY KEY, spaceName varchar(200) NOT NULL, "
        "businessMonth varchar(40) NOT NULL, packName varchar(200) NOT NULL, areaCode varchar(20) NOT NULL, "
        "softType varchar(20) NOT NULL, djxh varchar(100) NOT NULL, Ver integer NOT NULL, "
        "CONSTRAINT FileVerMgnt_KEY UNIQUE (spaceName, businessMonth, packName, areaCode, softType, djxh))",
        "CREATE TABLE FileMgntDetail (pguid varchar(50) NOT NULL, FileName varchar(200) NOT NULL, "
        "subGroupName varchar(200) NOT NULL, tableName varchar(100) NOT NULL, modifyGuid varchar(50) NOT NULL, "
        "CONSTRAINT FileMgntDetail_KEY UNIQUE (FileName, pGuid))",
        "CREATE TABLE TVDataRecord (TableName varchar(200) NOT NULL, RegID varchar(100) NOT NULL, "
        "subGroupName varchar(200) NOT NULL DEFAULT '-', BusinessMonth varchar(15) NOT NULL DEFAULT '-', "
        "Filter Text NOT NULL DEFAULT '-', RestoreFilter Text NOT NULL DEFAULT '-', PackName varchar(255) NOT NULL, "
        "Nsrsbh varchar(30) NOT NULL, Tag int NOT NULL DEFAULT 0, [Time] datetime DEFAULT Now(), "
        "CONSTRAINT PKMAINKEY UNIQUE (TableName, RegID, subGroupName, BusinessMonth, Filter, RestoreFilter, "
        "PackName, Nsrsbh, Tag))",
    };
  }
  return {
      "CREATE TABLE \"FileVerMgnt\" (\"guid\" varchar(50) NOT NULL, \"spaceName\" varchar(200) NOT NULL, "
      "\"businessMonth\" varchar(40) NOT NULL, \"packName\" varchar(200) NOT NULL, \"areaCode\" varchar(20) NOT NULL, "
      "\"softType\" varchar(20) NOT NULL, \"djxh\" varchar(100) NOT NULL, \"Ver\" integer NOT NULL, "
      "PRIMARY KEY (\"guid\"), "
      "CONSTRAINT \"FileVerMgnt_KEY\" UNIQUE (\"spaceName\" ASC, \"businessMonth\" ASC, \"packName\" ASC, "
      "\"areaCode\" ASC, \"softType\" ASC, \"djxh\" ASC) ON CONFLICT FAIL)",
      "CREATE TABLE \"FileMgntDetail\" (\"pguid\" varchar(50) NOT NULL, \"FileName\" varchar(200) NOT NULL, "
      "\"subGroupName\" varchar(200) NOT NULL, \"tableName\" varchar(100) NOT NULL, "
      "\"modifyGuid\" varchar(50) NOT NULL, "
      "CONSTRAINT \"FileMgntDetail_KEY\" UNIQUE (\"FileName\" ASC, \"pguid\" ASC) ON CONFLICT FAIL)",
      "CREATE TABLE \"TVDataRecord\" (\"TableName\" varchar(200) NOT NULL, \"RegID\" varchar(100) NOT NULL, "
      "\"subGroupName\" varchar(200), \"BusinessMonth\" varchar(15), \"Filter\" varchar(2000), "
      "\"RestoreFilter\" varchar(2000), \"PackName\" varchar(255), \"Nsrsbh\" varchar(30), "
      "\"Tag\" INTEGER NOT NULL DEFAULT 0, \"Time\" datetime DEFAULT (datetime('now', 'localtime')), "
      "CONSTRAINT \"PKMAINKEY\" PRIMARY KEY (\"TableName\" ASC, \"RegID\" ASC, \"subGroupName\" ASC, "
      "\"BusinessMonth\" ASC, \"Filter\" ASC, \"RestoreFilter\" ASC, \"PackName\" ASC, \"Nsrsbh\" ASC, \"Tag\" ASC) "
      "ON CONFLICT FAIL)",
  };
}

// Builds one statement over TVDataRecord: kind 0 selects the records, 1 deletes them, and any
// other value lists distinct months. All share the same conditions, so a delete covers the rows
// that a select with the same arguments would return. An empty packName is replaced in the
// caller's variable by the configured one.
std::string TCloudDataMgnt::ModifyRecordSQL(const std::vector<std::string>& months, int kind, std::string& packName,
                                            std::vector<std::string>& params) const {
  std::string sql;
  switch (kind) {
    case 0:
      sql = " Select  BusinessMonth, TableName, RegID,subGroupName, Filter, RestoreFilter, PackName,nsrsbh, Tag ,Time";
      // The row id column is requested only for SQLite, where _ROWID_ is built in.
      if (!notSqlite_) sql += ", _ROWID_ rowid";
      break;
    case 1:
      sql = " delete ";
      break;
    default:
      sql = "select distinct businessMonth ";
      break;
  }
  sql += "  from TVDataRecord";
  if (djxh_.empty()) Fail("TCloudDataMgnt.ExportDatas djxh不能为空！");
  params.clear();
  sql += " where Tag <> 2  and RegID = ?";
  // Parameters are positional and must be pushed in the order of their question marks: djxh, then
  // months, then pack name.
  params.push_back(djxh_);
  std::string list;
  for (const std::string& m : months) {
    std::string month = win::Trim(m);
    if (month.empty()) continue;
    // Records that are not tied to a month are matched by "-", so "full" is translated. Months
    // "202301" and "full" give "in (?, ?)" with "202301" and "-".
    if (month == "full") month = "-";
    if (!list.empty()) list += ", ";
    list += "?";
    params.push_back(month);
  }
  // If months is empty or holds only blanks, no month condition is added and the statement applies
  // to every month, for a delete as well.
  if (!list.empty()) sql += " and BusinessMonth in (" + list + ")";
  if (packName.empty()) {
    packName = PackFileName;
    // Falling back to the default pack also takes in rows stored under '-'. A pack named by the
    // caller matches that name alone.
    sql += " and packname in ('-' , ?)";
  } else {
    sql += " and packname in (?)";
  }
  params.push_back(packName);
  return sql;
}

}  // namespace corvell::cloud
