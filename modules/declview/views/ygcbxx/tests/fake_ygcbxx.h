/*
 * These doubles keep their state in public fields, so a test prepares the inputs, runs a presenter
 * and then reads what was recorded. FakeEnv is the hub: it creates one employee service and one
 * registration service and returns the same instances on each request, so changes a test makes
 * between two calls are seen by the next one. The employee service shares one result object in the
 * same way, which the script in onStart fills. Ordered effects are kept as prefixed strings, in
 * events for the surroundings and in calls for the employee service, and tests compare them
 * literally, so changing a prefix or separator breaks expectations.
 */
#pragma once
// An in-memory employee service (staff filtered and paged as the real one does, counts,
// an update that answers from a script, an export that records its rows), an in-memory
// registration list, and a surroundings double for the employees' view and the update
// popup that records messages, questions, the wait box, the trace, the bag and copies.
#include <algorithm>
#include <deque>
#include <map>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "declservice/company.h"
#include "declservice/employee.h"
#include "fakes.h"
#include "views/ViewPrompts.h"
#include "views/ygcbxx/YgcbxxPresenter.h"

namespace ygcbxx_test {

using declservice::TYgcbxxEntity;
using declservice::TYgcbxxList;

// Only the counts, the success flag and the error text carry state. The other setters drop their
// value and their getters return a constant, so nothing can be checked through them here.
class FakeUpdateInfo final : public runtime_test::TObject<declservice::IEmployeeUpdateInfo> {
 public:
  int added = 0, changed = 0, resets = 0;
  bool success = false;
  std::string error;
  int32_t GetAddCount() override { return added; }
  int32_t GetUpdateCount() override { return changed; }
  void SetAddCount(int32_t c) override { added = c; }
  void SetUpdateCount(int32_t c) override { changed = c; }
  std::string GetErrorText() override { return error; }
  bool GetSuccess() override { return success; }
  void SetErrorText(std::string_view t) override { error = t; }
  void SetSuccess(bool s) override { success = s; }
  bool GetYgcbxxDone() override { return false; }
  bool GetYgjfjsDone() override { return false; }
  void SetYgcbxxDone(bool) override {}
  void SetYgjfjsDone(bool) override {}
  bool GetExtraFlag() override { return false; }
  void SetExtraFlag(bool) override {}
  // The outcome is blanked but resets goes on counting, which lets a test check that a run began
  // from an empty result exactly once.
  void Reset() override {
    ++resets;
    added = changed = 0;
    success = false;
    error.clear();
  }
  bool GetYgjfjsSuccess() override { return false; }
  std::string GetYgjfjsErrorText() override { return ""; }
};

// A staff row with its unit numbers (for the unit-number condition).
struct TStaff {
  TYgcbxxEntity row;
  // One employee can have several numbers; a unit condition keeps the row when at least one of
  // them contains the wanted text.
  std::vector<std::string> dwsbbm;
};

class FakeEmployeeService final : public runtime_test::TObject<declservice::IEmployeeService> {
 public:
  std::vector<TStaff> staff;
  // One object for the life of the service: the script writes into it and GetUpdateInfo hands it
  // out, so both sides see the same outcome.
  sorrel::Ref<FakeUpdateInfo> info{new FakeUpdateInfo()};
  std::vector<std::string> calls;
  int ygzs = 0;
  bool failList = false, failCounts = false, failExport = false;
  TYgcbxxList exported;
  std::string exportedTo;
  // What the next StartUpdateYgcbxx leaves in the result object.
  std::function<void(FakeUpdateInfo&)> onStart;

  void GetUpdateInfo(sorrel::Ref<declservice::IEmployeeUpdateInfo>& out) override { out = info; }
  // Conditions are applied to the whole staff first and the page is cut from what remains, so a
  // page number counts matching rows only.
  bool GetYgcbxxList(std::string_view, TYgcbxxList& list, std::string& error, int32_t pageNo, int32_t pageSize,
                     std::string_view zjlx, std::string_view zjhm, std::string_view xm, int32_t jfzt,
                     std::string_view dwsbbm) override {
    // Logged before the failure check, so a failing call is seen too. The order is page, zjlx,
    // zjhm, xm, jfzt, dwsbbm, as in "list:-1|201|32011|张|1|DW002"; the page size is not logged.
    calls.push_back("list:" + std::to_string(pageNo) + "|" + std::string(zjlx) + "|" + std::string(zjhm) + "|" +
                    std::string(xm) + "|" + std::to_string(jfzt) + "|" + std::string(dwsbbm));
    // Cleared ahead of the failure return, so a failed read leaves no rows of an earlier call in
    // the caller's list.
    list.clear();
    if (failList) {
      error = "list failed";
      return false;
    }
    TYgcbxxList all;
    for (const TStaff& s : staff) {
      const TYgcbxxEntity& r = s.row;
      // This code must match exactly, while number and name below match on any part: "32011" finds
      // only the first of 32011, 32012 and 32013, but "3201" finds all three.
      if (!zjlx.empty() && r.zjlx != zjlx) continue;
      if (!zjhm.empty() && r.zjhm.find(zjhm) == std::string::npos) continue;
      if (!xm.empty() && r.xm.find(xm) == std::string::npos) continue;
      // Only 0 and 1 filter; another value, such as the -1 seen in the tests, lets each status
      // through.
      if ((jfzt == 0 || jfzt == 1) && r.jfzt != jfzt) continue;
      // With a condition set, a row without any unit number is dropped too, because none_of is
      // true for an empty range.
      if (!dwsbbm.empty() &&
          std::none_of(s.dwsbbm.begin(), s.dwsbbm.end(), [&](const std::string& d) { return d.find(dwsbbm) != std::string::npos; }))
        continue;
      all.push_back(r);
    }
    // Page -1 means all matching rows, and the page size is then ignored.
    if (pageNo == -1) {
      list = all;
      return true;
    }
    // Pages count from 1: page 2 of size 2 starts at index 2, so three matches give one row there.
    // A page past the end gives an empty list and still succeeds.
    const size_t from = static_cast<size_t>((pageNo - 1) * pageSize);
    for (size_t i = from; i < all.size() && i < from + pageSize; ++i) list.push_back(all[i]);
    return true;
  }
  // Counts cover the whole staff whatever the list was filtered by. On failure the three numbers
  // are left as the caller had them.
  bool GetRyCounts(std::string_view, int32_t& total, int32_t& paying, int32_t& stopped, std::string& error) override {
    if (failCounts) {
      error = "counts failed";
      return false;
    }
    total = static_cast<int>(staff.size());
    paying = static_cast<int>(std::count_if(staff.begin(), staff.end(), [](const TStaff& s) { return s.row.jfzt == 1; }));
    // Whoever is not at status 1 counts as stopped, so the two numbers always add up to the total;
    // statuses 1, 1, 0 give 3, 2 and 1.
    stopped = total - paying;
    return true;
  }
  bool updateYgcbxx(std::string_view, std::string&) override { return false; }
  bool updateYgjfjs(std::string_view, std::string&) override { return false; }
  void StartUpdateYgcbxx(std::string_view djxh) override {
    calls.push_back("start:" + std::string(djxh));
    // The script runs inside the call, so the outcome is already in place when the start returns.
    // Without a script the result object stays as it was, like a download still under way.
    if (onStart) onStart(*info);
  }
  void StartUpdateYgjfjs(std::string_view) override {}
  bool getJfjscxData(std::string_view, declservice::TYgjfjscxList&, std::string&, int32_t, int32_t,
                     std::string_view, std::string_view, std::string_view) override {
    return false;
  }
  bool exportData(std::string_view fileName, const TYgcbxxList& list, std::string& error) override {
    // Name and rows are recorded before the failure check, so an empty exportedTo shows that the
    // writer was not reached at all.
    exportedTo = fileName;
    exported = list;
    if (failExport) {
      error = "写入失败";
      return false;
    }
    return true;
  }
  bool exportJfjscxData(std::string_view, const declservice::TYgjfjscxList&, std::string&) override { return false; }
  int32_t GetYgzs(std::string_view) override { return ygzs; }
  bool GetRyxxByGrsbbm(std::string_view, TYgcbxxEntity&, std::string_view, std::string_view, std::string&) override {
    return false;
  }
  void UpdateRyJfgz(std::string_view) override {}
};

// Returns its whole list whatever page or condition is asked for; a failure leaves the caller's
// list untouched.
class FakeDwcbxxService final : public runtime_test::TObject<declservice::IDwcbxxService> {
 public:
  declservice::TDwcbxxList regs;
  bool fail = false;
  bool getData(std::string_view, declservice::TDwcbxxList& list, std::string& error, int32_t, int32_t,
               std::string_view, std::string_view, std::string_view) override {
    if (fail) {
      error = "regs failed";
      return false;
    }
    list = regs;
    return true;
  }
  bool exportData(std::string_view, const declservice::TDwcbxxList&, std::string&) override { return false; }
  bool getSwjgData(std::string_view, declservice::TCodeList&, std::string&, std::string_view) override { return false; }
};

class FakeEnv : public dunmere::ygcbxx::IYgcbxxEnv {
 public:
  sorrel::Ref<FakeEmployeeService> employees{new FakeEmployeeService()};
  sorrel::Ref<FakeDwcbxxService> regs{new FakeDwcbxxService()};
  std::string djxh = "D1";
  std::vector<std::string> events;  // "info:", "error:", "ask:", "wait:", "close", "enter:", "leave:", ...
  std::deque<bool> answers;         // empty: yes
  std::map<std::string, bool> bools;
  std::map<std::string, int64_t> handles;
  std::map<std::string, std::string> stored, differ;
  std::string zsms = "00";
  std::set<std::string> existing;
  bool copyOk = true;
  std::string copyError = "No such file or directory";
  std::string appearsOnCopy;  // a name that another program takes just before the copy
  std::deque<bool> updates;  // ShowUpdate answers (empty: false)
  std::vector<std::string> details;

  std::string Djxh() override { return djxh; }
  sorrel::Ref<declservice::IEmployeeService> EmployeeService() override { return employees; }
  sorrel::Ref<declservice::IDwcbxxService> DwcbxxService() override { return regs; }
  // Echoes both arguments, so an expected cell such as "zjlx:201" proves which dictionary and
  // which code were used.
  std::string DictName(std::string_view kind, std::string_view code) override {
    return std::string(kind) + ":" + std::string(code);
  }
  void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) override {
    names = {std::string(kind) + "-A", std::string(kind) + "-B"};
    codes = {"201", "208"};
  }
  void ShowInformation(std::string_view t) override { events.push_back("info:" + std::string(t)); }
  void ShowError(std::string_view t) override { events.push_back("error:" + std::string(t)); }
  bool AskQuestion(std::string_view t) override {
    events.push_back("ask:" + std::string(t));
    // The question is logged even when no answer is scripted. Each scripted answer serves one
    // question, and once they are used up the reply is yes.
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowWaitBox(std::string_view t) override { events.push_back("wait:" + std::string(t)); }
  void CloseWaitBox() override { events.push_back("close"); }
  void Delay(uint32_t) override {}
  // Reading a key that was never set inserts and returns the default: false here, 0 for handles
  // and an empty string for stored and differ.
  bool GlobalBool(std::string_view key) override { return bools[std::string(key)]; }
  void SetGlobalBool(std::string_view key, bool v) override { bools[std::string(key)] = v; }
  int64_t GlobalHandle(std::string_view key) override { return handles[std::string(key)]; }
  void SetGlobalHandle(std::string_view key, int64_t h) override { handles[std::string(key)] = h; }
  std::string StoredParam(std::string_view key) override { return stored[std::string(key)]; }
  std::string AreaCode() override { return "33"; }
  std::string SysDiffer(std::string_view code, std::string_view) override { return differ[std::string(code)]; }
  std::string CskzRule(std::string_view, std::string_view) override { return zsms; }
  void LogEnter(std::string_view n) override { events.push_back("enter:" + std::string(n)); }
  void LogLeave(std::string_view n) override { events.push_back("leave:" + std::string(n)); }
  std::string SubAppPath(std::string_view code) override { return "/apps/" + std::string(code) + "/"; }
  bool FileExists(std::string_view p) override { return existing.count(std::string(p)) != 0; }
  // The target is not added to existing by the copy itself, so a test may export to the same name
  // repeatedly. The error text is set only when the copy fails.
  bool CopyFile(std::string_view from, std::string_view to, std::string& error) override {
    events.push_back("copy:" + std::string(from) + ">" + std::string(to));
    if (!copyOk) error = copyError;
    // A file that appears under the name between the check and the copy.
    if (!appearsOnCopy.empty()) existing.insert(appearsOnCopy);
    return copyOk;
  }
  bool ShowUpdate(int mode, std::string_view text) override {
    events.push_back("update:" + std::to_string(mode) + "|" + std::string(text));
    // Unlike a question, an unscripted popup answers false.
    if (updates.empty()) return false;
    const bool a = updates.front();
    updates.pop_front();
    return a;
  }
  void ShowDetail(std::string_view d, std::string_view r) override { details.push_back(std::string(d) + "|" + std::string(r)); }

  std::vector<std::string> Infos() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind("info:", 0) == 0) out.push_back(e.substr(5));
    return out;
  }
};

// The answer stays in force for later calls until the test changes it, and an empty one stands for
// a cancelled dialog; asked shows whether the dialog was reached at all.
class FakePrompts : public dunmere::IViewPrompts {
 public:
  std::optional<std::string> answer;
  std::string filter, proposed;
  int asked = 0;
  std::optional<std::string> ChooseSaveFile(std::string_view f, std::string_view name) override {
    ++asked;
    filter = f;
    proposed = name;
    return answer;
  }
  std::optional<std::string> ChooseOpenFile(std::string_view) override { return std::nullopt; }
};

}  // namespace ygcbxx_test
