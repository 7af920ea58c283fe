/*
 * Turns the payment service's answer for one employee into grid rows, a report dataset and a
 * total, then previews that report or writes it as PDF. Show fills the certificate types and loads
 * the employees; Choose picks one and opens the way for Query, which replaces the rows, the
 * dataset and the total together. Print reads the template and hands it the texts built from the
 * chosen employee and the total. A choice is an index into the loaded employees, so each reload
 * drops it.
 */
#include "views/zgjfzm/ZgjfzmPresenter.h"

#include <stdexcept>

#include "utils/CommonUtils.h"

namespace dunmere::zgjfzm {
namespace {

using nlohmann::json;

// Strings are taken bare because dump would add JSON quotes; a number 12 becomes "12", and an
// absent or null value becomes blank.
std::string TextOf(const json& line, const char* key) {
  const auto it = line.find(key);
  if (it == line.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// "yyyy-mm" as yyyymm; -1 when it is no month text.
int MonthNumber(const std::string& month) {
  // "2026-03" gives 202603, so comparing two such numbers compares the months in time.
  if (month.size() != 7 || month[4] != '-') return -1;
  int value = 0;
  for (size_t i = 0; i < month.size(); ++i) {
    if (i == 4) continue;
    if (month[i] < '0' || month[i] > '9') return -1;
    value = value * 10 + (month[i] - '0');
  }
  return value;
}

std::string Money(win::Currency amount) { return TCommonUtils::FormatMoney(amount.ToDouble()); }

// Closes the progress window on every path.
struct TProgressCloser {
  // The destructor swallows what Close throws, since an exception leaving a destructor ends the
  // process.
  sorrel::ICustomProgress* p = nullptr;
  ~TProgressCloser() {
    if (!p) return;
    try {
      p->Close();
    } catch (...) {
    }
  }
};

std::string JoinErrors(const TfrxReport& report) {
  std::string out;
  for (const std::string& e : report.Errors()) {
    if (!out.empty()) out += "\r\n";
    out += e;
  }
  return out;
}

}  // namespace

// For (0, 12) the number "1" is shorter than the 2 digits of 12 and gets one zero. A number
// already as long is returned first, which keeps the unsigned subtraction from wrapping.
std::string RowNumber(size_t index, size_t count) {
  const std::string number = std::to_string(index + 1);
  const size_t digits = std::to_string(count).size();
  return number.size() >= digits ? number : std::string(digits - number.size(), '0') + number;
}

std::vector<json> ParseCertificateLines(std::string_view text) {
  // The false argument makes a syntax error a discarded value instead of a parse exception, so
  // both kinds of bad text end in the same runtime_error.
  const json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) throw std::runtime_error("缴费证明数据格式错误");
  std::vector<json> lines;
  for (const json& e : parsed)
    if (e.is_object()) lines.push_back(e);
  return lines;
}

// A JSON number goes through its decimal text, so numbers and strings share one conversion into
// Currency.
win::Currency LineAmount(const json& line, std::string_view key) {
  const auto it = line.find(key);
  if (it == line.end()) return {};
  std::string text;
  if (it->is_number())
    text = it->dump();
  else if (it->is_string())
    text = it->get<std::string>();
  win::Currency value;
  if (!TCommonUtils::TryStrToMoney(text, value)) return {};
  return value;
}

std::string WithPdfExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  // A dot before the name belongs to a folder: in "/tmp/a.b/x" the dot is at 6 and the name starts
  // at 9, so ".pdf" is appended.
  if (dot == std::string::npos || dot < nameStart) return path + ".pdf";
  std::string ext = path.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == ".pdf") return path;
  return path.substr(0, dot) + ".pdf";
}

TZgjfzmPresenter::TZgjfzmPresenter(IZgjfzmEnv& env, IViewPrompts& prompts) : env_(env), prompts_(prompts) {
  const char* fields[] = {"xh",     "swzsjg", "sbjbjg", "dwbh",   "rybh",  "zsxm",
                          "zspm",   "zszm",   "fkssqq", "fkssqz", "rtkrq", "sjtje"};
  const int sizes[] = {20, 100, 100, 20, 20, 100, 100, 100, 20, 20, 20, 20};
  // The order of the fields is the order in which Query appends its values; dwbh stands before
  // rybh here, the reverse of the grid's columns.
  for (size_t i = 0; i < std::size(fields); ++i) dsJfzm_.AddFieldDef(fields[i], TFieldKind::ftString, sizes[i]);
  dsJfzm_.Open();
  frxDsJfzm_ = {"frxDBDataset", "myDataSet", &dsJfzm_};
  frxRpJfzm_.AddDataSet(&frxDsJfzm_);
}

void TZgjfzmPresenter::Show() {
  typeNames_ = {kNoChoice};
  typeCodes_ = {""};
  std::vector<std::string> names, codes;
  env_.DictItems("zjlx", names, codes);
  for (size_t i = 0; i < codes.size(); ++i) {
    // The codes set the length of both lists; a missing name becomes blank so that one index still
    // fits both.
    typeNames_.push_back(i < names.size() ? names[i] : std::string());
    typeCodes_.push_back(codes[i]);
  }
  typeIndex_ = 0;
  LoadEmployees();
}

void TZgjfzmPresenter::LoadEmployees() {
  // The index goes together with the list it points into. The new list is filled in a local, so a
  // failed load leaves no employees rather than some of them.
  chosen_.reset();
  employees_.clear();
  std::string error;
  const std::string zjlx = typeIndex_ >= 0 && typeIndex_ < static_cast<int>(typeCodes_.size())
                               ? typeCodes_[static_cast<size_t>(typeIndex_)]
                               : std::string();
  declservice::TYgcbxxList list;
  if (!env_.LoadEmployees(env_.Djxh(), zjlx, list, error)) {
    if (!error.empty()) env_.ShowError(error);
    return;
  }
  employees_ = std::move(list);
}

// An index out of range changes nothing. A type code that is not in the list leaves the type index
// as it was, and the employees are not reloaded.
void TZgjfzmPresenter::Choose(size_t index) {
  if (index >= employees_.size()) return;
  chosen_ = index;
  const std::string& zjlx = employees_[index].zjlx;
  for (size_t i = 0; i < typeCodes_.size(); ++i)
    if (typeCodes_[i] == zjlx) typeIndex_ = static_cast<int>(i);
  queryEnabled_ = true;
}

// The pointer leads into employees_, so it must not be kept across LoadEmployees.
const declservice::TYgcbxxEntity* TZgjfzmPresenter::Chosen() const {
  return chosen_ && *chosen_ < employees_.size() ? &employees_[*chosen_] : nullptr;
}

void TZgjfzmPresenter::ChangeType(int index) {
  // An index outside the list, such as -1, falls back to 0; it must be set before LoadEmployees,
  // which reads it.
  typeIndex_ = index < 0 || index >= static_cast<int>(typeCodes_.size()) ? 0 : index;
  LoadEmployees();
  Clear();
  queryEnabled_ = printEnabled_ = exportEnabled_ = false;
}

void TZgjfzmPresenter::Clear() {
  rows_.clear();
  total_ = {};
  dsJfzm_.EmptyDataSet();
}

bool TZgjfzmPresenter::Query(const std::string& start, const std::string& end) {
  if (start.empty()) {
    env_.ShowError(kNoStart);
    return false;
  }
  if (end.empty()) {
    env_.ShowError(kNoEnd);
    return false;
  }
  if (MonthNumber(end) < MonthNumber(start)) {
    env_.ShowError(kEndBeforeStart);
    return false;
  }
  const declservice::TYgcbxxEntity* employee = Chosen();
  if (!employee) return false;
  querying_ = true;
  // Resets the flag on each way out, exceptions from the service or the parser included.
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{querying_};

  sorrel::Ref<declservice::IPaymentMgr> mgr = env_.PaymentMgr();
  std::string list;
  bool ok = false;
  {
    sorrel::Ref<sorrel::ICustomProgress> progress = env_.Progress();
    // Declared after progress, so it closes the window while the reference still holds it; the
    // block ends before an error box is shown.
    TProgressCloser closer{progress.get()};
    if (progress) progress->Show(kQueryProgress, 100, "进度");
    ok = mgr->GetZgJfzmList(env_.Djxh(), employee->rydjxh, start, end, list, progress.get(), 100);
  }
  if (!ok) {
    env_.ShowError(std::string(kQueryFailed) + mgr->GetErrorMsg());
    return false;
  }
  // Parsed before Clear: a malformed answer throws here and the former rows stay.
  const std::vector<json> lines = ParseCertificateLines(list);
  Clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    const json& line = lines[i];
    const std::string zsxm = TextOf(line, "zsxmDm"), zspm = TextOf(line, "zspmDm");
    const win::Currency amount = LineAmount(line, "sjtfe");
    TRow row = {RowNumber(i, lines.size()),
                TextOf(line, "zsswjgMc"),
                TextOf(line, "sbjbjgMc"),
                TextOf(line, "grsbbm"),
                TextOf(line, "dwsbbm"),
                env_.CbxmMc({zsxm}),
                env_.CbxmMc({zsxm, zspm}),
                env_.CbxmMc({zsxm, zspm, TextOf(line, "zszmDm")}),
                TextOf(line, "fkssqq"),
                TextOf(line, "fkssqz"),
                TextOf(line, "rtkrq"),
                Money(amount)};
    total_ += amount;
    // The values follow the dataset's fields, hence row[4] before row[3]. The field fkssqq gets
    // the whole period, "2026-01 至 2026-03", while fkssqz gets the end month alone.
    dsJfzm_.Append({row[0], row[1], row[2], row[4], row[3], row[5], row[6], row[7], row[8] + " 至 " + row[9], row[9],
                    row[10], row[11]});
    rows_.push_back(std::move(row));
  }
  // No lines is still a success: the old rows are gone, true is returned and both buttons go off.
  printEnabled_ = !rows_.empty();
  exportEnabled_ = printEnabled_;
  return true;
}

std::string TZgjfzmPresenter::DetailText() {
  const declservice::TYgcbxxEntity* e = Chosen();
  const std::string xm = e ? e->xm : std::string();
  const std::string nsrsbh = e ? e->rynsrsbh : std::string();
  return "兹证明" + xm + "（纳税人识别号：" + nsrsbh + "），在" + env_.AreaName() +
         "范围内，在税务机关缴纳社会保险费情况如下：";
}

std::string TZgjfzmPresenter::TotalText() const { return "实缴(退)金额合计：" + Money(total_); }

void TZgjfzmPresenter::Print(int tag) {
  try {
    PrintOrExport(tag);
  } catch (const std::exception& e) {
    printEnabled_ = true;
    env_.ShowError(kSystemError);
    env_.Log(std::string("打印缴费证明异常：") + e.what());
  }
  // Also undoes the false set in PrintOrExport when that returns early.
  printEnabled_ = true;
}

void TZgjfzmPresenter::PrintOrExport(int tag) {
  const std::string path = env_.SubAppPath() + kTemplate;
  if (!env_.FileExists(path)) {
    env_.ShowError("缺少文件：" + path);
    return;
  }
  printEnabled_ = false;
  // Errors of an earlier run would otherwise be joined into this run's message.
  frxRpJfzm_.ClearErrors();
  if (!frxRpJfzm_.LoadFromFile(path)) {
    env_.ShowError("加载" + path + "异常。");
    return;
  }
  const std::string detail = DetailText();
  const std::string total = TotalText();
  // The texts are captured by value because the handler stays on the report after this method
  // returns.
  frxRpJfzm_.OnBeforePrint = [detail, total](TfrxReport& report) {
    if (TfrxMemo* m = report.FindMemo("MmoDetail")) m->Text = detail;
    if (TfrxMemo* m = report.FindMemo("MmoHjje")) m->Text = total;
  };
  if (tag == 0) {
    if (!env_.ShowReport(frxRpJfzm_)) env_.ShowError(JoinErrors(frxRpJfzm_));
    return;
  }
  const declservice::TYgcbxxEntity* e = Chosen();
  const std::optional<std::string> chosen =
      prompts_.ChooseSaveFile("*.pdf|*.pdf", (e ? e->xm : std::string()) + "缴费证明.pdf");
  if (!chosen || chosen->empty()) return;
  // Settled before the existence check, so the check looks at the name that is written: "old.txt"
  // is tested as "old.pdf".
  const std::string file = WithPdfExtension(*chosen);
  if (env_.FileExists(file)) {
    env_.ShowError("\"" + file + "\"已经存在。");
    return;
  }
  if (!frxRpJfzm_.PrepareReport()) {
    env_.ShowError(std::string(kExportFailed) + JoinErrors(frxRpJfzm_));
    return;
  }
  if (env_.ExportToPdf(frxRpJfzm_, file))
    env_.ShowInformation(kExported);
  else
    env_.ShowError(std::string(kExportFailed) + JoinErrors(frxRpJfzm_));
}

}  // namespace dunmere::zgjfzm
