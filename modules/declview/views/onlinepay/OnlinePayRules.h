#pragma once
// The online payment road without widgets: the arrears view ("在线缴款", view
// "01-05-01-00": TOnlinePaymentPresenter), the payment method dialog ("选择缴款方式":
// TJkfsXzPresenter) with its three payment routines, and the security check ("安全认证":
// TSecurityPresenter). The forms (ViewOnlinePayment.h, FrmJkfsXz.h, FrmSecurity.h) lay the
// controls out, forward their events here and show what the presenters report. Everything
// the road reaches outside itself goes through IOnlinePayEnv. GUI thread.
//
// Lines cross the payment manager as JSON texts: the presenters copy the lines the service
// answers back into their own objects, matched by `yzpzxh` and `yzpzmxxh` (ignoring case).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "declservice/payment.h"
#include "sorrel/intf.h"

namespace dunmere::onlinepay {

using nlohmann::json;

// ---- Texts ----
inline constexpr const char* kCaption = "在线缴款";
inline constexpr const char* kFuncCode = "M7300-01-05-01-00";
inline constexpr const char* kWidthSection = "view_fkjn";
inline constexpr const char* kBankVouchersFunc = "M7300-01-05-02-00";
inline constexpr const char* kPaymentRecordsFunc = "M7300-01-06-05-00";
inline constexpr const char* kLoadProgress = "欠费信息查询中";
inline constexpr const char* kNoArrears = "未查询到欠费信息，请稍后再试。";
inline constexpr const char* kArrearsFailed = "欠费信息查询失败：";
inline constexpr const char* kHintBar = "  获取欠费记录和缴款结果超时，请点击刷新按钮重试。";
inline constexpr const char* kPending = "处理中";
inline constexpr const char* kFree = "待缴费";
inline constexpr const char* kPrintFailedHint = "打印失败，未在打印成功队列里。";
inline constexpr const char* kYljkSaved =
    "        银行端线上缴款记录已保存，请稍后在“缴款凭证打印记录”模块查询缴款结果。";
inline constexpr const char* kYljkQuestion =
    "        支付完成后请确认缴费结果，支付成功请点击“缴费成功”按钮，如果支付失败请点击“缴费失败”按钮";

inline constexpr const char* kJkfsXzCaption = "选择缴款方式";
inline constexpr const char* kJkfsXzAccountCaption = "选择缴款账号";
inline constexpr const char* kSfxyProgress = "三方协议获取中";
inline constexpr const char* kSfxyFetched = "获取成功。";
inline constexpr const char* kSfxyFetchFailed = "获取失败：";
inline constexpr const char* kSfxyMissing = "三方协议获取失败，请点击 ";
inline constexpr const char* kSfxyNone = "本单位还未签订税库银三方协议，不能使用该缴款方式";
inline constexpr const char* kSfxyFirstItem = "请选择付款银行信息";
inline constexpr const char* kChooseBank = "请选择付款银行信息。";
inline constexpr const char* kPayProgress = "缴款处理中";
inline constexpr const char* kPayTimeout = "获取缴款结果超时。";
inline constexpr const char* kPayFailed = "缴款失败：";
inline constexpr const char* kPaySucceeded = "缴款成功。";
inline constexpr const char* kVoucherProgress = "缴款凭证开具中";
inline constexpr const char* kVoucherTimeout = "开具银行端缴款凭证超时。";
inline constexpr const char* kVoucherFailed = "缴税凭证开具失败：";
inline constexpr const char* kVoucherIssued = "缴款凭证开具成功。";
inline constexpr const char* kVoucherIssuedOnline = "缴款凭证开具成功，请在接下来打印的凭证预览界面上点击“缴款”按钮";
inline constexpr const char* kVoucherText = "该缴款方式需要纳税人打印凭证后去银行柜台办理缴款，\r\n适用于尚未签署三方协议的纳税人";
inline constexpr const char* kVoucherTextOnline = "支持多家银行在线缴纳社保费";

inline constexpr const char* kSecurityCaption = "安全认证";
inline constexpr const char* kWait = "请稍候";

// Colours of the grid (platform colour values).
inline constexpr int kHeaderBrush = 15789033;
inline constexpr int kFailedBrush = 15724798;
inline constexpr int kFailedFont = 4281852;
inline constexpr int kPendingFont = 10066329;
inline constexpr int kNormalFont = 3355443;
inline constexpr int kWhite = 16777215;

// ---- Small rules ----
// The payment method mask "jkfs": 1 tripartite agreement, 2 UnionPay, 4 bank-side voucher;
// 7 when the text is missing or not a number.
int PaymentMethodMask(std::string_view text);
// The verification method mask "yzfs": 1 declaration password, 2 CA, 4 web-office
// password, 8 IA; 1 when missing or not a number.
int VerificationMask(std::string_view text);
// The agreement's combo item: `yhyywdMc` + "（" + one "*" per code point of `jkzh` beyond
// its last four + the last four + "）".
std::string AgreementItem(const json& agreement);
// A member as text ("" when missing or null; numbers as JSON writes them).
std::string TextOf(const json& line, const char* key);
// A member as an integer (texts of digits too; 0 otherwise).
int IntOf(const json& line, const char* key);
// Same `yzpzxh` and `yzpzmxxh`, ignoring ASCII case.
bool SameLine(const json& a, const json& b);
// Writes every member of each returned line into the targets' objects of the same line.
void MergeLines(json& targets, const json& returned);

// The result of a payment routine and of the method dialog.
struct TPayResult {
  int result = -2;   // -2 nothing ran, -1 declined or nothing paid, 0 done, 1 processing, else failed
  int method = 0;    // 1 tripartite, 2 UnionPay, 3 bank-side voucher
  bool serviceCalled = false;  // the payment service was asked (its answer is result)
};

// ---- Surroundings ----
class IOnlinePayEnv {
 public:
  virtual ~IOnlinePayEnv() = default;
  virtual std::string SysDiffer(std::string_view code) = 0;
  // Throws with the accessor's failure text when the service cannot be had.
  virtual sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() = 0;
  // The host's progress window (null when there is none).
  virtual sorrel::Ref<sorrel::ICustomProgress> Progress() = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowWaitBox(std::string_view text) = 0;
  virtual void CloseWaitBox() = 0;

  // The payment dialogs: the confirmation (true "确认缴款"; agreement for method 1 only),
  // the failed lines, the online payment's information and question (true "缴款成功").
  virtual bool ShowJkqr(int method, const std::string& amount, const json* agreement) = 0;
  virtual void ShowJksbDetail(int total, const json& failedLines) = 0;
  virtual void ShowYljkTip(const std::string& text) = 0;
  virtual bool AskYljkResult(const std::string& text) = 0;
  // The bank-side voucher printer over the lines (a JSON array text); false with its text.
  virtual bool PrintJkpz(const std::string& lines, std::string& error) = 0;
  virtual bool GlobalBoolean(std::string_view name, bool defaultValue) = 0;
  virtual void SetGlobalBoolean(std::string_view name, bool value) = 0;
  virtual void SetGlobalText(std::string_view name, std::string_view value) = 0;

  // The current payer: registration number and taxpayer number.
  virtual std::string Djxh() = 0;
  virtual std::string Nsrsbh() = 0;
  // The remembered verification method of the company ("" none) / stores it.
  virtual std::string RememberedYzfs(std::string_view djxh) = 0;
  virtual void RememberYzfs(std::string_view djxh, int code) = 0;
  virtual bool VerifySBPwd(std::string_view djxh, std::string_view nsrsbh, std::string_view password,
                           std::string& message) = 0;
  virtual bool LoginByWtmm(std::string_view djxh, std::string_view password, std::string& message) = 0;
  virtual bool VerifyCaByPlugin(std::string_view nsrsbh, std::string_view djxh, std::string_view password,
                                std::string& message) = 0;
  virtual bool VerifyCaByCom(std::string_view nsrsbh, std::string_view djxh, std::string_view password,
                             std::string& message) = 0;

  // The two dialogs of the road (the view asks them in turn).
  virtual bool ShowSecurity() = 0;
  virtual TPayResult ShowJkfsXz(json& lines, const std::optional<json>& agreements, const std::string& amount) = 0;
  // Opens a portal function with an empty parameter text.
  virtual void RunPortalFunction(std::string_view code) = 0;
  // The name of the insurance item path in the rules ("" when unknown).
  virtual std::string CbxmMc(const std::vector<std::string>& path) = 0;
};

// Fetches the agreements under the progress window "三方协议获取中" (share 100): the list, or
// nullopt with the service's error text.
std::optional<json> FetchAgreements(IOnlinePayEnv& env, std::string& error);

// ---- The payment method dialog ----
class TJkfsXzPresenter {
 public:
  // The lines are the caller's (they receive the service's answers); agreements nullopt
  // when never fetched or fetching failed.
  TJkfsXzPresenter(IOnlinePayEnv& env, json& lines, std::optional<json> agreements, std::string amount);

  // Reads the mask ("jkfs") and the online-voucher flag ("sdmsylzf").
  void Create();
  int Mask() const { return mask_; }
  bool Online() const { return online_; }
  const std::string& Amount() const { return amount_; }

  // What ShowJkfsXz does: mask exactly 2 or 4 runs that method without the dialog (false:
  // not to be shown); otherwise the dialog is shown (true), with the account title for
  // mask exactly 1.
  bool Start();
  bool AccountTitle() const { return mask_ == 1; }
  // The method panels (1 tripartite, 2 UnionPay, 3 bank-side voucher).
  bool PanelVisible(int method) const;
  std::string VoucherText() const { return online_ ? kVoucherTextOnline : kVoucherText; }

  // The tripartite panel's agreement part (FillAgreements computes it).
  struct TAgreementState {
    bool rowShown = false;    // pnlGetSfxy
    bool linkShown = false;   // "刷新" and " 重新获取"
    std::string rowText;
    bool radioEnabled = false;
    std::vector<std::string> items;  // combo items; the first is selected
  };
  void FillAgreements();
  const TAgreementState& Agreements() const { return agreementState_; }
  // The link "刷新": fetches them again and refills.
  void RefreshAgreements();

  // A method's radio button ticked: the others unticked, "确定" enabled.
  void Pick(int method);
  int Picked() const { return picked_; }
  bool OkEnabled() const { return picked_ != 0 && !running_; }
  bool Running() const { return running_; }

  // "确定" with the combo's index; true when the dialog closes with OK. focusCombo is set
  // when the bank must be chosen first.
  bool Ok(int comboIndex, bool& focusCombo);
  // "取消" and the dialog's close: the current result.
  TPayResult Result() const { return result_; }

  // The routines (also run directly by Start).
  TPayResult Tripartite(const json& agreement);
  TPayResult UnionPay();
  TPayResult Voucher();

 private:
  IOnlinePayEnv& env_;
  json& lines_;
  std::optional<json> agreements_;
  std::string amount_;
  int mask_ = 7;
  bool online_ = false;
  int picked_ = 0;
  bool running_ = false;
  TAgreementState agreementState_;
  TPayResult result_;
};

// ---- The security check ----
class TSecurityPresenter {
 public:
  explicit TSecurityPresenter(IOnlinePayEnv& env) : env_(env) {}

  // Reads "CAsfxsmmsrk".
  void Create();
  // When shown: the offered methods of "yzfs" and the remembered one selected.
  void Show();
  struct TMethod {
    std::string name;
    int code;
  };
  const std::vector<TMethod>& Methods() const { return methods_; }
  int Selected() const { return selected_; }
  int SelectedCode() const;
  // The method change: true when the password row's visibility changed.
  bool Select(int index);
  bool RowVisible() const { return rowVisible_; }
  const std::string& RowLabel() const { return rowLabel_; }
  bool Running() const { return running_; }
  // "确定" with the edit's text: true when the check passed (the method is remembered).
  bool Ok(std::string_view password);

 private:
  IOnlinePayEnv& env_;
  bool caPassword_ = false;
  std::vector<TMethod> methods_;
  int selected_ = -1;
  bool rowVisible_ = true;
  std::string rowLabel_ = "申报密码：";
  bool running_ = false;
};

// ---- The arrears view ----
class IOnlinePaymentView {
 public:
  virtual ~IOnlinePaymentView() = default;
  // The rows, blocks and labels are new (FillGrid).
  virtual void GridChanged() = 0;
  // Ticks, count and total changed.
  virtual void SelectionChanged() = 0;
  // A load or payment started or ended.
  virtual void BusyChanged() = 0;
};

inline constexpr int kColumnCount = 10;
struct TColumn {
  const char* title;
  int width;
};
inline constexpr TColumn kColumns[kColumnCount] = {
    {"", 40},           {"应缴费款(元)", 110}, {"状态", 80},          {"费款所属期起", 120},
    {"费款所属期止", 120}, {"缴款期限", 110},     {"征收项目", 180},     {"征收品目", 180},
    {"应征凭证序号", 150}, {"应征凭证明细序号", 150},
};

class TOnlinePaymentPresenter {
 public:
  TOnlinePaymentPresenter(IOnlinePayEnv& env, IOnlinePaymentView& view);

  // Reads "sdmsylzf" (single selection) and "sfktKkjgCx" (result-query mode).
  void Create();
  bool SingleSelection() const { return single_; }
  bool ResultQueryMode() const { return resultQuery_; }

  // The load: pending results, arrears, agreements (not while busy).
  void Load();
  // "立即缴款" (not while busy).
  void Pay();
  bool Loading() const { return loading_; }
  bool Paying() const { return paying_; }
  bool Busy() const { return loading_ || paying_; }
  // "立即缴款" / "刷新" enabled.
  bool PayEnabled() const { return !Busy() && SelectedCount() > 0; }
  bool RefreshEnabled() const { return !Busy(); }

  // The grid: one row per arrears line.
  void FillGrid();
  const json& Arrears() const { return arrears_; }
  const std::optional<json>& AgreementList() const { return agreements_; }
  int RowCount() const { return static_cast<int>(arrears_.size()); }
  std::string CellText(int row, int column) const;
  bool RowPending(int row) const;   // a line with a request in processing
  int RowBrush(int row) const;
  int RowFont(int row) const;
  std::string RowHint(int row) const;
  bool HintBarVisible() const { return hintBar_; }
  // The voucher blocks: first row and row count, in order.
  const std::vector<std::pair<int, int>>& Blocks() const { return blocks_; }
  int BlockOf(int row) const;
  bool HeaderCheckable() const { return !single_ && !arrears_.empty(); }

  // Selection: ticks per block (multi-selection; a pending block stays unticked), the
  // chosen row (single selection).
  void SetTicks(const std::vector<bool>& blockTicks);
  void Choose(int row);
  bool BlockTicked(int block) const;
  int SelectedCount() const;
  std::string SelectedTotal() const;  // formatted like column 1
  // The lines of the ticked blocks (or of the chosen row's block), in grid order.
  json SelectedLines() const;

  const std::string& CollectedText() const { return collected_; }

 private:
  void Settle(const json& selected, const TPayResult& r);

  IOnlinePayEnv& env_;
  IOnlinePaymentView& view_;
  bool single_ = false;
  bool resultQuery_ = false;
  bool loading_ = false;
  bool paying_ = false;
  json arrears_ = json::array();
  std::optional<json> agreements_;
  std::vector<std::pair<int, int>> blocks_;
  std::vector<bool> ticks_;
  int chosenBlock_ = -1;
  bool hintBar_ = false;
  std::string collected_;
};

}  // namespace dunmere::onlinepay
