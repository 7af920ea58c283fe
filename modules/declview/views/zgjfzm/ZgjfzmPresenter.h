#pragma once
// The employee payment certificate ("职工缴费证明", view "01-06-06-00") without widgets: the
// certificate types, the employees of the company and the chosen one, the query of his paid
// contributions over a range of fee months, the grid rows with their running numbers and
// the total, the report's dataset and memos, and printing or saving the certificate as a
// PDF file. The form (f_FrmZgjfzm.h) lays the controls out, forwards its events here and
// shows the presenter's state. GUI thread.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "declservice/employee.h"
#include "declservice/payment.h"
#include "report/ReportCore.h"
#include "sorrel/intf.h"
#include "views/ViewPrompts.h"
#include "win/values.h"

namespace dunmere::zgjfzm {

inline constexpr const char* kCaption = "职工缴费证明";
inline constexpr const char* kWidthsSection = "view_zgjfzm";
inline constexpr const char* kTemplate = "Templates/print/职工缴费证明.fr3";
inline constexpr const char* kNoChoice = "请选择";
inline constexpr const char* kQueryProgress = "缴费证明查询中";
inline constexpr const char* kNoStart = "请选择费款所属期起。";
inline constexpr const char* kNoEnd = "请选择费款所属期止。";
inline constexpr const char* kEndBeforeStart = "费款所属期止不可早于费款所属期起。";
inline constexpr const char* kQueryFailed = "查询缴费证明失败：";
inline constexpr const char* kExported = "导出PDF成功。";
inline constexpr const char* kExportFailed = "导出PDF失败：";
inline constexpr const char* kSystemError = "系统异常，请稍后再试。";
inline constexpr int kHeaderColor = 15789033;
inline constexpr int kRowHeight = 40;

inline constexpr int kColumnCount = 12;
inline constexpr int kColAmount = 11;
struct TColumn {
  const char* title;
  int width;
};
inline constexpr TColumn kColumns[kColumnCount] = {
    {"序号", 60},         {"税务征收机关", 220}, {"社保经办机构", 220}, {"人员编号", 120},
    {"单位编号", 120},    {"征收项目", 220},     {"征收品目", 220},     {"征收子目", 220},
    {"费款所属期起", 140}, {"费款所属期止", 140}, {"入（退）库日期", 150}, {"实缴（退）金额", 150},
};

// The running number of line index (from 0) among count lines, from 1 and zero-padded to
// as many digits as count has: (0, 12) gives "01", (8, 9) "9".
std::string RowNumber(size_t index, size_t count);

// The certificate lines of the payment service's list text: the objects of a JSON array
// (other elements are skipped). Throws std::runtime_error when the text is no JSON array.
std::vector<nlohmann::json> ParseCertificateLines(std::string_view text);

// The amount of a line's value: a number, or a text read by TryStrToMoney; 0 otherwise.
win::Currency LineAmount(const nlohmann::json& line, std::string_view key);

// The surroundings over the real services (ZgjfzmEnv.h) or a test's doubles.
class IZgjfzmEnv {
 public:
  virtual ~IZgjfzmEnv() = default;
  // The current payer's registration number (asked at every call).
  virtual std::string Djxh() = 0;
  // The employees of the company with the certificate type ("" all types), every page.
  virtual bool LoadEmployees(std::string_view djxh, std::string_view zjlx, declservice::TYgcbxxList& list,
                             std::string& error) = 0;
  // The dictionary's names and codes, in its order.
  virtual void DictItems(std::string_view kind, std::vector<std::string>& names,
                         std::vector<std::string>& codes) = 0;
  // The name of one to three insurance-item codes.
  virtual std::string CbxmMc(const std::vector<std::string>& path) = 0;
  // The name of the current area (the area-name list of the dictionary manager).
  virtual std::string AreaName() = 0;
  // Throws with the accessor's failure text when the service cannot be had.
  virtual sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() = 0;
  // The host's progress window (null when there is none).
  virtual sorrel::Ref<sorrel::ICustomProgress> Progress() = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowError(std::string_view text) = 0;
  // The folder of the current sub-application (ends with "/").
  virtual std::string SubAppPath() = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // The report's preview (modal); false when the preparation failed.
  virtual bool ShowReport(TfrxReport& report) = 0;
  // The report's pages as a PDF file (temporary file + rename); false with the report's
  // errors.
  virtual bool ExportToPdf(TfrxReport& report, const std::string& path) = 0;
  virtual void Log(const std::string& text) = 0;
};

class TZgjfzmPresenter {
 public:
  TZgjfzmPresenter(IZgjfzmEnv& env, IViewPrompts& prompts);

  // "When shown": the certificate types ("请选择" with value "" first), then the employees
  // of every type.
  void Show();
  const std::vector<std::string>& TypeNames() const { return typeNames_; }
  const std::vector<std::string>& TypeCodes() const { return typeCodes_; }
  // The type chosen in the combo (index into TypeCodes; 0 "请选择").
  int TypeIndex() const { return typeIndex_; }

  // Loads the employees of the chosen type; the choice is dropped.
  void LoadEmployees();
  const declservice::TYgcbxxList& Employees() const { return employees_; }

  // A candidate was chosen (index into Employees): remembered, its type chosen in the
  // combo, "查询" enabled.
  void Choose(size_t index);
  const declservice::TYgcbxxEntity* Chosen() const;

  // The certificate type changed to the combo's index: the employees of that type, no
  // choice, no rows, the three buttons disabled.
  void ChangeType(int index);

  // "查询" over the months ("yyyy-mm", "" when a picker holds none). True when the rows
  // were replaced.
  bool Query(const std::string& start, const std::string& end);

  // "打印" (tag 0) and "导出" (tag not 0).
  void Print(int tag);

  bool QueryEnabled() const { return queryEnabled_; }
  bool PrintEnabled() const { return printEnabled_; }
  bool ExportEnabled() const { return exportEnabled_; }
  bool Querying() const { return querying_; }

  using TRow = std::array<std::string, kColumnCount>;
  const std::vector<TRow>& Rows() const { return rows_; }
  win::Currency Total() const { return total_; }

  TClientDataSet& DataSet() { return dsJfzm_; }
  TfrxReport& Report() { return frxRpJfzm_; }

  // "兹证明…" and "实缴(退)金额合计：…" of the chosen employee and the total.
  std::string DetailText();
  std::string TotalText() const;

 private:
  void Clear();
  void PrintOrExport(int tag);

  IZgjfzmEnv& env_;
  IViewPrompts& prompts_;
  std::vector<std::string> typeNames_;
  std::vector<std::string> typeCodes_;
  int typeIndex_ = 0;
  declservice::TYgcbxxList employees_;
  std::optional<size_t> chosen_;
  std::vector<TRow> rows_;
  win::Currency total_;
  bool queryEnabled_ = false;
  bool printEnabled_ = false;
  bool exportEnabled_ = false;
  bool querying_ = false;
  TClientDataSet dsJfzm_;
  TfrxDBDataset frxDsJfzm_;
  TfrxReport frxRpJfzm_;
};

// The name a saved certificate gets: another extension, or none, becomes ".pdf" (any
// case of ".pdf" stays).
std::string WithPdfExtension(const std::string& path);

}  // namespace dunmere::zgjfzm
