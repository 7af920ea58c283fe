#pragma once
// TCloudDataMgnt: the data engine of the cloud backup for one sub-system of one company.
// It reads the sub-system's backup rule file ("CloudConfig.xml"), holds the rule model
// (the configured tables, their fields, sub-tables and export rules), exports tables into
// pack files, stores the change records the sub-system appends and runs export runs over
// the changed months and the linked sub-systems.
//
// Failures raise ECloudDataError with the texts the callers show; the listed log lines go
// to the cloud log. One engine is used by one thread at a time (its owner's); a linked
// engine is driven by the engine that links it.
//
// Paths: the engine builds native paths ("/" separated); folders the rule file gives in the
// Windows form ("CloudExport\") are converted.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/orderlist.h"

namespace brantle::db {
class TDBConnection;
class TDBQuery;
class TDBCommand;
}  // namespace brantle::db

namespace corvell::cloud {

class TBaseDataPackInf;
class TCloudDataMgnt;
struct TDBTable;

class ECloudDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The table that holds the last used key number per table: one row per table, the
// table's name in TableField, the number in SeqField.
struct TSeqTableCfg {
  std::string TableName;
  std::string TableField;
  std::string SeqField;
};

// The table that gives each taxpayer number a small integer id.
struct TNsrsbhSeqTableCfg {
  std::string TableName;
  std::string NsrsbhField;
  std::string SeqField;
  std::string djxhField;
};

struct TFieldConfig {
  std::string FieldName;        // lower case
  std::string ParentFieldName;  // lower case; the corresponding field of the parent table
  uint8_t IptType = 0;          // a TFieldIptType of the data packs (0: FINone)
  bool IsKeyField = false;
  bool IsLinkField = false;
  bool IsGroup = false;
};

// BusinessMonth: "kjny" (months "YYYYMM"), "kjyear" (years "YYYY") or "" (no month).
struct TDataExpRule {
  std::string BusinessMonth;
  std::string PackName;
  std::string SubGroupName;
  std::string Filter;
  std::string RestoreFilter;
};

// The key of a rule in TTableItem::Rules.
std::string ExpRuleKey(std::string_view packName, std::string_view subGroupName, std::string_view businessMonth);

// One configured table (or sub-table).
class TTableItem {
 public:
  TTableItem();
  ~TTableItem();
  TTableItem(const TTableItem&) = delete;
  TTableItem& operator=(const TTableItem&) = delete;

  std::string TableName;    // lower case
  std::string ParentTable;  // the parent's name for a sub-table, else ""
  std::vector<std::unique_ptr<TFieldConfig>> Fields;
  std::vector<std::unique_ptr<TTableItem>> SubTables;
  std::shared_ptr<TBaseDataPackInf> Pack;  // made on the first export, reused for the next
  TStrOrderList<TDataExpRule> Rules;       // ExpRuleKey -> rule
  TTableItem* Parent = nullptr;

  int FieldCount() const { return static_cast<int>(Fields.size()); }
  int SubTableCount() const { return static_cast<int>(SubTables.size()); }
  int RuleCount() const { return Rules.Count(); }
  TFieldConfig* FindField(std::string_view name) const;
  // The field of that (lower-cased) name, appended when missing.
  TFieldConfig* AddField(std::string_view name);
  // The sub-table of that (lower-cased) name, appended (Parent and ParentTable set) when
  // missing.
  TTableItem* AddSubTable(std::string_view name);

  TFieldConfig* GetFieldByIdx(int i) const;     // "GetFieldByIdx下标越界：" + i
  TTableItem* GetSubTableItem(int i) const;     // "GetSubTableItem下标越界！" + i
  TDataExpRule& GetExpRuleItem(int i) const;    // "GetExpRuleItem下标越界" + i + "/" + count
  // The i-th field whose mode is not FINone ("GetIptTypeField下标越界！" + i).
  void GetIptTypeField(int i, std::string& name, uint8_t& mode) const;
  int IptTypeFieldCount() const;
  // The i-th field that is a link field and not a group field ("GetLinkField下标越界！" + i).
  TFieldConfig* GetLinkField(int i) const;
  int LinkFieldCount() const;

  // The key fields joined by ","; "parent=child" of the link fields and of the group
  // fields, joined by ",".
  std::string KeyFieldList() const;
  std::string LinkFieldList() const;
  std::string GroupFieldList() const;
};

struct TUnionSubSys {
  std::string SubSys;
  std::string PackFileName;
  TCloudDataMgnt* Mgnt = nullptr;  // the linked engine, set by LinkUnionSubSys
};

// The detail part of a pack file record.
struct TDetailInfo {
  std::string SubSys;
  std::string SubGroupName;  // default "all"
  std::string TableName;
  std::string ModifyGuid;        // GUID of this file's content
  std::string ServerModifyGuid;  // the cloud copy's GUID (set by the cloud client)
};

// The names derived from a pack file record.
struct TExtInfo {
  std::string ArchiveDir;
  std::string CloudDir;
  std::string PackEntryName;
  std::string FileName;
  std::string FileNameNoMonth;
};

// One pack file.
struct TTvFileInfo {
  std::string VerGuid;    // the archive's version row (kept by the cloud client)
  std::string LocalFile;  // the pack file
  std::string SpaceName;  // "def" for packs
  std::string AreaCode;
  std::string SoftType;       // lower case
  std::string BusinessMonth;  // "YYYYMM", "YYYY" or "full"
  std::string YearGroup;      // the year the month is filed under with year grouping
  std::string Nsrsbh;
  std::string Djxh;
  std::string PackName;  // archive name, lower case (default "tvdata")
  TDetailInfo DetailInfo;
  bool NeedRestore = false;
  bool Conflict = false;
  TExtInfo ExtInfo;
  std::string ServerFile;  // the downloaded cloud copy (set by the cloud client)
  bool Done = false;
};

// One archive of an export run: a copy of the first record registered for it, and its
// files (records owned by the engine's ExportedFiles).
struct TDirGroupData {
  TTvFileInfo Info;
  std::vector<TTvFileInfo*> Files;
  std::string PackPath;
  std::string ServerPackPath;
};

// Names derived from a record, all lower-cased.
std::string MakeExpFileName(std::string_view subSys, std::string_view table, std::string_view subGroup,
                            std::string_view month);
std::string MakeExpFileNameNoMonth(std::string_view subSys, std::string_view table, std::string_view subGroup);
std::string MakePackEntryName(std::string_view subSys, std::string_view packName);
// "/" + space + "/" + area + "/" + soft type + "/" + djxh + "/" + (year group, else month) + "/".
std::string MakeCloudDir(const TTvFileInfo& info);
// space + "/" + area + "/" + djxh + "/" + (year group, else month) + "/".
std::string MakeLocalGroupDir(const TTvFileInfo& info);
// The export folder + "archives/" + the local group folder (the part after the export
// folder lower-cased).
std::string MakeArchiveDir(std::string_view exportDir, const TTvFileInfo& info);
// The year a period is filed under: "YYYYMM" (year above 1000) of months 01 to 11 the year
// before, of month 12 its own year; a year "YYYY" above 1000 itself; anything else "".
std::string YearOfMonth(std::string_view month);
// Fills FileName, FileNameNoMonth, PackEntryName and CloudDir of the record (and ArchiveDir
// when an export folder is given) from its other members.
void FillDerivedNames(TTvFileInfo& info, std::string_view exportDir);

// The contents of the first two bracket pairs of a name ("[m7][tvdata].pck"); true when
// both are not empty.
bool ParsePackEntryName(std::string_view text, std::string& first, std::string& second);
// "/space/area/soft type/djxh/month/": the trimmed segments into SpaceName, AreaCode,
// SoftType, Djxh and BusinessMonth in order; true when all five are there. A path of five
// characters or fewer is logged ("传入的目录%s 不合法") and refused.
bool ParseCloudDir(std::string_view path, TTvFileInfo& info);
// An index line "name|guid": the name's four brackets are the sub-system code, table,
// sub-group and month. True when code, table, sub-group, name and guid are not empty.
bool ParseIndexLine(std::string_view line, std::string& name, std::string& guid, std::string& subSys,
                    std::string& table, std::string& subGroup, std::string& month);
// The name of an archive's index entry.
inline constexpr const char* kFilesIdxName = "FilesIdx.cfg";

// One row of FileVerMgnt / FileMgntDetail as loaded by RefreshVerInfo.
struct TFileVerRow {
  std::string guid, spaceName, businessMonth, packName, areaCode, softType, djxh;
  int64_t Ver = 0;
};
struct TFileDetailRow {
  std::string pGuid, FileName, subGroupName, tableName, modifyGuid;
};

// A date "YYYY-MM-DD" with an optional time "HH:mm:ss" as a date-time value. The first
// failure in the process is logged ("转换日期%s 出错:%s 现在尝试特殊处理") and switches the
// process into a lenient mode in which a trailing weekday ("-星期" or " 星期" and one
// character) is removed before converting; a text that still does not convert raises.
double StrToDateTimeEx(std::string_view text);
bool DateLenientMode();
void ResetDateLenientModeForTests();

// The kind of a change-record or export month: "kjny" (six characters), "kjyear" (four),
// "" for "-", "" and "full"; any other raises "不被支持的BusinessMonth=" + month.
std::string MonthKind(std::string_view month);

// The library functions of a sub-system's data library ("extern \"C\"", GBK texts).
using TMakeDataFunc = bool (*)(const char* djxh, const char* nsrsbh, const char* startMonth, const char* endMonth);
using TGetDataBusinessMonthsFunc = bool (*)(const char* djxh, const char* nsrsbh, int count, char* buffer);
using TOnDealEventFunc = bool (*)(const char* code, const char* const* values, int highIndex, const char* text);
inline constexpr int kBusinessMonthsBufferSize = 10240;

class TCloudDataMgnt {
 public:
  using TProgressFunc = std::function<void(const std::string& text, int maximum, int position)>;

  TCloudDataMgnt();
  ~TCloudDataMgnt();
  TCloudDataMgnt(const TCloudDataMgnt&) = delete;
  TCloudDataMgnt& operator=(const TCloudDataMgnt&) = delete;

  // ---- identity (set by the owner before use)
  void SetSoftType(std::string_view softType);  // stored lower-cased
  const std::string& SoftType() const { return softType_; }
  void SetDjxh(std::string_view djxh) { djxh_ = std::string(djxh); }
  const std::string& Djxh() const { return djxh_; }
  std::string Nsrsbh;
  std::string SubSysCode;
  std::string AreaCode;
  std::string BaseDir;  // the sub-system's folder; ends with a separator

  // ---- settings from the rule file
  std::string ExportPath;
  std::string ConnectName;
  std::string MakeDataDll;
  std::string MakeDataFun;
  std::string GetDataInfoFun;
  std::string OnDealEvent;
  int MonthAmount = 10;
  bool BackupEnable = true;
  std::string PackFileName;  // lower case
  TSeqTableCfg SeqTableCfg;
  TNsrsbhSeqTableCfg NsrsbhSeqTableCfg;

  TStrOrderList<TUnionSubSys> UnionSubSys;  // sub-system code -> link

  // The taxpayer id; kNoNsrID while not fetched.
  static constexpr int64_t kNoNsrID = 99999999;
  int64_t NsrIDCache = kNoNsrID;

  // ---- set-up and access
  // Empties the rule model, both sequence settings, UnionSubSys and the export-run state;
  // NsrIDCache back to 99999999.
  void Clear();
  // "传入的连接不能为空!" for nullptr. The connection stays the caller's.
  void SetDBConnection(brantle::db::TDBConnection* connection);
  brantle::db::TDBConnection* DBConnection() const { return connection_; }
  bool NotSqlite() const { return notSqlite_; }
  // Every report passes maximum 100.
  void SetOnProgress(TProgressFunc callback) { onProgress_ = std::move(callback); }
  void Progress(const std::string& text, int position) const;

  // "文件" + name + " 不存在！" for a missing file; every error of reading it raised as
  // "TCloudDataMgnt,读配置异常：" + message.
  bool LoadConfigFile(const std::string& fileName);
  bool LoadConfig(std::string_view xmlText);

  int TableCount() const { return static_cast<int>(tables_.size()); }
  TTableItem* GetTableByIdx(int i) const;  // "GetTableByIdx异常！"
  TTableItem* FindTable(std::string_view name) const;
  TTableItem* AddTable(std::string_view name);

  // ---- database
  // Creates FileVerMgnt, FileMgntDetail and TVDataRecord, ignoring errors (they exist).
  void CreateTables();
  // The statements CreateTables runs, in the connection's dialect.
  static std::vector<std::string> CreateTableStatements(bool notSqlite);
  // description + "[" + sql + "]失败：" + error on failure.
  void ExecSQL(const std::string& sql, const std::string& description);
  // BaseDir + ExportPath with one separator between them and a trailing one.
  std::string GetExportDir() const;
  void StartTransaction();
  void CommitTransaction();
  void RollbackTransaction();
  int64_t GetNsrID();

  // Every "@nsrsbh", "@kjny", "@kjyear", "@kjmonth", "@nsrid" (case ignored) replaced by its
  // value; "@nsrid" always takes GetNsrID. A value that holds anything but letters, digits,
  // "_" and "-" raises "宏参数值不合法：" + value before anything is replaced.
  std::string ReplaceMacros(const std::vector<std::string>& values, std::string_view filter);
  // "@nsrsbh" takes Nsrsbh, positions 1 to 3 the values' entries 1 to 3.
  std::string ReplaceMacrosOfCurrent(const std::vector<std::string>& values, std::string_view filter);
  // [nsrsbh, month, its characters 1-4, its characters 5-6, GetNsrID].
  std::vector<std::string> MacroValues(std::string_view nsrsbh, std::string_view month);
  // The values XML-escaped and joined by "`".
  static std::string OtherParamText(const std::vector<std::string>& values);

  bool ExportOneData(const std::string& month, const std::string& tableName, const std::string& otherParam,
                     const std::vector<std::string>& macroValues, const std::string& packName,
                     const std::string& restoreFilter, const std::string& filter, const std::string& subGroupName,
                     const std::string& djxh);
  void ExportSubTabels(TBaseDataPackInf& pack, TTableItem& item, const std::vector<std::string>& macroValues,
                       const std::string& restoreFilter, const std::string& filter);

  // ---- export-run state
  std::vector<std::unique_ptr<TTvFileInfo>> ExportedFiles;
  TStrOrderList<std::unique_ptr<TDirGroupData>> FileGroups;  // CloudDir + PackEntryName -> group
  TStrOrderList<int> PackDirs;                               // the run's distinct cloud folders
  // Adds a copy of the record to ExportedFiles and to its group when addToList is set;
  // CloudDir computed when empty (also in the caller's record). Returns the group.
  TDirGroupData* RegisterFileInfo(TTvFileInfo& info, bool addToList);
  void ClearExportState();
  int ExportedFileCount() const { return static_cast<int>(ExportedFiles.size()); }

  // ---- file groups, archives and versions
  int GetPackItemCount() const { return FileGroups.Count(); }
  TDirGroupData* GetPackItem(int i) const;  // "GetPackItem下标越界：" + i + "/" + count
  TDirGroupData* FindPackItem(std::string_view key) const;  // key trimmed and lowered; nullptr when absent
  int GetPackDirCount() const { return PackDirs.Count(); }
  std::string GetPackDir(int i) const;  // same text as GetPackItem
  // The file of the group whose FileNameNoMonth (byNoMonth) or FileName equals the name
  // (ASCII case ignored); nullptr when none.
  static TTvFileInfo* FindFileInGroup(const TDirGroupData* group, std::string_view name, bool byNoMonth);
  // The export folder + "temp/" / "StandBy/", created on demand ("创建目录：" + folder + " 失败!").
  std::string GetTempDir() const;
  std::string GetStandByDir() const;
  // Deletes the files (not folders) directly in the folder whose extension equals ext
  // (".exp" or "exp"; ASCII case ignored).
  static void DeleteFilesByExt(const std::string& folder, std::string_view ext);
  // Zips every group into StandBy/<local group folder>/<PackEntryName> with its index
  // entry "FilesIdx.cfg" (a group whose cloud copy wins gets the downloaded archive). Each
  // archive is read back (consistency check, index, entries) before it counts as built.
  void PackFiles(int progressBase, int progressSpan);
  void DeletePackFiles();
  // Loads this company's version and detail rows (a snapshot; writes go to the database
  // and are mirrored into it).
  void RefreshVerInfo();
  // Read mode: the archive's version (-1 when unknown), its guid and the file's modify
  // guid. Set mode: stores version (and, unless it is kMaxPackVer, the file's modify guid).
  int64_t GetPackFileVer(const TTvFileInfo& info, int64_t version, bool setMode, std::string& modifyGuid,
                         std::string& guid);
  int64_t SetPackFileVer(const TTvFileInfo& info, int64_t version, std::string& modifyGuid, std::string& guid) {
    return GetPackFileVer(info, version, true, modifyGuid, guid);
  }
  static constexpr int64_t kMaxPackVer = 2147483647;
  void EnsureVersionRecord(const std::string& month);
  std::string GetModifyGuidOfFile(const std::string& pGuid, const std::string& fileName) const;
  void SetPackDetailFileModiGuid(const TTvFileInfo& info, const std::string& pGuid, const std::string& modifyGuid);
  int64_t GetMaxVer();  // -100 when the query fails or gives no row
  bool GetVersionMonths(std::vector<std::string>& list, bool onlyOne);
  // "businessMonth||Ver|" per version row of the months (all rows without months).
  void GetPackVersions(const std::vector<std::string>& months, std::vector<std::string>& list);

  // ---- key numbers for restored rows
  // Lower-cased table name -> the last key number used.
  std::unordered_map<std::string, int64_t> SeqCache;
  // SeqCache from the sequence table (SeqTableCfg): "LoadSeqs失败：" + error.
  void LoadSeqs();
  // The next key of a table numbered by the sequence table. Cached: the cached number + 1,
  // and on first use the sequence row advanced once for all rowCount rows. Not cached: at
  // least 2 and at least the table's largest keyField + 1; on first use a sqlite_sequence
  // row for the whole pack is inserted. The cache keeps the new number.
  int64_t NextSeqNo(const std::string& table, const std::string& keyField, int64_t rowCount, bool firstUse);
  // The next key of a table numbered by its own largest key (read on first use).
  int64_t GetSeqNoInSelfTable(const std::string& table, const std::string& field, bool firstUse);

  // ---- restore of downloaded packs
  // Restores one pack file of a sub-system (this engine's own code, else a linked engine's)
  // into the local tables: the rows its local rule selects for the current company are
  // deleted and the pack's rows inserted; the number of rows inserted (0 with the backup
  // switched off or no engine for the code). The pack is refused before anything is
  // deleted when it belongs to another taxpayer, names a table or field the local rule
  // model or table does not have, or its table's local filter does not limit the rows to
  // the company. Opens no transaction: the caller wraps it and runs VerifyRestores
  // before it commits. The two-argument form takes the file's record (pack, sub-group and
  // month) from the registered files (LocalFile or ServerFile equal to the name).
  int RestoreDatas(const std::string& subSys, const std::string& fileName);
  int RestoreDatas(const std::string& subSys, const std::string& fileName, const TTvFileInfo& info);
  // Settles a group's conflicting files and restores every file that needs it.
  void DealConflict(TDirGroupData* group, bool keepLocal);
  // Every table a restore since the transaction began wrote (in this engine and the linked
  // ones): its delete filter selects exactly the rows restored into it, else raises
  // "恢复失败！数据包中有不属于当前范围的数据".
  void VerifyRestores();
  // Forgets what VerifyRestores checks (done by the transaction calls).
  void ClearRestoreChecks();
  int RestoreCheckCount() const { return static_cast<int>(restoreChecks_.size()); }
  // Calls the progress callback again with its last text and position.
  void RepeatLastProgress() const;
  // Tests only: called after each row a restore inserts, with the rows inserted so far.
  std::function<void(int64_t rows)> AfterRestoreRowForTests;

  const std::vector<TFileVerRow>& VersionRows() const { return verRows_; }
  const std::vector<TFileDetailRow>& DetailRows() const { return detailRows_; }

  // ---- change records and export runs
  // kind 0: the records (with their row id), 1: their deletion, 2: their distinct months.
  // The statement's values are bound: months and packName go to `params` in order
  // (djxh first). An empty packName becomes PackFileName (also for the caller).
  std::string ModifyRecordSQL(const std::vector<std::string>& months, int kind, std::string& packName,
                              std::vector<std::string>& params) const;
  void AppendModifyRecord(const std::string& tableName, const std::string& regID, bool retry, const std::string& nsrsbh,
                          const std::string& packName, const std::string& restoreFilter, const std::string& filter,
                          const std::string& businessMonth, const std::string& subGroupName);
  bool GetModifyMonths(int year, std::vector<std::string>& list);
  void DeleteModifyRecords(const std::vector<std::string>& months, const std::string& packName);
  // RegID -> Nsrsbh.
  void GetRegIDs(std::vector<std::pair<std::string, std::string>>& list);
  int ExportDatas(const std::vector<std::string>& months, bool useGivenMonths, int progressSpan, int progressBase,
                  const std::string& packName);
  bool LinkUnionSubSys(const std::string& code, TCloudDataMgnt* engine);
  void UnlinkUnionSubSys();
  TCloudDataMgnt* GetUnionMgnt(const std::string& code) const;
  static bool NeedsYearTranslation(const TCloudDataMgnt& engine, const TCloudDataMgnt& linked);

  bool CallMakeData(const std::vector<std::string>& months);
  bool CallGetDataBusinessMonths(int count, std::vector<std::string>& list);
  bool CallOnDealEvent(const std::string& code, const std::vector<std::string>& values, const std::string& text);

  // Tests only: called in ExportDatas after the exports, before the covered records are
  // deleted.
  std::function<void()> BeforeDeleteRecordsForTests;

 private:
  void RequireConnection() const;
  std::vector<brantle::db::TDBConnection*> DistinctConnections();
  std::string LibraryPath() const;
  void* LoadDataLibrary(std::string& path);
  void* DataFunction(const std::string& name, const std::string& defaultName);
  bool OpenWithRetry(brantle::db::TDBQuery& query, const std::string& sql, const std::vector<std::string>& params,
                     std::string& error);
  std::vector<std::string> ModifyMonthsOf(const std::string& packName, const std::string& failText);
  std::vector<std::string> IsNeedTranKJNY(const std::string& packName);
  std::vector<std::string> GetSubSysModifys(const std::string& packName);
  void TakeOverFiles(TCloudDataMgnt& linked, bool byYear);

  bool LoadVerRows(const std::string& monthsClause, const std::vector<std::string>& months,
                   std::vector<TFileVerRow>& rows, std::string& error);
  bool LoadDetailRows(std::vector<TFileDetailRow>& rows, std::string& error);
  void UpdateDetail(const std::string& pGuid, const TTvFileInfo& info, const std::string& modifyGuid);
  void InsertDetail(const std::string& pGuid, const TTvFileInfo& info, const std::string& modifyGuid,
                    std::string& error, bool& ok);

  struct TRestoreCheck;
  struct TRestoreRun;
  int RestoreOnWorker(const std::string& fileName, const TTvFileInfo& info, TCloudDataMgnt& owner);
  void PrepareRestoreItem(TBaseDataPackInf& pack, int tableIndex, TTableItem& item, const TTableItem& local,
                          std::vector<bool>& used);
  int RestoreTable(TBaseDataPackInf& pack, TTableItem& item, const std::vector<std::string>& values);
  std::string BuildDeleteSQL(const TTableItem& item);
  bool NeedMakedValue(const std::string& field, const TTableItem& item) const;
  bool GetMakedValue(TDBTable& table, std::string& value, const std::string& oldValue, const std::string& field,
                     const TTableItem& item);
  const TTvFileInfo* FindRegisteredFile(const std::string& fileName) const;

  std::unique_ptr<TCloudDataMgnt> restoreWorker_;
  TCloudDataMgnt* restoreOwner_ = nullptr;  // on a worker: the engine whose rules apply
  TRestoreRun* restoreRun_ = nullptr;       // on a worker during a restore
  std::vector<std::shared_ptr<TRestoreCheck>> restoreChecks_;
  mutable std::string lastProgressText_;
  mutable int lastProgressPosition_ = -1;
  std::vector<TFileVerRow> verRows_;
  std::vector<TFileDetailRow> detailRows_;
  std::string softType_;
  std::string djxh_;
  std::vector<std::unique_ptr<TTableItem>> tables_;
  std::unordered_map<std::string, TTableItem*> tableIndex_;
  brantle::db::TDBConnection* connection_ = nullptr;
  bool notSqlite_ = false;
  TProgressFunc onProgress_;
  void* library_ = nullptr;
  std::string libraryPath_;
};

}  // namespace corvell::cloud
