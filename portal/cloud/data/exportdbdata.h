#pragma once
// Data packs: the unit in which the cloud backup carries the rows of local database
// tables. A pack holds tables (field names, field type codes, field handling modes and
// rows of cell texts) and name=value pairs describing the pack and each table; it is
// written as one JSON file (plain ASCII, every other character as a \u escape) and read
// back exactly as written.
//
// Cell texts: NULL (of a non-binary field) is the one-character text "\x01"; booleans "1"
// or "0"; dates "YYYY-MM-DD", times "HH:mm:ss", date-times "YYYY-MM-DD HH:mm:ss" (date only
// for FIFixTime fields) when the stored text has that form, else the stored text as it
// stands; every other value its text (UTF-8). Cells of binary fields (type codes 12 to
// 14) hold the value's bytes in memory and are Base64 in the file; a NULL binary value is
// the empty text.
//
// The pack-info values and a table's Desc hold plain text: they are XML-escaped once when
// the file is written and unescaped once when it is read, so a value with "&", "<", ">"
// or quotes reads back as it was set, however often it is saved and loaded.
//
// Failures raise EDataPackError with the texts the callers show; only SetFieldIptType
// and the length mismatches of a read (logged, read on) do not. Packs are used on one
// thread at a time.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/orderlist.h"

namespace brantle::db {
class TDBQuery;
}

namespace corvell::cloud {

class EDataPackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a field is handled by the export and the restore (stored in packs as its number).
enum TFieldIptType : uint8_t {
  FINone = 0,        // plain field
  FIIgnore = 1,      // left out of the restore's INSERT
  FIFromSeqSet = 2,  // key renumbered on restore from the sequence table
  FInsrsbh = 3,      // filled on restore with the current taxpayer number
  FIMaxTableID = 4,  // key renumbered on restore from the table's maximum
  FIBinaryData = 5,  // binary cell
  FITantoMhID = 6,   // no value written on restore
  FINeedTran = 7,    // the restore refuses the table
  FINsrID = 8,       // filled on restore with the current taxpayer id
  FIFixTime = 9,     // date-time cell packed as date only and restored as text
};

// The cell text of a NULL value.
inline constexpr std::string_view kNullCell = "\x01";

// Whether a type code is one of the binary codes 12, 13, 14.
inline bool IsBinaryFieldType(uint8_t type) { return type >= 12 && type <= 14; }

// A hashed name=value list: names unique, looked up with ASCII case ignored, pairs kept in
// the order they were first set (a later Set keeps the first spelling of the name).
class TNameValueList {
 public:
  void Set(std::string_view name, std::string_view value);
  // The value, "" when absent.
  std::string Get(std::string_view name) const;
  bool Contains(std::string_view name) const;
  int Count() const { return static_cast<int>(items_.size()); }
  const std::pair<std::string, std::string>& Item(int i) const { return items_[static_cast<size_t>(i)]; }
  void Clear();

 private:
  std::vector<std::pair<std::string, std::string>> items_;
  std::unordered_map<std::string, size_t> index_;  // upper-cased name -> position
};

struct TDataFields {
  std::vector<std::string> Names;
  std::vector<uint8_t> Types;     // type codes (brantle::db::TFieldDataType)
  std::vector<uint8_t> IptTypes;  // TFieldIptType
};

struct TDataRows {
  std::vector<std::string> Values;       // FldCnt cells as packed
  std::vector<std::string> MakedValues;  // values computed by a restore; empty until set
};

// A value index: cell text -> row position.
using TValueIndex = TStrOrderList<int>;

struct TDBTable {
  std::string TName;
  std::string Desc;  // plain text; kept in memory only, never written
  TNameValueList Info;
  int FldCnt = 0;
  TDataFields Fields;
  std::vector<TDataRows> Rows;
  // Entries "<field name>=<position>" with the field's value index.
  std::vector<std::pair<std::string, std::unique_ptr<TValueIndex>>> Indexes;
};

// The largest field count a pack table may have.
inline constexpr int kMaxPackFields = 32767;

class TBaseDataOpt {
 public:
  TBaseDataOpt() = default;
  virtual ~TBaseDataOpt() = default;
  TBaseDataOpt(const TBaseDataOpt&) = delete;
  TBaseDataOpt& operator=(const TBaseDataOpt&) = delete;

  // Blowfish (ECB, PKCS#7 padding) over the whole Buffer, replacing it; the key is [Keys]
  // "PackCipherKey". Raise "加密异常！"/"解密异常！" + reason.
  virtual void Encrypt();
  virtual void Decrypt();
  // Buffer replaced by a zip archive with the one entry "ZipFile.data" holding it, and back.
  // Raise "数据压缩异常：" / "数据解压异常：" + reason.
  virtual void Zip();
  virtual void Unzip();
  // Empties PackInfo, Buffer, LogText and frees every table (last first).
  virtual void Clear();

  std::vector<std::unique_ptr<TDBTable>> Tables;
  std::string Buffer;
  TNameValueList PackInfo;
  std::string LogText;
};

class TBaseDataPackInf : public TBaseDataOpt {
 public:
  // The pack as JSON into the stream, and a pack read from the stream's JSON.
  virtual void PackDatas(std::string& stream) = 0;
  virtual void UnPackDatas(const std::string& stream) = 0;

  // Appends an empty table of n fields (names empty, codes 0); n outside 0..32,767 raises.
  TDBTable* NewTable(int n, int& tableIndex);
  // A table of the query's fields (names trimmed and lower-cased, type codes of the
  // fields); the new table's index. "AppendTable添加数据失败！" on failure.
  int AppendTable(std::string_view name, brantle::db::TDBQuery& query);
  // Appends every row of the query; the number of rows read.
  int AppendTableData(int tableIndex, brantle::db::TDBQuery& query);

  void SetInfo(std::string_view name, std::string_view value);
  void SetInfoInt(std::string_view name, int64_t value);
  std::string GetInfo(std::string_view name) const;
  void SetTableInfo(int tableIndex, std::string_view name, std::string_view value);
  static void SetTableInfoOf(TDBTable& table, std::string_view name, std::string_view value);
  static std::string GetTableInfo(const TDBTable& table, std::string_view name);
  static int64_t GetTableInfoInt(const TDBTable& table, std::string_view name, int64_t defaultValue);
  void SetTableDesc(int tableIndex, std::string_view text);
  // False (and logged) when the table has no field of that exact name.
  bool SetFieldIptType(int tableIndex, std::string_view fieldName, TFieldIptType mode);

  bool SaveToFile(const std::string& fileName);
  bool LoadFromFile(const std::string& fileName);

  int TableCount() const { return static_cast<int>(Tables.size()); }
  TDBTable& Table(int tableIndex) const;
  TDBTable* GetTableByName(std::string_view name) const;
  static int GetRowCount(const TDBTable* table);
  static TDataRows& GetRow(TDBTable* table, int i);
  static std::vector<std::string>& GetRowData(TDBTable* table, int i);
  static bool HasIptType(const TDBTable& table, TFieldIptType mode);

  // The value index kept for a field (created empty on first use) and the field's
  // position; an unknown field raises "未找到字段" + name.
  static TValueIndex& GetFieldIndexList(TDBTable& table, std::string_view fieldName, int& position);
  // Rebuilds the index of the field at the position from every row; true when it is not
  // empty. Two equal cells raise "BuildIndex异常：表<t>的字段<f>有数据重复！".
  static bool BuildIndex(TDBTable& table, int position);
  static void GetMakedValueByKey(TDBTable& table, TValueIndex& index, std::string& value, std::string_view key,
                                 int position);
  static void SetMakedValue(TDBTable& table, TValueIndex& index, std::string_view value, std::string_view key,
                            int position);
  // The filter "child in ('v1','v2') and ..." over the distinct non-empty values of the
  // table's parent fields.
  void GetGroupFilter(std::string_view tableName, const std::vector<std::string>& parentFields,
                      const std::vector<std::string>& childFields, std::string& clause) const;
};

class TDataPackJSON : public TBaseDataPackInf {
 public:
  void PackDatas(std::string& stream) override;
  void UnPackDatas(const std::string& stream) override;
};

// Every pack of the cloud backup is created here (a TDataPackJSON).
std::unique_ptr<TBaseDataPackInf> NewDataPack();

}  // namespace corvell::cloud
