/*
 * Stands in for the payment service and for the surroundings of the bank-side vouchers view, so
 * that its logic runs without a database, a network or dialogs. A test fills in rows, replies and
 * failure flags, lets the presenter work through FakeBankEnv, and then reads the recorded calls,
 * texts and flags. The environment hands out its own manager and progress objects, so the test
 * sees what the presenter did to them. Updates are recorded but do not change the prepared rows,
 * so a test that needs a changed state on the next read must set it itself.
 */
#pragma once
// An in-memory payment manager (the bank-side vouchers' part) and recording surroundings
// of the bank-side vouchers view for its presenter and form tests.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "declservice/payment.h"
#include "declview/testing/stubpaymentmgr.h"
#include "fakes.h"
#include "views/payment/BankPaymentPresenter.h"

namespace bankpay_test {

using nlohmann::json;

class FakePaymentMgr final : public dunmere::testing::TStubPaymentMgr {
 public:
  FakePaymentMgr() { error = "数据库查询失败"; }
  json rows = json::array();                  // GetPrintData's rows
  std::map<std::string, json> linesOf;        // GetDataByDzsphm by number
  json waiting = json::array();               // GetWjkYhjkpzLb
  std::map<std::string, std::string> replies; // Kkqkcx by yzpzxh (absent: failure)
  // Each flag makes one reading call fail: the count, the page or the lines of one voucher.
  bool failCount = false, failData = false, failLines = false;
  std::vector<std::string> calls;             // "GetPrintCount <filter>", "Kkqkcx <yzpzxh> <max>", ...
  std::vector<std::pair<std::string, int>> jkzt;  // UpdateJkzt
  std::vector<std::pair<std::string, std::string>> kkjg;  // UpdateKkjg

  // The call is recorded before the lookup, so failed queries are listed too. A number without a
  // reply fails and leaves reply untouched.
  bool Kkqkcx(std::string_view yzpzxh, std::string& reply, sorrel::ICustomProgress*, int32_t max) override {
    calls.push_back("Kkqkcx " + std::string(yzpzxh) + " " + std::to_string(max));
    auto it = replies.find(std::string(yzpzxh));
    if (it == replies.end()) return false;
    reply = it->second;
    return true;
  }
  // A failure is -1, which keeps it apart from 0, the count of an empty list. The filter is
  // recorded but not applied.
  int32_t GetPrintCount(std::string_view filter) override {
    calls.push_back("GetPrintCount " + std::string(filter));
    return failCount ? -1 : static_cast<int32_t>(rows.size());
  }
  // Returns the same rows for every filter and page number, so paging is checked through calls and
  // not through the content.
  bool GetPrintData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    calls.push_back("GetPrintData " + std::string(filter) + " " + std::to_string(pageNo) + " " +
                    std::to_string(pageSize));
    if (failData) return false;
    list = rows.dump();
    return true;
  }
  // An unknown number is a success with the empty list "[]"; failure comes from failLines alone.
  bool GetDataByDzsphm(std::string_view dzsphm, std::string& list) override {
    calls.push_back("GetDataByDzsphm " + std::string(dzsphm));
    if (failLines) return false;
    auto it = linesOf.find(std::string(dzsphm));
    list = it == linesOf.end() ? "[]" : it->second.dump();
    return true;
  }
  bool GetWjkYhjkpzLb(std::string& list) override {
    calls.push_back("GetWjkYhjkpzLb");
    list = waiting.dump();
    return true;
  }
  bool UpdateKkjg(std::string_view yzpzxh, std::string_view result) override {
    kkjg.emplace_back(yzpzxh, result);
    return true;
  }
  bool UpdateJkzt(std::string_view yzpzxh, int32_t state) override {
    jkzt.emplace_back(yzpzxh, state);
    return true;
  }
  bool DzjfpzElecSeal(std::string&, sorrel::ICustomProgress*, int32_t) override { return false; }
};

// Keeps show and close in one list, so a test can check their order and that each show was closed.
class FakeProgress final : public runtime_test::TObject<sorrel::ICustomProgress> {
 public:
  std::vector<std::string> events;
  int32_t GetPosition() override { return 0; }
  void SetPosition(int32_t) override {}
  void SetText(std::string_view) override {}
  void Show(std::string_view text, int32_t maximum, std::string_view) override {
    events.push_back("show:" + std::string(text) + ":" + std::to_string(maximum));
  }
  void Close() override { events.push_back("close"); }
};

class FakeBankEnv : public dunmere::payment::IBankPaymentEnv {
 public:
  // std::less<> lets the maps be searched with a string_view without building a string first.
  std::map<std::string, std::string, std::less<>> differ;
  sorrel::Ref<FakePaymentMgr> mgr{new FakePaymentMgr()};
  sorrel::Ref<FakeProgress> progress{new FakeProgress()};
  std::vector<std::string> errors, details, printed, questions;
  std::map<std::string, bool, std::less<>> booleans;
  std::map<std::string, std::string, std::less<>> texts;
  // The map keeps the last value of a flag, the trail each change: raising and lowering one flag
  // leaves "yhdjkpzdy=1", "yhdjkpzdy=0".
  std::vector<std::string> flagTrail;  // "yhdjkpzdy=1" ... as set
  bool printResult = true;
  std::string printError = "找不到打印模板：/m7/Templates/print/银行端缴税凭证.fr3";
  bool payDuringPrint = false;  // the preview's "缴款" was pressed
  bool answer = true;
  bool yhdjkpzdyWhilePrinting = false;

  std::string SysDiffer(std::string_view code) override {
    auto it = differ.find(code);
    return it == differ.end() ? "" : it->second;
  }
  // The new reference points to the object in mgr, which stays readable after the presenter has
  // dropped its own.
  sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() override { return sorrel::Ref<declservice::IPaymentMgr>(mgr.get()); }
  sorrel::Ref<sorrel::ICustomProgress> Progress() override {
    return sorrel::Ref<sorrel::ICustomProgress>(progress.get());
  }
  void ShowError(std::string_view text) override { errors.emplace_back(text); }
  bool AskYljkResult(std::string_view text) override {
    questions.emplace_back(text);
    return answer;
  }
  void ShowYhjkpzMx(const std::string& lines) override { details.push_back(lines); }
  bool PrintJkpz(const std::string& lines, std::string& error) override {
    printed.push_back(lines);
    // The flag is captured during the call because it may be lowered by the time the test looks.
    // The [] also enters a missing flag as false, so a later GlobalBoolean no longer gives the
    // caller's default.
    yhdjkpzdyWhilePrinting = booleans["yhdjkpzdy"];
    // A press counts only when printing succeeds. It is written straight to the map and so does
    // not appear in flagTrail.
    if (payDuringPrint && printResult) booleans["clickYljk"] = true;
    error = printResult ? "" : printError;
    return printResult;
  }
  // The default is returned only for a name that was not set, so a stored false is not replaced by
  // a default of true.
  bool GlobalBoolean(std::string_view name, bool d) override {
    auto it = booleans.find(name);
    return it == booleans.end() ? d : it->second;
  }
  void SetGlobalBoolean(std::string_view name, bool value) override {
    booleans[std::string(name)] = value;
    flagTrail.push_back(std::string(name) + "=" + (value ? "1" : "0"));
  }
  void SetGlobalText(std::string_view name, std::string_view value) override { texts[std::string(name)] = value; }
};

}  // namespace bankpay_test
