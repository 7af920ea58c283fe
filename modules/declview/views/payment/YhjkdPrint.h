#pragma once
// The bank-side voucher printer (TYhjkdPrint): the voucher lines grouped by their
// electronic tax-receipt number, one dataset per group, the installation's template
// "Templates/print/银行端缴税凭证.fr3" expanded to one page per group, and the report shown
// in the print preview. The rules and the printer are free of Qt; the show step is a
// function (the preview: GetYhjkdPrint in YhjkdPrintView.h). GUI thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/ReportCore.h"
#include "win/values.h"

namespace pugi {
class xml_document;
}

namespace dunmere::payment {

inline constexpr const char* kVoucherTemplate = "Templates/print/银行端缴税凭证.fr3";
inline constexpr const char* kVoucherTempFolder = "TEMP/";
inline constexpr const char* kNoTemplate = "找不到打印模板：";
inline constexpr const char* kNoVouchers = "缴款单列表为空。";
inline constexpr const char* kBuildFailed = "创建打印模板异常。";
inline constexpr const char* kPrintFailed = "打印异常。";
inline constexpr const char* kBuildLog = "[TYhjkdPrint.BuildFr3]异常：";
inline constexpr const char* kPrintLog = "[TPrintImpl.PrintJkpz]异常：";
inline constexpr const char* kBeforePrintLog = "[TYhjkdPrint.OnBeforePrint]异常：";

// A member of a line as text: a string as it is, a number in its JSON form, "" otherwise.
std::string LineText(const nlohmann::json& line, std::string_view key);
// The line's item and sub-item codes: the mixed-case keys, the lower-case ones when those
// are empty.
std::string LineZsxmDm(const nlohmann::json& line);
std::string LineZspmDm(const nlohmann::json& line);

struct TVoucherGroup {
  std::string dzsphm;
  std::string zsjgDm;       // of the first line
  std::string jkqx;         // of the first line
  win::Currency jehj;       // sum of the lines' sjje (no amount counts 0)
  nlohmann::json mxlb = nlohmann::json::array();
};
// One group per distinct dzsphm (exact), in the order of first appearance. Elements that
// are not objects are skipped.
std::vector<TVoucherGroup> GroupVouchers(const nlohmann::json& lines);

// The template with one page per group: for i = 2..groups a copy of the first
// "TfrxReportPage" of the root with i appended to its Name and to the Name of its header,
// master and footer bands and of every element inside them; the master band and its
// elements get DataSet "frxDBDataset" + i and DataSetName "myDataSet" + i. Throws
// std::runtime_error when the root has no "TfrxReportPage".
void ExpandVoucherTemplate(pugi::xml_document& doc, int groups);

// The suffix of group i (0-based): "" for 0, else i + 1.
std::string GroupSuffix(int index);

class IYhjkdPrintEnv {
 public:
  virtual ~IYhjkdPrintEnv() = default;
  // The current sub-application's folder, ending in "/".
  virtual std::string SubAppPath() = 0;
  virtual std::string NewSerial() = 0;
  // The insurance-item rules' name of the path of codes.
  virtual std::string CbxmMc(const std::vector<std::string>& path) = 0;
  // The name of the tax office in the "swjg" dictionary.
  virtual std::string SwjgMc(std::string_view code) = 0;
  virtual std::string CompanyNsrsbh() = 0;
  virtual std::string CompanyName() = 0;
  virtual std::string AmountToCapital(double amount) = 0;
  // Today "yyyy年mm月dd日".
  virtual std::string TodayText() = 0;
  virtual void Log(const std::string& text) = 0;
};

class TYhjkdPrint {
 public:
  // Shows the loaded report (prepares it); false when it could not be shown.
  using TShow = std::function<bool(TfrxReport& report)>;
  TYhjkdPrint(std::shared_ptr<IYhjkdPrintEnv> env, TShow show);

  // Prints the voucher lines (the text of a JSON array). False with GetErrorMsg's text.
  bool PrintJkpz(std::string_view linesText);
  // The same with the lines parsed.
  bool PrintJkpzLines(const nlohmann::json& lines);
  const std::string& GetErrorMsg() const { return error_; }

  // The current print's report and datasets (kept until the next print).
  TfrxReport& Report() { return report_; }
  const std::vector<TVoucherGroup>& Groups() const { return groups_; }
  // "ClientDataSet" + i and its table, in group order.
  const std::vector<std::pair<std::string, std::unique_ptr<TClientDataSet>>>& Tables() const { return tables_; }
  const std::vector<std::unique_ptr<TfrxDBDataset>>& DataSets() const { return dataSets_; }

 private:
  void BuildDataSets();
  // The expanded template's file; "" (the error set) when it could not be made.
  std::string BuildFr3(const std::string& templatePath);
  void OnBeforePrint(TfrxReport& report);

  std::shared_ptr<IYhjkdPrintEnv> env_;
  TShow show_;
  std::string error_;
  TfrxReport report_;
  std::vector<TVoucherGroup> groups_;
  std::vector<std::pair<std::string, std::unique_ptr<TClientDataSet>>> tables_;
  std::vector<std::unique_ptr<TfrxDBDataset>> dataSets_;
};

}  // namespace dunmere::payment
