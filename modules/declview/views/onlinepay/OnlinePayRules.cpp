/*
 * Holds the rules of online payment without any widgets: which methods are offered, how a payment
 * or voucher request runs, how the user is verified, and how the arrears list is loaded, selected
 * and settled. Lines are JSON objects identified by yzpzxh and yzpzmxxh; services receive them as
 * text, and their answers are merged back by that pair. Pay joins the parts: security check,
 * method dialog on copies of the selected lines, merge, then removal of what is settled. Create
 * must run first in the presenters because it reads the area's switches. Running and busy flags
 * are reset by scope objects, so an early return or exception cannot leave them set.
 */
#include "views/onlinepay/OnlinePayRules.h"

#include <charconv>
#include <stdexcept>

#include "declservice/commonutils.h"
#include "views/ViewGuards.h"
#include "win/values.h"
#include "win/text.h"

namespace dunmere::onlinepay {
namespace {

// Cuts bytes up to the space character at both ends. The unsigned cast matters: UTF-8 bytes above
// 0x7F could otherwise be negative and be cut as blanks.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Accepts a whole number and nothing else: " 5 " gives 5, while "5a", an empty text or a value too
// large for int give no value.
std::optional<int> ParseInt(std::string_view text) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  int value = 0;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // from_chars takes a minus sign but not a plus sign, so the plus is skipped by hand.
  if (*first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
  return value;
}

// The code points of a UTF-8 text.
std::vector<std::string> CodePoints(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    // The lead byte gives the length: 0xE5 starts a three-byte character. ASCII and stray
    // continuation bytes count as one, so the loop moves on even in broken text.
    size_t n = 1;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0xF0)
      n = 4;
    else if (c >= 0xE0)
      n = 3;
    else if (c >= 0xC0)
      n = 2;
    // Keeps a character cut off at the end of the text from reaching past it.
    n = std::min(n, s.size() - i);
    out.emplace_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// An array from a service's JSON text (an empty one when it is none).
json ParseArray(const std::string& text) {
  // With exceptions switched off, bad JSON gives a discarded value, which is not an array and so
  // ends as an empty list.
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_array() ? parsed : json::array();
}

// Writes the service's answer (the lines it returned) back into the lines.
void TakeAnswer(json& lines, const std::string& answer) {
  // An unreadable answer leaves the lines as they were.
  json returned = json::parse(answer, nullptr, false);
  if (returned.is_array()) MergeLines(lines, returned);
}

// The host's progress window for the life of the scope.
class TProgressScope {
 public:
  // The window is optional: with a null reference, show and close are skipped and Get hands null
  // to the service.
  TProgressScope(IOnlinePayEnv& env, std::string_view text) : progress_(env.Progress()) {
    if (progress_) progress_->Show(text, 100, "进度");
  }
  // Swallows exceptions because the destructor may run while another one is in flight, and a
  // second would end the program.
  ~TProgressScope() {
    try {
      if (progress_) progress_->Close();
    } catch (...) {
    }
  }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;
  sorrel::ICustomProgress* Get() const { return progress_.get(); }

 private:
  sorrel::Ref<sorrel::ICustomProgress> progress_;
};

// A flag set for the life of the scope (and reported through the callback both ways).
class TBusyScope {
 public:
  // The flag changes before the callback here and in the destructor, so a view that asks for the
  // busy state sees the new value.
  TBusyScope(bool& flag, IOnlinePaymentView* view) : flag_(flag), view_(view) {
    flag_ = true;
    if (view_) view_->BusyChanged();
  }
  ~TBusyScope() {
    flag_ = false;
    try {
      if (view_) view_->BusyChanged();
    } catch (...) {
    }
  }

 private:
  // Refers to a presenter's member, which must outlive the scope.
  bool& flag_;
  IOnlinePaymentView* view_;
};

// A missing or unreadable amount counts as zero, so one bad line does not stop the total.
win::Currency AmountOf(const json& line) {
  win::Currency value;
  if (!declservice::TCommonUtils::TryStrToMoney(TextOf(line, "qfje"), value)) return win::Currency();
  return value;
}

std::string FormatAmount(win::Currency value) { return declservice::TCommonUtils::FormatMoney(value.ToDouble()); }

}  // namespace

// ---- Small rules ----

int PaymentMethodMask(std::string_view text) { return ParseInt(text).value_or(7); }
// Methods are added up as bits, and only unreadable text takes the default. Here that is 1, the
// declaration password alone; for payment above it is 7 = 1 + 2 + 4, which offers all three. A
// readable 0 stays 0 and offers nothing.
int VerificationMask(std::string_view text) { return ParseInt(text).value_or(1); }

std::string AgreementItem(const json& agreement) {
  // Counts characters and not bytes, so a multi-byte one is never split. An account of eight,
  // 12345678, becomes ****5678; one of four or fewer has no stars.
  const std::vector<std::string> account = CodePoints(TextOf(agreement, "jkzh"));
  std::string item = TextOf(agreement, "yhyywdMc") + "（";
  const size_t hidden = account.size() > 4 ? account.size() - 4 : 0;
  item.append(hidden, '*');
  for (size_t i = hidden; i < account.size(); ++i) item += account[i];
  return item + "）";
}

// Gives text for whatever type the service sent: the number 12 becomes "12". A missing key, null
// or a line that is no object gives an empty text.
std::string TextOf(const json& line, const char* key) {
  if (!line.is_object()) return "";
  const auto it = line.find(key);
  if (it == line.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// Accepts 3, 3.0 and "3" alike, and cuts fractions. Missing and unreadable values also give 0, so
// 0 does not prove that the field was there.
int IntOf(const json& line, const char* key) {
  if (!line.is_object()) return 0;
  const auto it = line.find(key);
  if (it == line.end()) return 0;
  if (it->is_number_integer()) return it->get<int>();
  if (it->is_number()) return static_cast<int>(it->get<double>());
  if (it->is_string()) return ParseInt(it->get<std::string>()).value_or(0);
  return 0;
}

// Both numbers must match, ignoring ASCII case. Fields missing on both sides compare as equal
// empty texts.
bool SameLine(const json& a, const json& b) {
  return win::SameTextAscii(TextOf(a, "yzpzxh"), TextOf(b, "yzpzxh")) &&
         win::SameTextAscii(TextOf(a, "yzpzmxxh"), TextOf(b, "yzpzmxxh"));
}

// Copies the fields of a returned line over its matching target and leaves the target's other
// fields alone. If {jkzt: 3} comes back, the status changes and the amount stays. Returned lines
// without a match are ignored, and nothing is added to the list.
void MergeLines(json& targets, const json& returned) {
  if (!targets.is_array() || !returned.is_array()) return;
  for (const json& line : returned) {
    if (!line.is_object()) continue;
    for (json& target : targets)
      if (target.is_object() && SameLine(target, line))
        for (auto it = line.begin(); it != line.end(); ++it) target[it.key()] = it.value();
  }
}

// No value means the request failed, while an empty array means the service answered without
// agreements. FillAgreements shows the two differently, so keep them apart.
std::optional<json> FetchAgreements(IOnlinePayEnv& env, std::string& error) {
  sorrel::Ref<declservice::IPaymentMgr> mgr = env.PaymentMgr();
  std::string reply;
  bool ok = false;
  {
    // The inner block closes the progress window before the caller shows a message.
    TProgressScope progress(env, kSfxyProgress);
    ok = mgr->GetSfxyLb(reply, progress.Get(), 100);
  }
  if (!ok) {
    error = mgr->GetErrorMsg();
    return std::nullopt;
  }
  return ParseArray(reply);
}

// ---- The payment method dialog ----

TJkfsXzPresenter::TJkfsXzPresenter(IOnlinePayEnv& env, json& lines, std::optional<json> agreements,
                                   std::string amount)
    : env_(env), lines_(lines), agreements_(std::move(agreements)), amount_(std::move(amount)) {}

void TJkfsXzPresenter::Create() {
  mask_ = PaymentMethodMask(env_.SysDiffer("jkfs"));
  online_ = win::SameTextAscii(env_.SysDiffer("sdmsylzf"), "Y");
  result_ = TPayResult{};
}

// With exactly one of methods 2 or 3 offered there is nothing to choose, so it runs at once and
// false tells the caller to skip the dialog. Mask 1 still needs the dialog, because an agreement
// must be picked there.
bool TJkfsXzPresenter::Start() {
  if (mask_ == 2) {
    picked_ = 2;
    result_ = UnionPay();
    return false;
  }
  if (mask_ == 4) {
    picked_ = 3;
    result_ = Voucher();
    return false;
  }
  if (PanelVisible(1)) FillAgreements();
  return true;
}

// Translates method numbers to bits: method 3 is bit 4, not bit 3. Mask 5 therefore shows methods
// 1 and 3.
bool TJkfsXzPresenter::PanelVisible(int method) const {
  switch (method) {
    case 1: return (mask_ & 1) != 0;
    case 2: return (mask_ & 2) != 0;
    case 3: return (mask_ & 4) != 0;
    default: return false;
  }
}

// Separates three cases: list not fetched gives a text with the refresh link, fetched but empty
// gives a text alone, and a filled list gives the combo. Only the last enables method 1.
void TJkfsXzPresenter::FillAgreements() {
  TAgreementState s;
  if (!agreements_) {
    s.rowShown = true;
    s.linkShown = true;
    s.rowText = kSfxyMissing;
  } else if (!agreements_->is_array() || agreements_->empty()) {
    s.rowShown = true;
    s.rowText = kSfxyNone;
  } else {
    s.radioEnabled = true;
    // The prompt takes index 0 and shifts the agreements up by one; Ok subtracts it again.
    s.items.emplace_back(kSfxyFirstItem);
    for (const json& a : *agreements_) s.items.push_back(AgreementItem(a));
  }
  // A pick of method 1 cannot stand once its radio is disabled.
  if (!s.radioEnabled && picked_ == 1) picked_ = 0;
  agreementState_ = std::move(s);
}

// A failed fetch keeps the earlier list. The state is rebuilt either way, so the form can read it
// afterwards.
void TJkfsXzPresenter::RefreshAgreements() {
  std::string error;
  std::optional<json> list = FetchAgreements(env_, error);
  if (list) {
    agreements_ = std::move(list);
    env_.ShowInformation(kSfxyFetched);
  } else {
    env_.ShowError(std::string(kSfxyFetchFailed) + error);
  }
  FillAgreements();
}

// A refused method changes nothing, so the earlier pick stays.
void TJkfsXzPresenter::Pick(int method) {
  if (method == 1 && !agreementState_.radioEnabled) return;
  if (method < 1 || method > 3 || !PanelVisible(method)) return;
  picked_ = method;
}

// Runs the picked method and returns whether the dialog should close. When no bank is chosen,
// result_ keeps its earlier value and focusCombo sends the user to the list.
bool TJkfsXzPresenter::Ok(int comboIndex, bool& focusCombo) {
  focusCombo = false;
  if (running_ || picked_ == 0) return false;
  running_ = true;
  struct TReset {
    bool& f;
    ~TReset() { f = false; }
  } reset{running_};
  TPayResult r;
  if (picked_ == 1) {
    const int count = agreements_ && agreements_->is_array() ? static_cast<int>(agreements_->size()) : 0;
    // Index 0 is the prompt and -1 is no selection. With two agreements, 1 and 2 are valid and map
    // to elements 0 and 1.
    if (comboIndex < 1 || comboIndex > count) {
      env_.ShowError(kChooseBank);
      focusCombo = true;
      return false;
    }
    r = Tripartite((*agreements_)[static_cast<size_t>(comboIndex - 1)]);
  } else if (picked_ == 2) {
    r = UnionPay();
  } else {
    r = Voucher();
  }
  result_ = r;
  // Once the service was asked the dialog closes with its answer, whatever it was: staying
  // open would offer the same lines again.
  return r.serviceCalled || r.result != -1;
}

TPayResult TJkfsXzPresenter::Tripartite(const json& agreement) {
  // The -1 stands until the service answers, so declining the confirmation leaves the method
  // dialog open.
  TPayResult r{-1, 1, false};
  if (!env_.ShowJkqr(1, amount_, &agreement)) return r;
  sorrel::Ref<declservice::IPaymentMgr> mgr = env_.PaymentMgr();
  // The text goes out as the request and is read afterwards as the answer, so the service works on
  // this copy and not on lines_.
  std::string text = lines_.dump();
  {
    TProgressScope progress(env_, kPayProgress);
    r.serviceCalled = true;
    r.result = mgr->SfyxJk(text, agreement.dump(), progress.Get(), 100);
  }
  // Merged before the result is examined, so statuses that came with a timeout or failure are kept
  // too.
  TakeAnswer(lines_, text);
  if (r.result == 1) {
    env_.ShowError(kPayTimeout);
  } else if (r.result != 0) {
    env_.ShowError(std::string(kPayFailed) + mgr->GetErrorMsg());
  } else {
    // A result of 0 covers the request, not its lines. If two of five lines lack status 3, the
    // detail dialog gets the total 5 and those two.
    json failed = json::array();
    for (const json& line : lines_)
      if (IntOf(line, "jkzt") != 3) failed.push_back(line);
    if (failed.empty())
      env_.ShowInformation(kPaySucceeded);
    else
      env_.ShowJksbDetail(static_cast<int>(lines_.size()), failed);
  }
  return r;
}

// Shows the code dialog and ignores its answer. It reports -1 with no service call, so Ok keeps
// the method dialog open.
TPayResult TJkfsXzPresenter::UnionPay() {
  env_.ShowJkqr(2, amount_, nullptr);
  return TPayResult{-1, 2, false};
}

// Follows the same steps as Tripartite up to the merge, then counts the lines that were printed
// and opens the voucher preview for those.
TPayResult TJkfsXzPresenter::Voucher() {
  TPayResult r{-1, 3, false};
  if (!env_.ShowJkqr(3, amount_, nullptr)) return r;
  sorrel::Ref<declservice::IPaymentMgr> mgr = env_.PaymentMgr();
  std::string text = lines_.dump();
  {
    TProgressScope progress(env_, kVoucherProgress);
    r.serviceCalled = true;
    r.result = mgr->PrintJkpz(text, progress.Get(), 100);
  }
  TakeAnswer(lines_, text);
  if (r.result == 1) {
    env_.ShowError(kVoucherTimeout);
    return r;
  }
  if (r.result != 0) {
    env_.ShowError(std::string(kVoucherFailed) + mgr->GetErrorMsg());
    return r;
  }
  json printed = json::array();
  for (const json& line : lines_)
    if (IntOf(line, "dyzt") == 1) printed.push_back(line);
  // The number comes from the first printed line and is empty when none was printed.
  const std::string dzsphm = printed.empty() ? std::string() : TextOf(printed[0], "dzsphm");
  // With three lines sent and two printed, the message names 3, 2 and 1. The online switch
  // replaces the counts with a fixed text.
  const size_t n = lines_.size(), m = printed.size();
  if (online_)
    env_.ShowInformation(kVoucherIssuedOnline);
  else if (m == n)
    env_.ShowInformation(kVoucherIssued);
  else
    env_.ShowInformation("本次共开具缴款凭证" + std::to_string(n) + "条，成功" + std::to_string(m) + "条，失败" +
                         std::to_string(n - m) + "条。");
  // Nothing to preview, yet the result stays 0 because the service did answer.
  if (printed.empty()) return r;
  // The preview's pay button reads both while the preview is open; the flag is cleared on
  // every way out.
  env_.SetGlobalBoolean("yhdjkpzdy", true);
  struct TClear {
    IOnlinePayEnv& env;
    ~TClear() {
      try {
        env.SetGlobalBoolean("yhdjkpzdy", false);
      } catch (...) {
      }
    }
  } clear{env_};
  env_.SetGlobalText("dzsphm", dzsphm);
  std::string error;
  // A preview failure is only reported. The vouchers are already issued, so the result does not
  // change.
  if (!env_.PrintJkpz(printed.dump(), error)) env_.ShowError(error);
  return r;
}

// ---- The security check ----

void TSecurityPresenter::Create() { caPassword_ = win::SameTextAscii(env_.SysDiffer("CAsfxsmmsrk"), "Y"); }

// Lists the offered methods in a fixed order that differs from the bit order. Mask 5 gives code 1
// at index 0 and code 4 at index 1; a remembered 4 then selects index 1. A remembered code that is
// not offered leaves the first one selected.
void TSecurityPresenter::Show() {
  const int mask = VerificationMask(env_.SysDiffer("yzfs"));
  methods_.clear();
  if (mask & 2) methods_.push_back({"CA", 2});
  if (mask & 8) methods_.push_back({"IA", 8});
  if (mask & 1) methods_.push_back({"申报密码", 1});
  if (mask & 4) methods_.push_back({"网厅密码", 4});
  int index = methods_.empty() ? -1 : 0;
  if (const std::optional<int> remembered = ParseInt(env_.RememberedYzfs(env_.Djxh())))
    for (size_t i = 0; i < methods_.size(); ++i)
      if (methods_[i].code == *remembered) index = static_cast<int>(i);
  Select(index);
}

// 0 means no method, which cannot clash because the codes are single bits.
int TSecurityPresenter::SelectedCode() const {
  if (selected_ < 0 || selected_ >= static_cast<int>(methods_.size())) return 0;
  return methods_[static_cast<size_t>(selected_)].code;
}

// Sets the password row's visibility and label, and returns whether the visibility changed.
// Without a valid method both stay as they were.
bool TSecurityPresenter::Select(int index) {
  selected_ = index;
  const bool was = rowVisible_;
  switch (SelectedCode()) {
    case 1:
      rowVisible_ = true;
      rowLabel_ = "申报密码：";
      break;
    case 2:
      rowVisible_ = caPassword_;
      rowLabel_ = "CA密码：";
      break;
    case 4:
      rowVisible_ = true;
      rowLabel_ = "网厅密码：";
      break;
    case 8:
      rowVisible_ = true;
      rowLabel_ = "IA密码";
      break;
    default:
      break;
  }
  return was != rowVisible_;
}

bool TSecurityPresenter::Ok(std::string_view text) {
  if (running_) return false;
  running_ = true;
  struct TReset {
    bool& f;
    ~TReset() { f = false; }
  } reset{running_};
  // Blanks around the password are dropped, so one made of blanks counts as empty below.
  const std::string password = Trim(text);
  const int code = SelectedCode();
  const std::string djxh = env_.Djxh();
  const std::string nsrsbh = env_.Nsrsbh();
  std::string message;
  bool ok = false;
  switch (code) {
    case 1: {
      if (password.empty()) {
        env_.ShowError("请输入申报密码。");
        return false;
      }
      {
        // The block ends the wait box before an error message opens.
        TWaitBoxGuard<IOnlinePayEnv> wait(env_, kWait);
        ok = env_.VerifySBPwd(djxh, nsrsbh, password, message);
      }
      if (!ok) env_.ShowError("申报密码验证失败：" + message);
      break;
    }
    case 2: {
      if (caPassword_ && password.empty()) {
        env_.ShowError("请输入CA密码。");
        return false;
      }
      // Without a password row the plug-in gets none.
      ok = env_.VerifyCaByPlugin(nsrsbh, djxh, caPassword_ ? password : std::string(), message);
      if (!ok) env_.ShowError(message);
      break;
    }
    case 4: {
      if (password.empty()) {
        env_.ShowError("请输入网厅密码。");
        return false;
      }
      {
        TWaitBoxGuard<IOnlinePayEnv> wait(env_, kWait);
        ok = env_.LoginByWtmm(djxh, password, message);
      }
      if (!ok) env_.ShowError("网厅密码验证失败：" + message);
      break;
    }
    case 8: {
      if (password.empty()) {
        env_.ShowError("请输入IA密码。");
        return false;
      }
      ok = env_.VerifyCaByCom(nsrsbh, djxh, password, message);
      if (!ok) env_.ShowError(message);
      break;
    }
    default:
      // With no method selected the check fails without a message.
      return false;
  }
  // Stored only after success, so a failed try does not change which method is preselected next
  // time.
  if (ok) env_.RememberYzfs(djxh, code);
  return ok;
}

// ---- The arrears view ----

TOnlinePaymentPresenter::TOnlinePaymentPresenter(IOnlinePayEnv& env, IOnlinePaymentView& view)
    : env_(env), view_(view) {}

void TOnlinePaymentPresenter::Create() {
  single_ = win::SameTextAscii(env_.SysDiffer("sdmsylzf"), "Y");
  resultQuery_ = win::SameTextAscii(env_.SysDiffer("sfktKkjgCx"), "Y");
}

// First asks about payments still in progress, then fetches the arrears, so the list can reflect
// those answers. Messages are collected and shown once the progress window has closed.
void TOnlinePaymentPresenter::Load() {
  if (Busy()) return;
  TBusyScope busy(loading_, &view_);
  const bool tripartite = (PaymentMethodMask(env_.SysDiffer("jkfs")) & 1) != 0;
  sorrel::Ref<declservice::IPaymentMgr> mgr = env_.PaymentMgr();
  std::string pendingText;
  mgr->GetJkcsls(true, pendingText);
  const json pending = ParseArray(pendingText);
  collected_.clear();

  const int n = static_cast<int>(pending.size());
  // Splits 100 over the batches, the arrears and, if offered, the agreements: three batches with
  // agreements give 100 / 5 = 20 each. Skipped batches count too, so the bar may stop short of
  // 100.
  const int share = 100 / (tripartite ? n + 2 : n + 1);
  bool fetched = false;
  std::string arrearsText;
  std::optional<json> agreements;
  std::string arrearsError;
  {
    TProgressScope progress(env_, kLoadProgress);
    for (const json& batch : pending) {
      const int jkfs = IntOf(batch, "jkfs");
      // Only methods 1 and 3 have a query here; batches with another method are passed over.
      if (jkfs != 1 && jkfs != 3) continue;
      std::string message;
      const bool answered = jkfs == 1 ? mgr->Jkjgcx(batch.dump(), message, progress.Get(), share)
                                      : mgr->GetJkpzdyfk(batch.dump(), message, progress.Get(), share);
      collected_ += message;
      // A query that failed keeps its batch in processing; say why.
      if (!answered) {
        const std::string error = mgr->GetErrorMsg();
        if (!error.empty()) collected_ += error + "\r\n";
      }
    }
    fetched = mgr->GetQfxxLb(arrearsText, progress.Get(), share);
    // Read before the agreements are requested, because that call may replace the manager's error
    // text.
    arrearsError = mgr->GetErrorMsg();
    if (fetched && tripartite) {
      std::string reply;
      // If this fails, the agreements stay without a value and the method dialog offers the
      // refresh link.
      if (mgr->GetSfxyLb(reply, progress.Get(), share)) agreements = ParseArray(reply);
    }
  }
  agreements_ = std::move(agreements);
  if (!collected_.empty()) env_.ShowInformation(collected_);
  // A failed fetch leaves the previous arrears and grid in place.
  if (!fetched) {
    env_.ShowError(kArrearsFailed + arrearsError);
    return;
  }
  arrears_ = ParseArray(arrearsText);
  // A fetch can succeed and still carry an error text; it is shown together with the list, and the
  // no-arrears message is left out.
  if (!arrearsError.empty()) {
    env_.ShowError(arrearsError);
    FillGrid();
  } else {
    FillGrid();
    if (arrears_.empty()) env_.ShowInformation(kNoArrears);
  }
}

// Groups neighbouring rows with the same yzpzxh into blocks of first row and length, which are
// selected as a whole. Rows A, A, B give (0, 2) and (2, 1); an A after B would start a new block.
void TOnlinePaymentPresenter::FillGrid() {
  blocks_.clear();
  hintBar_ = false;
  for (int r = 0; r < RowCount();) {
    int end = r + 1;
    while (end < RowCount() && win::SameTextAscii(TextOf(arrears_[static_cast<size_t>(end)], "yzpzxh"),
                                             TextOf(arrears_[static_cast<size_t>(r)], "yzpzxh")))
      ++end;
    blocks_.emplace_back(r, end - r);
    r = end;
  }
  for (int r = 0; r < RowCount(); ++r) hintBar_ = hintBar_ || RowPending(r);
  // Ticks run parallel to the blocks, so old indexes mean nothing after regrouping and the
  // selection starts empty.
  ticks_.assign(blocks_.size(), false);
  chosenBlock_ = -1;
  view_.GridChanged();
  view_.SelectionChanged();
}

std::string TOnlinePaymentPresenter::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount()) return "";
  const json& line = arrears_[static_cast<size_t>(row)];
  switch (column) {
    case 1: return FormatAmount(AmountOf(line));
    case 2: return RowPending(row) ? kPending : kFree;
    case 3: return TextOf(line, "skssqq");
    case 4: return TextOf(line, "skssqz");
    case 5: return TextOf(line, "jkqx");
    // The item's name is looked up beneath its category, so both codes are passed.
    case 6: return env_.CbxmMc({TextOf(line, "zsxmDm")});
    case 7: return env_.CbxmMc({TextOf(line, "zsxmDm"), TextOf(line, "zspmDm")});
    case 8: return TextOf(line, "yzpzxh");
    case 9: return TextOf(line, "yzpzmxxh");
    default: return "";
  }
}

// A row is pending while it has a yblsh. The range check comes first, so an invalid row number is
// simply not pending.
bool TOnlinePaymentPresenter::RowPending(int row) const {
  return row >= 0 && row < RowCount() && !TextOf(arrears_[static_cast<size_t>(row)], "yblsh").empty();
}

int TOnlinePaymentPresenter::RowBrush(int row) const {
  if (row < 0 || row >= RowCount()) return kWhite;
  const json& line = arrears_[static_cast<size_t>(row)];
  return IntOf(line, "jkzt") == 4 || IntOf(line, "dyzt") == 2 ? kFailedBrush : kWhite;
}

// Failure wins over pending when a row is both; RowHint keeps the same order.
int TOnlinePaymentPresenter::RowFont(int row) const {
  if (row < 0 || row >= RowCount()) return kNormalFont;
  if (RowBrush(row) == kFailedBrush) return kFailedFont;
  return RowPending(row) ? kPendingFont : kNormalFont;
}

std::string TOnlinePaymentPresenter::RowHint(int row) const {
  if (row < 0 || row >= RowCount()) return "";
  const json& line = arrears_[static_cast<size_t>(row)];
  if (IntOf(line, "jkzt") == 4) return TextOf(line, "kkfhmc");
  if (IntOf(line, "dyzt") == 2) return kPrintFailedHint;
  if (RowPending(row)) return kPending;
  return "";
}

int TOnlinePaymentPresenter::BlockOf(int row) const {
  for (size_t b = 0; b < blocks_.size(); ++b)
    if (row >= blocks_[b].first && row < blocks_[b].first + blocks_[b].second) return static_cast<int>(b);
  return -1;
}

// The first row decides whether a block is pending and so cannot be ticked. Blocks beyond the end
// of the given list become unticked.
void TOnlinePaymentPresenter::SetTicks(const std::vector<bool>& blockTicks) {
  for (size_t b = 0; b < ticks_.size(); ++b)
    ticks_[b] = b < blockTicks.size() && blockTicks[b] && !RowPending(blocks_[b].first);
  view_.SelectionChanged();
}

// Choosing a pending block or an invalid row clears the choice.
void TOnlinePaymentPresenter::Choose(int row) {
  const int block = BlockOf(row);
  chosenBlock_ = block >= 0 && !RowPending(blocks_[static_cast<size_t>(block)].first) ? block : -1;
  view_.SelectionChanged();
}

// The one place that knows the two selection modes: one chosen block, or any number of ticks. The
// count, lines and total go through it and so agree.
bool TOnlinePaymentPresenter::BlockTicked(int block) const {
  if (block < 0 || block >= static_cast<int>(blocks_.size())) return false;
  return single_ ? block == chosenBlock_ : ticks_[static_cast<size_t>(block)];
}

// Counts rows, not blocks: blocks of two and one rows, both ticked, give 3.
int TOnlinePaymentPresenter::SelectedCount() const {
  int count = 0;
  for (size_t b = 0; b < blocks_.size(); ++b)
    if (BlockTicked(static_cast<int>(b))) count += blocks_[b].second;
  return count;
}

// Returns copies. Pay changes them in the dialog and must merge the answers back into arrears_.
json TOnlinePaymentPresenter::SelectedLines() const {
  json lines = json::array();
  for (size_t b = 0; b < blocks_.size(); ++b)
    if (BlockTicked(static_cast<int>(b)))
      for (int r = blocks_[b].first; r < blocks_[b].first + blocks_[b].second; ++r)
        lines.push_back(arrears_[static_cast<size_t>(r)]);
  return lines;
}

std::string TOnlinePaymentPresenter::SelectedTotal() const {
  win::Currency total;
  for (const json& line : SelectedLines()) total += AmountOf(line);
  return FormatAmount(total);
}

// The busy flag covers the security check and the dialogs as well, so neither Pay nor Load can
// start again meanwhile.
void TOnlinePaymentPresenter::Pay() {
  if (Busy() || SelectedCount() == 0) return;
  TBusyScope busy(paying_, &view_);
  if (!env_.ShowSecurity()) return;
  json selected = SelectedLines();
  if (selected.empty()) return;
  const std::string yzpzxh = TextOf(selected[0], "yzpzxh");
  // Cleared first, so a click recorded during an earlier payment is not taken for one in this
  // dialog.
  if (single_) env_.SetGlobalBoolean("clickYljk", false);
  const TPayResult r = env_.ShowJkfsXz(selected, agreements_, SelectedTotal());
  // No method ran, so there is nothing to merge and the user's selection stays.
  if (r.result == -2) return;
  // Lines that stay in the list also take their new status, which RowBrush and RowHint then show
  // as a failure.
  MergeLines(arrears_, selected);
  if (r.result == 0 && single_ && r.method == 3 && env_.GlobalBoolean("clickYljk", false)) {
    sorrel::Ref<declservice::IPaymentMgr> mgr = env_.PaymentMgr();
    if (resultQuery_) {
      // One number is enough because this mode selects a single block, whose rows share yzpzxh.
      mgr->UpdateJkzt(yzpzxh, 1);
      env_.ShowYljkTip(kYljkSaved);
    } else if (env_.AskYljkResult(kYljkQuestion)) {
      mgr->UpdateJkzt(yzpzxh, 3);
    }
    // "缴款失败" keeps the voucher with the bank-side vouchers: its lines leave the list
    // all the same, so they are not issued twice.
  }
  Settle(selected, r);
}

// Removes the lines that are paid, have a printed voucher or belong to a successful method 2
// payment, then rebuilds the grid. The selection is cleared even when nothing was removed.
void TOnlinePaymentPresenter::Settle(const json& selected, const TPayResult& r) {
  for (const json& line : selected) {
    const bool settled = IntOf(line, "jkzt") == 3 || IntOf(line, "dyzt") == 1 || (r.method == 2 && r.result == 0);
    if (!settled) continue;
    // Removes one match per settled line and stops, since erase shifts the elements behind it. Two
    // identical settled lines therefore remove two entries.
    for (size_t i = arrears_.size(); i-- > 0;)
      if (SameLine(arrears_[i], line)) {
        arrears_.erase(arrears_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }
  FillGrid();
  // Once nothing is left to pay, the user is taken to the bank vouchers after method 3, otherwise
  // to the payment records.
  if (arrears_.empty()) env_.RunPortalFunction(r.method == 3 ? kBankVouchersFunc : kPaymentRecordsFunc);
}

}  // namespace dunmere::onlinepay
