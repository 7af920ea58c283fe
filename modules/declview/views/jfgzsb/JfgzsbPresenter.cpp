#include "views/jfgzsb/JfgzsbPresenter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "utils/CommonUtils.h"
#include "utils/DateUtils.h"

namespace dunmere::jfgzsb {

const TColumnDef kColumns[kColumnCount] = {
    {"", 30, false},
    {"主管税务机关", 240, false},
    {"姓名", 100, false},
    {"证件类型", 150, false},
    {"证件号码", 200, false},
    {"征收项目", 200, false},
    {"征收品目", 200, false},
    {"原缴费工资（元）", 140, true},
    {"新缴费工资（元）", 140, true},
    {"生效年月", 100, false},
};

namespace {

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string WithoutCommas(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ',') out += c;
  return out;
}

// Closes the wait box on every path.
class TWaitGuard {
 public:
  TWaitGuard(IJfgzsbEnv& env, std::string_view text) : env_(env) { env_.ShowWaitBox(text); }
  ~TWaitGuard() {
    try {
      env_.CloseWaitBox();
    } catch (...) {
    }
  }
  TWaitGuard(const TWaitGuard&) = delete;
  TWaitGuard& operator=(const TWaitGuard&) = delete;

 private:
  IJfgzsbEnv& env_;
};

}  // namespace

std::unique_ptr<declservice::TJfgzsbEntity> CopyRow(const declservice::TJfgzsbEntity& row) {
  if (auto* xz = dynamic_cast<const declservice::TJfgzsbxzEntity*>(&row))
    return std::make_unique<declservice::TJfgzsbxzEntity>(*xz);
  return std::make_unique<declservice::TJfgzsbEntity>(row);
}

win::Currency WageFromEditText(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty()) return {};
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || errno == ERANGE) return {};
  auto c = win::Currency::FromDouble(static_cast<double>(TCommonUtils::RoundTo(4, v)));
  return c ? *c : win::Currency{};
}

TJfgzsbPresenter::TJfgzsbPresenter(IJfgzsbEnv& env, IJfgzsbView& view, declview::TPageTable& pages)
    : env_(env), view_(view), pages_(pages) {}

void TJfgzsbPresenter::Create() {
  sbtype_ = env_.Sbtype();
  rows_.clear();
  checked_.clear();
  itemCodes_ = env_.ZspmCodes(env_.Djxh());
  ygzs_ = env_.Ygzs(env_.Djxh());
  // Rows of the by-item mode of this kind decide the start mode.
  int byItem = PendingCount(1);
  SetMode(byItem > 0 ? 1 : 0);
  switchVisible_ = EqualsNoCase(Trim(env_.SysDiffer("showAxzJfgz")), "01") && env_.IsJgsydw(env_.Djxh());
}

int TJfgzsbPresenter::PendingCount(int sbly) {
  declservice::TOwningList<declservice::TJfgzsbEntity> all;
  std::string error;
  if (!env_.JfgzsbService()->getData(env_.Djxh(), sbtype_, sbly, all, error, -1, 0, "", "", "", "")) return -1;
  return static_cast<int>(all.size());
}

void TJfgzsbPresenter::SetMode(int sbly) {
  sbly_ = sbly == 1 ? 1 : 0;
  zjlxNames_.clear();
  zjlxCodes_.clear();
  env_.DictItems("zjlx", zjlxNames_, zjlxCodes_);
  zjlxNames_.insert(zjlxNames_.begin(), kPleaseChoose);
  zjlxCodes_.insert(zjlxCodes_.begin(), kPleaseChoose);
  ResetConditions();
  view_.ModeChanged();
}

void TJfgzsbPresenter::ResetConditions() { view_.SetConditions(TConditions{"", 0, kZjhmPlaceholder}); }

void TJfgzsbPresenter::Load() {
  env_.Delay(100);
  TWaitGuard wait(env_, kLoadingText);
  FullReload();
}

void TJfgzsbPresenter::FullReload() {
  TConditions c = view_.Conditions();
  std::string xm = Trim(c.xm);
  std::string zjlx = c.zjlxIndex > 0 && c.zjlxIndex < static_cast<int>(zjlxCodes_.size()) ? zjlxCodes_[c.zjlxIndex] : "";
  std::string zjhm = Trim(c.zjhm);
  if (zjhm == kZjhmPlaceholder) zjhm.clear();
  declservice::TOwningList<declservice::TJfgzsbEntity> all;
  std::string error;
  bool ok = env_.JfgzsbService()->getData(env_.Djxh(), sbtype_, sbly_, all, error, -1, pages_.PageSize, xm, zjlx,
                                          zjhm, "");
  pages_.RecordCount = ok ? static_cast<int>(all.size()) : 0;
  view_.ShowRecordCount();
  pages_.CalcPageCount();
  pages_.SetCurrentPage(1);
}

void TJfgzsbPresenter::LoadPage() {
  TConditions c = view_.Conditions();
  std::string xm = Trim(c.xm);
  std::string zjlx = c.zjlxIndex > 0 && c.zjlxIndex < static_cast<int>(zjlxCodes_.size()) ? zjlxCodes_[c.zjlxIndex] : "";
  std::string zjhm = Trim(c.zjhm);
  if (zjhm == kZjhmPlaceholder) zjhm.clear();
  std::string error;
  declservice::TOwningList<declservice::TJfgzsbEntity> page;
  // The rows the tree shows stay until the new ones are there (a call that throws
  // changes nothing); a failing call leaves the page empty.
  const bool ok = env_.JfgzsbService()->getData(env_.Djxh(), sbtype_, sbly_, page, error, pages_.CurrentPage,
                                                pages_.PageSize, xm, zjlx, zjhm, "");
  rows_.clear();
  if (ok) rows_ = std::move(page);
  checked_.assign(rows_.size(), false);
  view_.RowsChanged();
  view_.StatesChanged();
}

void TJfgzsbPresenter::Search() { FullReload(); }

void TJfgzsbPresenter::Reset() { ResetConditions(); }

bool TJfgzsbPresenter::SwitchMode() {
  if (PendingCount(sbly_) > 0) {
    if (!env_.AskQuestion(kSwitchQuestion)) return false;
    env_.JfgzsbService()->clearData(env_.Djxh(), sbtype_, sbly_, "");
  }
  SetMode(1 - sbly_);
  FullReload();
  return true;
}

std::string TJfgzsbPresenter::Hint1(bool shown) const {
  if (shown && env_.AreaCode() == kArea32) return kHint1Area32;
  return sbtype_ == 0 ? kHint1Annual : kHint1Default;
}

std::string TJfgzsbPresenter::SblyCaption() const {
  return sbly_ == 1 ? "按职工申报缴费工资" : "按险种申报缴费工资";
}

bool TJfgzsbPresenter::ColumnVisible(int column) const {
  if (column == 5 || column == 6) return sbly_ == 1;
  if (column == kColMonth) return sbtype_ != 0;
  return column >= 0 && column < kColumnCount;
}

std::vector<TMenuItem> TJfgzsbPresenter::AddMenu() const {
  std::vector<TMenuItem> items;
  if (env_.AreaCode() != kArea32) items.push_back({"单个录入", "add_single"});
  items.push_back({"外部文件导入", "import"});
  items.push_back({"导入模板下载", "download_template"});
  items.push_back({"添加全部正常缴费职工", "add_zczg"});
  items.push_back({"按单位编号添加缴费职工", "add_dwbh"});
  return items;
}

std::vector<TMenuItem> TJfgzsbPresenter::ExportMenu() const {
  return {{"选中数据", "select_item"}, {"全部数据", "all_item"}};
}

std::vector<TMenuItem> TJfgzsbPresenter::ExportCbzgMenu() const {
  std::vector<TMenuItem> items;
  if (sbly_ != 1) return items;
  items.push_back({"所有参保职工", ""});
  for (const std::string& code : itemCodes_) items.push_back({"【" + env_.ZspmMc(code) + "】参保职工", code});
  return items;
}

const declservice::TJfgzsbEntity* TJfgzsbPresenter::Row(int row) const {
  return row >= 0 && row < RowCount() ? rows_[row].get() : nullptr;
}

std::string TJfgzsbPresenter::CellText(int row, int column) const {
  const declservice::TJfgzsbEntity* r = Row(row);
  if (!r) return "";
  auto* xz = dynamic_cast<const declservice::TJfgzsbxzEntity*>(r);
  switch (column) {
    case 1: return env_.DictName("swjg", r->swjgdm);
    case 2: return r->xm;
    case 3: return env_.DictName("zjlx", r->zjlx);
    case 4: return r->zjhm;
    case 5: return xz ? env_.CbxmMc({xz->zsxmdm}) : "";
    case 6: return xz ? env_.CbxmMc({xz->zsxmdm, xz->zspmdm}) : "";
    case 7:
      if (TCommonUtils::FloatEquals(r->yjfgz.ToDouble(), -1)) return "--";
      return TCommonUtils::FormatMoney(r->yjfgz.ToDouble());
    case 8: return TCommonUtils::FormatMoney(r->xjfgz.ToDouble());
    case 9: return r->sxny.empty() ? kNoMonthText : r->sxny;
    default: return "";
  }
}

bool TJfgzsbPresenter::EditableFrame(int row, int column, int focusedRow) {
  return (column == kColWage || column == kColMonth) && row != focusedRow;
}

bool TJfgzsbPresenter::Checked(int row) const {
  return row >= 0 && row < static_cast<int>(checked_.size()) && checked_[row];
}

void TJfgzsbPresenter::SetChecked(int row, bool checked) {
  if (row < 0 || row >= static_cast<int>(checked_.size())) return;
  checked_[row] = checked;
  view_.StatesChanged();
}

void TJfgzsbPresenter::CheckAll(bool checked) {
  std::fill(checked_.begin(), checked_.end(), checked);
  view_.RowsChanged();
  view_.StatesChanged();
}

int TJfgzsbPresenter::CheckedCount() const {
  return static_cast<int>(std::count(checked_.begin(), checked_.end(), true));
}

TButtonStates TJfgzsbPresenter::States() const {
  TButtonStates s;
  int n = CheckedCount();
  s.deleteEnabled = n > 0;
  s.chkAllEnabled = !rows_.empty();
  s.chkAllChecked = !rows_.empty() && n == RowCount();
  s.submitEnabled = !rows_.empty();
  return s;
}

std::string TJfgzsbPresenter::WageEditText(int row) const { return WithoutCommas(CellText(row, kColWage)); }

bool TJfgzsbPresenter::WriteRow(int row) {
  declservice::TOwningList<declservice::TJfgzsbEntity> copies;
  copies.push_back(CopyRow(*rows_[row]));
  std::string error;
  if (env_.JfgzsbService()->updateData(sbly_, copies, error)) {
    view_.RowsChanged();
    return true;
  }
  // The cell must show what is stored, not what was refused.
  env_.ShowError(error);
  LoadPage();
  return false;
}

bool TJfgzsbPresenter::CommitWage(int row, std::string_view text) {
  if (!Row(row)) return false;
  rows_[row]->xjfgz = WageFromEditText(text);
  return WriteRow(row);
}

std::optional<win::TDateTime> TJfgzsbPresenter::MonthEditDate(int row) const {
  std::string text = CellText(row, kColMonth);
  win::TDateTime probe = 0;
  if (text.empty() || !win::TryStrToDate(text + "-01", probe)) return std::nullopt;
  return TDateUtils::StrToDateTimeByFormat(text, "yyyy-mm");
}

bool TJfgzsbPresenter::CommitMonth(int row, win::TDateTime picked) {
  if (!Row(row)) return false;
  std::string month = win::FormatDateTime("yyyy-mm", picked);
  if (month < env_.CurrentMonth()) env_.ShowInformation(kBackPayNotice);
  rows_[row]->sxny = month;
  return WriteRow(row);
}

void TJfgzsbPresenter::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    try {
      env_.ShowError(e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      env_.ShowError("未知错误");
    } catch (...) {
    }
  }
}

}  // namespace dunmere::jfgzsb
