/*
 * Turns the items offered by the manager into grid texts, check box runs and submission groups,
 * and drives a submission through to its follow-up steps. Create has to run first, since it reads
 * the switches and opens the report's data set; after that FreshData derives rows, runs, totals
 * and button states whenever the items are replaced. Submit hands the groups to the confirmation,
 * whose presenter sends them one by one and appends each answer to a shared JSON array that
 * AutoFeedback walks later. Services and dialogs are reached through IHdsbEnv, which keeps the
 * logic free of widgets.
 */
#include "views/hdsb/HdsbPresenter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>

#include "declservice/commonutils.h"
#include "declservice/items.h"
#include "utils/CodeTexts.h"

namespace dunmere::hdsb {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters for UTF-8 text: std::tolower is undefined for negative
  // values other than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trimmed(const std::string& text, bool dropPoint) {
  std::string s = text;
  // The test for a point keeps whole numbers intact: "100" stays as it is, while "0.750" becomes
  // "0.75" and "16.000" becomes "16" with dropPoint.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (dropPoint && !s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string JoinErrors(const TfrxReport& report) {
  std::string out;
  for (const std::string& e : report.Errors()) {
    if (!out.empty()) out += "\r\n";
    out += e;
  }
  return out;
}

}  // namespace

std::string RateText(double jfbl) {
  const double percent = jfbl * 100;
  // NaN and infinities have no digits to show and leave the bare sign.
  if (!std::isfinite(percent)) return "%";
  char buf[64];
  // Fifteen digits hide the binary noise of the product: 0.07 * 100 is slightly above 7 as a
  // double but is written "7".
  std::snprintf(buf, sizeof buf, "%.15g", percent);
  std::string text = buf;
  if (text.find_first_of("eE") != std::string::npos) {
    // Very small or large values: fixed notation with the same precision.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(percent))));
    const int decimals = std::clamp(14 - exponent, 0, 40);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, percent);
    text = buf;
  }
  text = Trimmed(text, true);
  // A negative zero would otherwise show its sign.
  if (text == "-0") text = "0";
  return text + "%";
}

// A value that has no Currency form counts as zero, so the totals can still be summed;
// MoneyText(double) shows such a value as blank instead.
win::Currency ToCurrency(double value) { return win::Currency::FromDouble(value).value_or(win::Currency()); }

std::string MoneyText(win::Currency value) { return declservice::TCommonUtils::FormatMoney(value.ToDouble()); }

std::string MoneyText(double value) {
  auto c = win::Currency::FromDouble(value);
  return c ? MoneyText(*c) : std::string();
}

int SubmitStep(int groups) {
  if (groups <= 0) return 0;
  // 3 groups give 33, and 8 groups give 12 because 12.5 goes to the even neighbour. From 200
  // groups on the step is 0.
  return static_cast<int>(std::nearbyint(100.0 / groups));  // the default rounding: halves to even
}

bool SameKey(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

std::string SelectionKey(declservice::IRcsbMx& item, int sbtype, std::string_view zsms) {
  if (zsms != "00" || sbtype != 0) return item.GetZgswjgDm() + item.GetZjtzlsh();
  return item.GetZgswjgDm() + item.GetFkssqq() + item.GetFkssqz() + item.GetSbjbjgDm() + item.GetDwsbbm() +
         item.GetZsxmDm();
}

// Each key is compared with the one just before it, so equal keys that are not adjacent form
// separate runs: keys A, A, B, A give [0,1], [2,2], [3,3].
std::vector<std::pair<int, int>> SelectionRuns(const TItemList& items, int sbtype, std::string_view zsms) {
  std::vector<std::pair<int, int>> runs;
  std::string last;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const std::string key = SelectionKey(*items[i], sbtype, zsms);
    // The test for empty runs is needed because a first item with an empty key would match the
    // initial value of last.
    if (!runs.empty() && SameKey(key, last))
      runs.back().second = i;
    else
      runs.emplace_back(i, i);
    last = key;
  }
  return runs;
}

TGroups GroupSelected(const TItemList& items) {
  TGroups groups;
  // Runs parallel to groups: numbers[k] is the group number of groups[k]. Selected items numbered
  // 7, 3, 7 give two groups, the first with two items.
  std::vector<int32_t> numbers;
  for (const TItem& item : items) {
    if (!item->GetSelected()) continue;
    const int32_t number = item->GetGroupIndex();
    auto it = std::find(numbers.begin(), numbers.end(), number);
    if (it == numbers.end()) {
      numbers.push_back(number);
      groups.emplace_back();
      groups.back().push_back(item);
    } else {
      groups[static_cast<size_t>(it - numbers.begin())].push_back(item);
    }
  }
  return groups;
}

TItemList ItemsOf(declservice::IItems* list) {
  TItemList out;
  // A null list, as after a failed manager call, gives no items.
  if (!list) return out;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    sorrel::Ref<sorrel::IInterface> entry;
    list->Get(i, entry);
    // Entries that are not IRcsbMx are left out, so positions in the result can differ from those
    // in the list.
    if (auto item = sorrel::QueryAs<declservice::IRcsbMx>(entry)) out.push_back(item);
  }
  return out;
}

std::string SubmitSummary(int groups, int count, std::string_view error) {
  // Tested first, so that a submission without any success shows the plain failure text rather
  // than the counts. With 5 groups and 3 successes the next branch reports 5, 3 and 2.
  if (count == 0) return kSubmitFailed + std::string(error);
  if (count < groups)
    return "本次共提交申报" + std::to_string(groups) + "条" + "\r\n" + "成功" + std::to_string(count) + "条" + "\r\n" +
           "失败" + std::to_string(groups - count) + "条，原因：" + std::string(error);
  return kSubmitDone;
}

int IntOr(std::string_view text, int fallback) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // std::from_chars accepts neither a leading plus nor leading blanks, hence the stripping before
  // it.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be a number that fits an int: "12a", "" and "99999999999" all give the
  // fallback.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

void Guard(IHdsbEnv& env, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    // Reporting can throw as well; such an exception is dropped here so that it doesn't leave the
    // handler. Exceptions not derived from std::exception are dropped without a message.
    try {
      env.Log(e.what());
      env.ShowError(e.what());
    } catch (...) {
    }
  } catch (...) {
  }
}

TProgressScope::TProgressScope(IHdsbEnv& env, std::string_view text) : progress_(env.Progress()) {
  // A missing progress window is tolerated; get() then hands null to the manager's calls.
  if (progress_) progress_->Show(text, 100, kProgressCaption);
}

TProgressScope::~TProgressScope() {
  // Destructors are noexcept by default, so an exception from Close would end the program.
  try {
    if (progress_) progress_->Close();
  } catch (...) {
  }
}

// ---- The form ----

THdsbbbtxPresenter::THdsbbbtxPresenter(IHdsbEnv& env, IHdsbbbtxView& view, std::string params)
    : env_(env), view_(view), params_(std::move(params)) {}

bool THdsbbbtxPresenter::Is(std::string_view code, std::string_view value, bool withArea) {
  // The comparison ignores case, so a switch set to "Y" matches "y".
  return SameKey(env_.SysDiffer(code, withArea ? env_.AreaCode() : std::string()), value);
}

void THdsbbbtxPresenter::Create() {
  zsms_ = env_.Rule("zsms", "00");
  sbtype_ = IntOr(env_.Param(params_, "sbtype"), 0);
  dirty_ = false;
  submitted_ = nlohmann::json::array();
  // Clears any embedding, so SetRecord has to be called after Create.
  recordId_ = -1;
  recordStatus_ = -1;
  yzpzxh_.clear();
  multiSelect_ = Is("sfyxdcsbyclxx", "01", true);
  // Marks the fields that get size 80: sbjbjg, zsxm, zspm and zszm, whose texts are looked-up
  // names. The order is that of kReportFields.
  static const bool kWide[13] = {false, true, false, true, true, true, false, false, false, false, false, false, false};
  for (int i = 0; i < 13; ++i) dsSbmx_.AddFieldDef(kReportFields[i], TFieldKind::ftString, kWide[i] ? 80 : 0);
  dsSbmx_.Open();
  // The report refers to members of this object by address, and its callback captures this, so the
  // presenter must stay at its place in memory while the report is in use.
  frxDBDataset1_ = TfrxDBDataset{"frxDBDataset1", "dsSbmx", &dsSbmx_};
  report_.AddDataSet(&frxDBDataset1_);
  report_.OnBeforePrint = [this](TfrxReport& r) { BeforePrint(r); };
}

void THdsbbbtxPresenter::SetRecord(int recordId, int sbms, int sbzt, std::string yzpzxh) {
  recordId_ = recordId;
  // Replaces the kind that Create read from the parameters. From here on a recordId other than -1
  // makes Embedded() true.
  sbtype_ = sbms;
  yzpzxh_ = std::move(yzpzxh);
  recordStatus_ = sbzt;
}

bool THdsbbbtxPresenter::HintVisible() { return sbtype_ == 1 && !Embedded() && !Is("sbftsjfms", "y", false); }

void THdsbbbtxPresenter::LoadRecord() {
  sorrel::Ref<declservice::IItems> lines;
  auto mgr = env_.Manager();
  // A failure is only logged; the form then shows whatever came back, which may be nothing.
  if (!mgr->GetSbmxList(recordId_, lines)) env_.Log("[TfrmHdsbbbtx.GetSbmxList]" + mgr->GetErrorMsg());
  items_ = ItemsOf(lines.get());
  FreshData();
}

// Replaces only the items. FreshData has to follow, because runs_, the totals and the data set
// still describe the old list.
void THdsbbbtxPresenter::Rebuild() {
  sorrel::Ref<declservice::IItems> lines;
  auto mgr = env_.Manager();
  if (!mgr->BuildHdsbList(sbtype_, zsms_, lines)) env_.Log("[TfrmHdsbbbtx.BuildHdsbList]" + mgr->GetErrorMsg());
  items_ = ItemsOf(lines.get());
}

void THdsbbbtxPresenter::Refresh() {
  auto mgr = env_.Manager();
  int n = 0;
  {
    TProgressScope progress(env_, kDownloadProgress);
    n = mgr->HdsbxxXz(sbtype_, zsms_, 100, progress.get());
  }
  if (n < 0) {
    env_.ShowInformation(kDownloadFailed + mgr->GetErrorMsg());
  } else if (n > 0) {
    // Makes CloseQuery ask before the view is left; AfterSubmit clears it again.
    dirty_ = true;
    Rebuild();
    FreshData();
  } else if (sbtype_ != 0 && !Is("sbftsjfms", "y", false)) {
    env_.ShowInformation(kNothingSpecial);
  } else {
    env_.ShowInformation(kNothingMonthly);
  }
}

void THdsbbbtxPresenter::FreshData() {
  try {
    // Reset before anything is read, so an exception further down leaves the submit button
    // disabled.
    submitEnabled_ = false;
    headerChecked_ = false;
    dsSbmx_.EmptyDataSet();
    runs_.clear();
    jfjsTotal_ = win::Currency();
    yjfeTotal_ = win::Currency();
    for (const TItem& item : items_) {
      // Without the multi-select switch items can't be picked singly, so each one is part of the
      // submission.
      if (!multiSelect_) item->SetSelected(true);
      jfjsTotal_ += ToCurrency(item->GetJfjs());
      yjfeTotal_ += ToCurrency(item->GetYjfe());
    }
    for (int i = 0; i < ItemCount(); ++i) {
      std::vector<std::string> values;
      // The order of kReportColumns must match that of kReportFields, from which Create defined
      // the fields.
      for (int column : kReportColumns) values.push_back(CellText(i, column));
      dsSbmx_.Append(std::move(values));
    }
    if (multiSelect_) {
      runs_ = SelectionRuns(items_, sbtype_, zsms_);
    } else {
      for (int i = 0; i < ItemCount(); ++i) runs_.emplace_back(i, i);
    }
    view_.ItemsChanged();
    // Replays the first item's state through the normal path, which brings its run into line and
    // sets the header box and submit button. It follows ItemsChanged so that the view already has
    // the rows.
    if (!items_.empty()) CheckBoxChange(1, items_.front()->GetSelected());
  } catch (const std::exception& e) {
    env_.Log(std::string("[TfrmHdsbbbtx.FreshData]异常：") + e.what());
  }
}

void THdsbbbtxPresenter::CheckBoxChange(int row, bool state) {
  try {
    // With multi-select an item row changes its whole run, since items with one selection key are
    // ticked together. Row r belongs to item r - 1.
    if (row >= 1 && row <= ItemCount() && multiSelect_) {
      const int index = row - 1;
      auto run = std::find_if(runs_.begin(), runs_.end(),
                              [index](const auto& r) { return r.first <= index && index <= r.second; });
      if (run != runs_.end()) {
        for (int i = run->first; i <= run->second; ++i) items_[i]->SetSelected(state);
        bool others = true;
        // The first item of each other run stands for that run, and the clicked run is skipped by
        // address. With runs 1 and 3 ticked, ticking run 2 also ticks the header; unticking one
        // always clears it.
        for (const auto& r : runs_)
          if (&r != &*run && !items_[r.first]->GetSelected()) others = false;
        headerChecked_ = state && others;
      }
    } else if (row == 0 || (row >= 1 && row <= ItemCount())) {
      // Reached by the header box, and by item rows without multi-select: both set the whole list.
      for (const TItem& item : items_) item->SetSelected(state);
      headerChecked_ = state;
    }
    UpdateSubmitEnabled();
    view_.ChecksChanged();
  } catch (const std::exception& e) {
    env_.Log(std::string("[TfrmHdsbbbtx.DoCheckBoxChange]异常：") + e.what());
  }
}

void THdsbbbtxPresenter::UpdateSubmitEnabled() {
  submitEnabled_ = std::any_of(items_.begin(), items_.end(), [](const TItem& i) { return i->GetSelected(); });
}

void THdsbbbtxPresenter::Submit() {
  const TGroups groups = GroupSelected(items_);
  if (groups.empty()) {
    env_.ShowError(kNothingSelected);
    return;
  }
  // The dialog appends the answers to submitted_ and returns how many groups went through.
  const int n = env_.ShowSubmitConfirm(groups, submitted_, sbtype_);
  // The manager may have taken items out of its offer even when nothing counted as a
  // success (accepted but not stored): the list is built anew in every case.
  Rebuild();
  FreshData();
  // Without a success the view stays open with the rebuilt list.
  if (n > 0) AfterSubmit();
}

void THdsbbbtxPresenter::AfterSubmit() {
  sorrel::Ref<declservice::IItems> lines;
  // Asks the manager anew what is left to declare. A null or empty list counts as nothing left.
  env_.Manager()->BuildHdsbList(sbtype_, zsms_, lines);
  const bool autoFeedback = Is("zdfk_hdsb", "true", true);
  if (lines && lines->GetCount() > 0) {
    // Answering yes keeps the view open and dirty without fetching results. The entries in
    // submitted_ stay, so the feedback after a later submission covers them too.
    if (env_.AskQuestion(kItemsLeftQuestion)) return;
    // Cleared before CloseView, so that a close query doesn't ask about leaving.
    dirty_ = false;
    if (autoFeedback) AutoFeedback();
  } else {
    dirty_ = false;
    if (autoFeedback)
      AutoFeedback();
    else
      env_.ShowInformation(kJumpLater);
  }
  view_.CloseView();
  env_.RunPortalFunction(kRecordsFuncCode, "");
}

void THdsbbbtxPresenter::AutoFeedback() {
  // A switch that is missing or not a number gives 10 seconds.
  const int seconds = IntOr(env_.SysDiffer("zdfk_hdsb_ddms", env_.AreaCode()), kDefaultCountDown);
  // Declining skips only the fetch; AfterSubmit still closes the view and opens the records.
  if (!env_.ShowCountDown(kCountDownText, seconds, kCountDownTitle)) return;
  auto mgr = env_.Manager();
  bool all = true;
  {
    TProgressScope progress(env_, kFeedbackProgress);
    const int count = static_cast<int>(submitted_.size());
    // Integer division: 3 records advance by 33 each, and more than 100 records by 0.
    const int step = count > 0 ? 100 / count : 100;
    for (auto& object : submitted_) {
      std::string record = object.dump();
      const bool ok = mgr->SbFk(record, progress.get(), step);
      // Parsing without exceptions yields a discarded value for bad text, which is not an object,
      // so the stored entry is then kept. A readable record is taken over even when the call
      // failed.
      auto back = nlohmann::json::parse(record, nullptr, false);
      if (back.is_object()) object = std::move(back);
      if (!ok) {
        // The first failure ends the loop, and the records after it are not asked for.
        all = false;
        break;
      }
    }
  }
  if (all)
    env_.ShowInformation(kFeedbackDone);
  else
    env_.ShowError(kFeedbackFailed + mgr->GetErrorMsg());
}

void THdsbbbtxPresenter::DetailClick(int index) {
  if (index < 0 || index >= ItemCount() || !HasDetails(index)) return;
  // The copied reference keeps the item alive even if items_ is replaced while a dialog is open.
  const TItem item = items_[index];
  // Details fetched before are opened at once, without the question or another download.
  if (item->GetSfyxzrymx()) {
    env_.ShowPreprocessDetail(item);
    return;
  }
  if (!env_.AskQuestion(kDetailQuestion)) return;
  bool ok = false;
  {
    TProgressScope progress(env_, kDetailProgress);
    // A record with a yzpzxh text is looked up by it; other items use the second call, which is
    // told whether the item's ZbID is positive.
    if (Embedded() && !yzpzxh_.empty())
      ok = item->SbmxjlXz(yzpzxh_, progress.get(), 100);
    else
      ok = item->YgmxhdxxXz(item->GetZbID() > 0, progress.get(), 100);
  }
  if (ok) {
    // Set before the row is redrawn, so that the view sees the new state and the next click opens
    // the details directly.
    item->SetSfyxzrymx(true);
    view_.RowChanged(index);
    env_.ShowPreprocessDetail(item);
  } else {
    env_.ShowError(kDetailFailed + item->GetErrorMsg());
  }
}

bool THdsbbbtxPresenter::CloseQuery() noexcept {
  try {
    // If asking fails, the exception is swallowed and the view may close, so the user isn't locked
    // in.
    if (dirty_) return env_.AskQuestion(kLeaveQuestion);
  } catch (...) {
  }
  return true;
}

void THdsbbbtxPresenter::Print(int tag) {
  try {
    // Plain joining works because SubAppPath ends with a slash.
    const std::string path = env_.SubAppPath() + kTemplateFile;
    if (!env_.FileExists(path)) {
      env_.ShowError(kMissingFile + path);
      return;
    }
    // Later messages are joined from this list, so errors of an earlier run must not remain in it.
    report_.ClearErrors();
    if (!report_.LoadFromFile(path)) {
      env_.ShowError("加载" + path + "异常。");
      return;
    }
    if (tag == 0) {
      if (!env_.ShowReport(report_)) env_.ShowError(JoinErrors(report_));
      return;
    }
    std::string file;
    if (!env_.ChooseSaveFile(kPdfFilter, kPdfName, file) || file.empty()) return;
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    // A dot counts as an extension only after the last slash: "/a.b/form" becomes "/a.b/form.pdf",
    // "form.txt" becomes "form.pdf" and "form.PDF" is kept.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (!hasExt)
      file += ".pdf";
    else if (!SameKey(file.substr(dot), ".pdf"))
      file = file.substr(0, dot) + ".pdf";
    // Checked on the completed name, because the save dialog neither saw that name nor asked about
    // overwriting.
    if (env_.FileExists(file)) {
      env_.ShowError("\"" + file + "\"" + kFileExists);
      return;
    }
    if (!env_.PrepareReport(report_)) {
      env_.ShowError(kPdfFailed + JoinErrors(report_));
      return;
    }
    if (env_.ExportToPdf(report_, file))
      env_.ShowInformation(kPdfDone);
    else
      env_.ShowError(kPdfFailed + JoinErrors(report_));
  } catch (const std::exception& e) {
    env_.ShowError(kSystemError);
    env_.Log(kPrintLog + std::string(e.what()));
  }
}

void THdsbbbtxPresenter::BeforePrint(TfrxReport& report) {
  // Each memo is optional: a template without it prints without that text. The totals further down
  // are those FreshData summed last.
  if (TfrxMemo* m = report.FindMemo("mmoDwmc")) m->Text = env_.PayerName();
  if (TfrxMemo* m = report.FindMemo("mmoNsrsbh")) m->Text = env_.PayerNumber();
  if (TfrxMemo* m = report.FindMemo("mmoJfjsZe")) m->Text = MoneyText(jfjsTotal_);
  if (TfrxMemo* m = report.FindMemo("mmoYjfeZe")) m->Text = MoneyText(yjfeTotal_);
}

std::string THdsbbbtxPresenter::CellText(int index, int column) const {
  // An index out of range gives an empty text, as does column 0, the check box column, through the
  // default case.
  if (index < 0 || index >= ItemCount()) return {};
  declservice::IRcsbMx& item = *items_[index];
  switch (column) {
    case 1: return std::to_string(index + 1);
    case 2: return std::to_string(item.GetJfrs());
    case 3: return MoneyText(item.GetZzgzze());
    case 4: return MoneyText(item.GetJfjs());
    case 5: return RateText(item.GetJfbl());
    case 6: return MoneyText(item.GetYjfe());
    case 7: return env_.CbxmMc({item.GetZsxmDm()});
    // Columns 7 to 9 name one level more each time, by a path of one, two and three codes.
    case 8: return env_.CbxmMc({item.GetZsxmDm(), item.GetZspmDm()});
    case 9: return env_.CbxmMc({item.GetZsxmDm(), item.GetZspmDm(), item.GetZszmDm()});
    case 10: return item.GetFkssqq();
    case 11: return item.GetFkssqz();
    case 12: return DataSourceText(item.GetSjly());
    case 13: return PlanAttributeText(item.GetJhsx());
    case 14: return env_.DictName("swjg", item.GetZgswjgDm());
    case 15: return env_.DictName("sbjbjg", item.GetSbjbjgDm());
    case 16: return item.GetDwsbbm();
    case 17: return item.GetSblsh();
    case 18: return item.GetZjtzlsh();
    default: return {};
  }
}

bool THdsbbbtxPresenter::HasDetails(int index) const {
  return index >= 0 && index < ItemCount() && items_[index]->GetSfyrymx();
}
bool THdsbbbtxPresenter::DetailsDownloaded(int index) const {
  return index >= 0 && index < ItemCount() && items_[index]->GetSfyxzrymx();
}
bool THdsbbbtxPresenter::Selected(int index) const {
  return index >= 0 && index < ItemCount() && items_[index]->GetSelected();
}

// ---- The confirmation ----

int THdsbfsqrPresenter::ItemCount() const {
  int n = 0;
  for (const TItemList& g : groups_) n += static_cast<int>(g.size());
  return n;
}

std::string THdsbfsqrPresenter::CellText(int group, int column) const {
  if (group < 0 || group >= GroupCount() || groups_[group].empty()) return {};
  const TItemList& g = groups_[group];
  switch (column) {
    case 0: return std::to_string(group + 1);
    case 1: return std::to_string(g.size());
    // The office and the data source are read from the first item and shown for the whole group.
    case 2: return env_.DictName("swjg", g.front()->GetZgswjgDm());
    case 3: return DataSourceText(g.front()->GetSjly());
    case 4: {
      // Summed as Currency, like the form's total, so binary rounding errors don't build up over
      // the items.
      win::Currency sum;
      for (const TItem& item : g) sum += ToCurrency(item->GetYjfe());
      return MoneyText(sum);
    }
    default: return {};
  }
}

int THdsbfsqrPresenter::Submit() {
  auto mgr = env_.Manager();
  // Only the count starts afresh; submitted_ belongs to the caller and keeps its earlier entries.
  count_ = 0;
  {
    TProgressScope progress(env_, kSendProgress);
    const int step = SubmitStep(GroupCount());
    for (const TItemList& group : groups_) {
      // Each group starts from a fresh record holding just the kind, for example {"sbms":0}, and
      // the text is read back after SbSend.
      std::string record = nlohmann::json{{"sbms", sbtype_}}.dump();
      sorrel::Ref<declservice::IItems> lines(new declservice::TItems());
      for (const TItem& item : group) lines->Add(item.get());
      // A failing group ends the submission: it isn't counted, and the groups after it are not
      // sent.
      if (!mgr->SbSend(lines.get(), record, step, progress.get())) break;
      ++count_;
      auto back = nlohmann::json::parse(record, nullptr, false);
      // An unreadable answer is stored as an empty object, so that submitted_ gains one entry for
      // each counted group.
      submitted_.push_back(back.is_object() ? back : nlohmann::json::object());
    }
  }
  // Shown after the progress window has closed. The manager's error text is used only when fewer
  // groups succeeded than were offered.
  env_.ShowInformation(SubmitSummary(GroupCount(), count_, mgr->GetErrorMsg()));
  return count_;
}

}  // namespace dunmere::hdsb
