#pragma once
// An in-memory payment manager (the online payment's part) and recording surroundings of
// the online payment road for its presenter tests. The method dialog of the surroundings
// runs the real TJkfsXzPresenter and answers it from a script (the method to tick, the
// combo index).
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "declservice/payment.h"
#include "declview/testing/stubpaymentmgr.h"
#include "fakes.h"
#include "views/onlinepay/OnlinePayRules.h"

namespace onlinepay_test {

using nlohmann::json;

class FakePaymentMgr final : public dunmere::testing::TStubPaymentMgr {
 public:
  FakePaymentMgr() { error = "服务端错误"; }
  json pending = json::array();   // GetJkcsls(true)
  json arrears = json::array();   // GetQfxxLb
  bool arrearsOk = true;
  std::string arrearsError;       // left after a successful GetQfxxLb
  std::optional<json> agreements = json::array();  // GetSfxyLb (nullopt: fails)
  std::map<std::string, std::pair<bool, std::string>> batchAnswers;  // by yblsh: answered, text
  // The payment and the voucher issue: the lines (to be changed) -> result.
  std::function<int(json& lines)> pay = [](json&) { return -1; };
  std::function<int(json& lines)> issue = [](json&) { return -1; };
  std::vector<std::string> calls;  // "GetJkcsls", "Jkjgcx <yblsh> <max>", "GetQfxxLb <max>", "SfyxJk <sfxyh>", ...
  std::vector<std::pair<std::string, int>> jkzt;
  // Called inside GetQfxxLb (the service pumps messages there).
  std::function<void()> duringLoad;

  bool GetSfxyLb(std::string& reply, sorrel::ICustomProgress*, int32_t max) override {
    calls.push_back("GetSfxyLb " + std::to_string(max));
    if (!agreements) {
      error = "三方协议查询失败";
      return false;
    }
    reply = agreements->dump();
    return true;
  }
  bool GetQfxxLb(std::string& lines, sorrel::ICustomProgress*, int32_t max) override {
    calls.push_back("GetQfxxLb " + std::to_string(max));
    if (duringLoad) duringLoad();
    if (!arrearsOk) {
      error = "网络连接失败";
      return false;
    }
    error = arrearsError;
    lines = arrears.dump();
    return true;
  }
  int32_t SfyxJk(std::string& lines, std::string_view agreement, sorrel::ICustomProgress*, int32_t max) override {
    calls.push_back("SfyxJk " + json::parse(agreement).value("sfxyh", std::string()) + " " + std::to_string(max));
    json l = json::parse(lines);
    const int r = pay(l);
    lines = l.dump();
    return r;
  }
  int32_t PrintJkpz(std::string& lines, sorrel::ICustomProgress*, int32_t max) override {
    calls.push_back("PrintJkpz " + std::to_string(max));
    json l = json::parse(lines);
    const int r = issue(l);
    lines = l.dump();
    return r;
  }
  void GetJkcsls(bool grouped, std::string& list) override {
    calls.push_back(std::string("GetJkcsls ") + (grouped ? "1" : "0"));
    list = pending.dump();
  }
  bool Batch(const char* name, std::string_view batch, std::string& message, int32_t max) {
    const std::string yblsh = json::parse(batch).value("yblsh", std::string());
    calls.push_back(std::string(name) + " " + yblsh + " " + std::to_string(max));
    auto it = batchAnswers.find(yblsh);
    if (it == batchAnswers.end()) return false;
    message = it->second.second;
    if (!it->second.first) error = it->second.second, message.clear();
    return it->second.first;
  }
  bool Jkjgcx(std::string_view batch, std::string& message, sorrel::ICustomProgress*, int32_t max) override {
    return Batch("Jkjgcx", batch, message, max);
  }
  bool GetJkpzdyfk(std::string_view batch, std::string& message, sorrel::ICustomProgress*, int32_t max) override {
    return Batch("GetJkpzdyfk", batch, message, max);
  }
  bool UpdateJkzt(std::string_view yzpzxh, int32_t state) override {
    jkzt.emplace_back(yzpzxh, state);
    return true;
  }
  bool DzjfpzElecSeal(std::string&, sorrel::ICustomProgress*, int32_t) override { return false; }
};

class FakeProgress final : public runtime_test::TObject<sorrel::ICustomProgress> {
 public:
  std::vector<std::string> events;
  int32_t GetPosition() override { return 0; }
  void SetPosition(int32_t) override {}
  void SetText(std::string_view) override {}
  void Show(std::string_view text, int32_t maximum, std::string_view caption) override {
    events.push_back("show:" + std::string(text) + ":" + std::to_string(maximum) + ":" + std::string(caption));
  }
  void Close() override { events.push_back("close"); }
};

// How the scripted method dialog is answered: the method ticked and the combo index per
// press of "确定", in turn; when the script ends the dialog is cancelled.
struct TDialogStep {
  int method = 1;
  int comboIndex = 1;
};

class FakeEnv : public dunmere::onlinepay::IOnlinePayEnv {
 public:
  std::map<std::string, std::string, std::less<>> differ;
  sorrel::Ref<FakePaymentMgr> mgr{new FakePaymentMgr()};
  sorrel::Ref<FakeProgress> progress{new FakeProgress()};
  std::vector<std::string> errors, infos, waits, trail;  // trail: every dialog and box in order
  std::deque<bool> confirmations;  // ShowJkqr's answers (empty: yes)
  std::vector<int> confirmed;      // ShowJkqr's methods
  std::vector<std::pair<int, json>> details;
  std::vector<std::string> printed, tips, questions;
  bool printOk = true;
  bool pressPayInPreview = false;  // the preview's "缴款" sets "clickYljk"
  bool yljkAnswer = false;
  std::map<std::string, bool, std::less<>> booleans;
  std::map<std::string, std::string, std::less<>> texts;
  std::vector<std::string> flagTrail;
  std::string djxh = "10113200000000000001", nsrsbh = "91320100MA00000001";
  std::map<std::string, std::string> remembered;  // djxh -> yzfs
  std::string sbPassword = "123456";
  std::vector<std::string> pluginPasswords;
  bool pluginOk = true;
  std::string pluginMessage = "证书已过期";
  // The road's dialogs.
  bool securityOk = true;
  int securityShown = 0;
  std::deque<TDialogStep> steps;
  int dialogsShown = 0;
  std::vector<std::string> dialogTitles;  // "选择缴款方式" / "选择缴款账号"
  std::vector<std::vector<int>> dialogPanels;
  dunmere::onlinepay::TPayResult lastDialog;
  std::vector<std::string> opened;  // RunPortalFunction

  std::string SysDiffer(std::string_view code) override {
    auto it = differ.find(code);
    return it == differ.end() ? "" : it->second;
  }
  sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() override { return sorrel::Ref<declservice::IPaymentMgr>(mgr.get()); }
  sorrel::Ref<sorrel::ICustomProgress> Progress() override {
    return sorrel::Ref<sorrel::ICustomProgress>(progress.get());
  }
  void ShowError(std::string_view text) override {
    errors.emplace_back(text);
    trail.push_back("error:" + std::string(text));
  }
  void ShowInformation(std::string_view text) override {
    infos.emplace_back(text);
    trail.push_back("info:" + std::string(text));
  }
  void ShowWaitBox(std::string_view text) override { waits.push_back("show:" + std::string(text)); }
  void CloseWaitBox() override { waits.push_back("close"); }
  bool ShowJkqr(int method, const std::string& amount, const json*) override {
    confirmed.push_back(method);
    trail.push_back("jkqr:" + std::to_string(method) + ":" + amount);
    if (confirmations.empty()) return true;
    const bool a = confirmations.front();
    confirmations.pop_front();
    return a;
  }
  void ShowJksbDetail(int total, const json& failed) override {
    details.emplace_back(total, failed);
    trail.push_back("detail:" + std::to_string(total) + ":" + std::to_string(failed.size()));
  }
  void ShowYljkTip(const std::string& text) override { tips.push_back(text); }
  bool AskYljkResult(const std::string& text) override {
    questions.push_back(text);
    return yljkAnswer;
  }
  bool PrintJkpz(const std::string& lines, std::string& error) override {
    printed.push_back(lines);
    flagTrail.push_back(std::string("print:") + (booleans["yhdjkpzdy"] ? "1" : "0"));
    if (pressPayInPreview) booleans["clickYljk"] = true;
    error = printOk ? "" : "找不到打印模板";
    return printOk;
  }
  bool GlobalBoolean(std::string_view name, bool d) override {
    auto it = booleans.find(name);
    return it == booleans.end() ? d : it->second;
  }
  void SetGlobalBoolean(std::string_view name, bool value) override {
    booleans[std::string(name)] = value;
    flagTrail.push_back(std::string(name) + "=" + (value ? "1" : "0"));
  }
  void SetGlobalText(std::string_view name, std::string_view value) override { texts[std::string(name)] = value; }
  std::string Djxh() override { return djxh; }
  std::string Nsrsbh() override { return nsrsbh; }
  std::string RememberedYzfs(std::string_view d) override {
    auto it = remembered.find(std::string(d));
    return it == remembered.end() ? "" : it->second;
  }
  void RememberYzfs(std::string_view d, int code) override { remembered[std::string(d)] = std::to_string(code); }
  bool VerifySBPwd(std::string_view, std::string_view, std::string_view password, std::string& message) override {
    if (password == sbPassword) return true;
    message = "申报密码错误";
    return false;
  }
  bool LoginByWtmm(std::string_view, std::string_view password, std::string& message) override {
    if (password == "wt-pass") return true;
    message = "网厅密码错误";
    return false;
  }
  bool VerifyCaByPlugin(std::string_view, std::string_view, std::string_view password, std::string& message) override {
    pluginPasswords.emplace_back(password);
    if (!pluginOk) message = pluginMessage;
    return pluginOk;
  }
  bool VerifyCaByCom(std::string_view, std::string_view, std::string_view, std::string& message) override {
    message = "驱动无法识别，请先安装证书驱动。";
    return false;
  }
  bool ShowSecurity() override {
    ++securityShown;
    trail.push_back("security");
    return securityOk;
  }
  dunmere::onlinepay::TPayResult ShowJkfsXz(json& lines, const std::optional<json>& agreements,
                                            const std::string& amount) override {
    trail.push_back("jkfsxz:" + amount);
    dunmere::onlinepay::TJkfsXzPresenter p(*this, lines, agreements, amount);
    p.Create();
    if (p.Start()) {
      ++dialogsShown;
      dialogTitles.push_back(p.AccountTitle() ? dunmere::onlinepay::kJkfsXzAccountCaption
                                              : dunmere::onlinepay::kJkfsXzCaption);
      std::vector<int> panels;
      for (int m = 1; m <= 3; ++m)
        if (p.PanelVisible(m)) panels.push_back(m);
      dialogPanels.push_back(panels);
      while (!steps.empty()) {
        const TDialogStep s = steps.front();
        steps.pop_front();
        p.Pick(s.method);
        bool focus = false;
        if (p.Ok(s.comboIndex, focus)) break;
      }
    }
    lastDialog = p.Result();
    return lastDialog;
  }
  void RunPortalFunction(std::string_view code) override { opened.emplace_back(code); }
  std::string CbxmMc(const std::vector<std::string>& path) override {
    if (path.size() == 1) return path[0] == "10212" ? "养老保险" : "医疗保险";
    return path.back() + "名称";
  }
};

// An arrears line.
inline json Line(const std::string& yzpzxh, const std::string& mxxh, const std::string& qfje,
                 const std::string& yblsh = "") {
  return json{{"yzpzxh", yzpzxh}, {"yzpzmxxh", mxxh}, {"qfje", qfje}, {"skssqq", "2026-11-01"},
              {"skssqz", "2026-11-30"}, {"jkqx", "2026-12-15"}, {"zsxmDm", "10212"}, {"zspmDm", "102121000"},
              {"zsuuid", "Q" + yzpzxh + mxxh}, {"yblsh", yblsh}};
}

}  // namespace onlinepay_test
