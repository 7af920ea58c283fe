/*
 * Backs the records and results forms with data that a test seeds through the two Add methods and
 * steers through public fields. The forms reach both services through FakeEnv, which hands out the
 * same two objects on each call, so a test can inspect them while the form uses them. Feedback
 * changes the stored records themselves, and a later getData then shows the new state. The
 * services log into calls and the surroundings into events, both in call order, and the Count
 * methods count entries by their beginning.
 */
#pragma once
// In-memory declaration-record services (records filtered by state and submit day and
// paged, newest first, as the real ones do; feedback answers scripted per record; the
// employees of a record filtered, counted and "exported") and a surroundings double for the
// records and results presenters that records messages, the wait box, count-downs,
// portal function runs and file copies.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "declservice/jfgzsb.h"
#include "fakes.h"
#include "views/ViewPrompts.h"
#include "views/jfgzsbjl/JfgzsbjlPresenter.h"

namespace jfgzsbjl_test {

using declservice::TJfgzsbjlEntity;
using declservice::TJfgzsbjlmxEntity;
using declservice::TJfgzsbjlmxxzEntity;
using declservice::TOwningList;

// How the authority answers a record's "0005": "" the final state below, else a code
// ("10042": still processing, anything else: refused).
struct TScript {
  std::string code;
  // Used only while code is empty; 4 is the state the records form shows as "全部申报成功".
  int finalState = 4;
};

class FakeRecordService final : public runtime_test::TObject<declservice::IJfgzsbjlService> {
 public:
  // The order is that of insertion, not of sbrq: the record added last is row 0, whatever its
  // date.
  std::vector<TJfgzsbjlEntity> records;  // newest first
  std::map<int, TScript> scripts;        // by record id; missing: answered with state 4
  std::vector<std::string> calls;        // "getData:page|zt|from|to", "getResponseData:n"
  std::string throwOnResponse;

  // Puts the record at the front with the next id. The reference points into the vector, so the
  // next Add makes it invalid; set further fields before adding another record. The default state
  // 1 is the one still waiting for feedback.
  TJfgzsbjlEntity& Add(std::string swjgdm, int sbtype, int sbly, std::string sbrq, int zgzs = 25, int zt = 1) {
    TJfgzsbjlEntity r;
    r.djxh = "D1";
    r.id = nextId_++;
    r.swjgdm = std::move(swjgdm);
    r.sbtype = sbtype;
    r.sbly = sbly;
    r.sbrq = std::move(sbrq);
    r.zgzs = zgzs;
    r.zt = zt;
    r.yblsh = "YB" + std::to_string(r.id);
    records.insert(records.begin(), r);
    return records.front();
  }

  // Page -1 returns every match, other pages count from 1. With 12 matches and a page size of 10,
  // page 2 gives b = 10 and e = min(12, 20) = 12, so two records; a page past the end gives an
  // empty list, still with true.
  bool getData(std::string_view djxh, std::vector<TJfgzsbjlEntity>& list, std::string& errMsg, int32_t page,
               int32_t pageSize, int32_t zt, std::string_view from, std::string_view to) override {
    calls.push_back("getData:" + std::to_string(page) + "|" + std::to_string(zt) + "|" + std::string(from) + "|" +
                    std::string(to));
    list.clear();
    errMsg.clear();
    std::vector<const TJfgzsbjlEntity*> match;
    for (const auto& r : records) {
      // Cuts "2026-12-05 10:00:00" to "2026-12-05". Days in this form sort as text in date order,
      // so plain string comparison is enough, and both limits are inclusive.
      const std::string day = r.sbrq.substr(0, 10);
      if (r.djxh == djxh && (zt == -1 || r.zt == zt) && (from.empty() || day >= from) && (to.empty() || day <= to))
        match.push_back(&r);
    }
    size_t b = 0, e = match.size();
    if (page != -1) {
      b = std::min(match.size(), static_cast<size_t>(page - 1) * pageSize);
      e = std::min(match.size(), b + pageSize);
    }
    for (size_t i = b; i < e; ++i) list.push_back(*match[i]);
    return true;
  }

  // Writes the answers into the stored records, not into the given list, so a caller sees a new
  // state only after loading again. It returns true only if each given record reached a final
  // state; an unknown id is skipped without being counted and so makes it false.
  bool getResponseData(std::string_view, std::vector<TJfgzsbjlEntity>& list, int32_t& count,
                       std::string& errMsg) override {
    calls.push_back("getResponseData:" + std::to_string(list.size()));
    if (!throwOnResponse.empty()) throw std::runtime_error(throwOnResponse);
    count = 0;
    // A set merges equal lines: two records answered with "10042" give one line in errMsg, and
    // different codes come out sorted.
    std::set<std::string> lines;
    for (TJfgzsbjlEntity& given : list) {
      auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.id == given.id; });
      if (it == records.end()) continue;
      // The count test keeps operator[] from adding an empty script for a record that has none.
      const TScript s = scripts.count(given.id) ? scripts[given.id] : TScript{};
      if (s.code.empty()) {
        it->zt = s.finalState;
        ++count;
      } else {
        lines.insert("【" + s.code + "】" + (s.code == "10042" ? "正在处理中" : "请求被拒绝"));
        // "10042" leaves the record waiting in state 1, so a later feedback run can take it up
        // again; any other code ends in 999, the state listed as "异常".
        it->zt = s.code == "10042" ? 1 : 999;
      }
    }
    errMsg.clear();
    for (const auto& l : lines) errMsg += l + "\r\n";
    return count == static_cast<int32_t>(list.size());
  }

  // rfind with position 0 tests only the start of the entry, so "getData:-1|-1" counts those calls
  // whatever their dates were.
  int Count(std::string_view prefix) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }

 private:
  int nextId_ = 1;
};

class FakeDetailService final : public runtime_test::TObject<declservice::IJfgzsbjlmxService> {
 public:
  // Looking up an unknown record id through operator[] creates an empty list, so such a record has
  // no rows and all its counts are 0.
  std::map<int, TOwningList<TJfgzsbjlmxEntity>> rows;  // by record id
  std::vector<std::string> calls;  // "getData:zbid|sbly|page|xm|zjlx|zjhm|zt", "count:zbid|sbly", "export:..."
  bool exportFails = false;
  std::vector<std::string> exportedNames;  // the names of the rows last exported

  // Kind 1 gets the derived entity with two codes that CbxmMc can name; other kinds get the plain
  // one. Each row is held by its own pointer, so the returned reference survives later calls of
  // Add, unlike that of the record service.
  TJfgzsbjlmxEntity& Add(int zbid, int sbly, std::string xm, int zt, std::string zjlx = "201",
                         std::string zjhm = "330102199001011234") {
    std::unique_ptr<TJfgzsbjlmxEntity> r;
    if (sbly == 1) {
      auto xz = std::make_unique<TJfgzsbjlmxxzEntity>();
      xz->zsxmdm = "10210";
      xz->zspmdm = "102100100";
      r = std::move(xz);
    } else {
      r = std::make_unique<TJfgzsbjlmxEntity>();
    }
    r->zbID = zbid;
    r->xm = std::move(xm);
    r->zt = zt;
    r->zjlx = std::move(zjlx);
    r->zjhm = std::move(zjhm);
    r->yjfgz = *win::Currency::Parse("3000");
    r->xjfgz = *win::Currency::Parse("4500.5");
    auto& list = rows[zbid];
    list.insert(list.begin(), std::move(r));
    return *list.front();
  }

  // Keeps the dynamic type. Copying a derived row as its base would slice off zsxmdm and zspmdm,
  // and the item columns would lose their texts.
  static std::unique_ptr<TJfgzsbjlmxEntity> Copy(const TJfgzsbjlmxEntity& r) {
    if (auto* xz = dynamic_cast<const TJfgzsbjlmxxzEntity*>(&r)) return std::make_unique<TJfgzsbjlmxxzEntity>(*xz);
    return std::make_unique<TJfgzsbjlmxEntity>(r);
  }

  // Name and number match by substring, the document type exactly, and state -1 means any. The
  // kind sbly is only logged, it filters nothing. The caller receives copies, so clearing its list
  // leaves the seeded rows alone.
  bool getData(int32_t zbID, int32_t sbly, TOwningList<TJfgzsbjlmxEntity>& list, std::string& errMsg, int32_t page,
               int32_t pageSize, std::string_view xm, std::string_view zjlx, std::string_view zjhm,
               int32_t zt) override {
    calls.push_back("getData:" + std::to_string(zbID) + "|" + std::to_string(sbly) + "|" + std::to_string(page) + "|" +
                    std::string(xm) + "|" + std::string(zjlx) + "|" + std::string(zjhm) + "|" + std::to_string(zt));
    list.clear();
    errMsg.clear();
    std::vector<const TJfgzsbjlmxEntity*> match;
    for (const auto& r : rows[zbID])
      if ((xm.empty() || r->xm.find(xm) != std::string::npos) && (zjlx.empty() || r->zjlx == zjlx) &&
          (zjhm.empty() || r->zjhm.find(zjhm) != std::string::npos) && (zt == -1 || r->zt == zt))
        match.push_back(r.get());
    size_t b = 0, e = match.size();
    if (page != -1) {
      b = std::min(match.size(), static_cast<size_t>(page - 1) * pageSize);
      e = std::min(match.size(), b + pageSize);
    }
    for (size_t i = b; i < e; ++i) list.push_back(Copy(*match[i]));
    return true;
  }

  // Counts the whole record regardless of any query. Rows in a state other than 1, 2 or 3 add only
  // to the total: 25 rows in state 0 give 25, 0, 0, 0.
  bool getStatisticalData(int32_t zbID, int32_t sbly, int32_t& total, int32_t& succeeded, int32_t& partly,
                          int32_t& failed, std::string&) override {
    calls.push_back("count:" + std::to_string(zbID) + "|" + std::to_string(sbly));
    total = succeeded = partly = failed = 0;
    for (const auto& r : rows[zbID]) {
      ++total;
      succeeded += r->zt == 1;
      failed += r->zt == 2;
      partly += r->zt == 3;
    }
    return true;
  }

  // Writes no file. The call and the names are recorded before exportFails is looked at, so a
  // failed export can be checked as well.
  bool ExportToXls(std::string_view fileName, int32_t sbtype, int32_t sbly, const TOwningList<TJfgzsbjlmxEntity>& list,
                   std::string& errMsg) override {
    calls.push_back("export:" + std::string(fileName) + "|" + std::to_string(sbtype) + "|" + std::to_string(sbly) +
                    "|" + std::to_string(list.size()));
    exportedNames.clear();
    for (const auto& r : list) exportedNames.push_back(r->xm);
    if (exportFails) {
      errMsg = "写入失败";
      return false;
    }
    return true;
  }
};

// The surroundings: fixed answers and recorded events ("info:", "error:", "ask:", "wait:",
// "close", "countdown:<seconds>|<title>|<text>", "run:<code>|<params>", "copy:<from>|<to>").
class FakeEnv : public dunmere::jfgzsbjl::IJfgzsbjlEnv {
 public:
  sorrel::Ref<FakeRecordService> records{new FakeRecordService()};
  sorrel::Ref<FakeDetailService> details{new FakeDetailService()};
  std::map<std::string, std::string> params;
  std::map<std::string, std::string> switches;  // regional switches of area "33"
  std::string djxh = "D1";
  bool answer = true;
  // Taken only while countDown is empty.
  bool countDownOk = true;
  // When set, the count-down is answered by it (the form tests run the real prompt).
  std::function<bool(std::string_view, int, std::string_view)> countDown;
  // The source of the first query range: the records form opens with 2026-12-01 to 2026-12-31.
  std::string month = "2026-12";
  // The paths that FileExists reports; a successful CopyFile adds its target.
  std::set<std::string> files;
  bool copyFails = false;
  std::vector<std::string> events;

  std::string Djxh() override { return djxh; }
  std::string Param(std::string_view key) override {
    auto it = params.find(std::string(key));
    return it == params.end() ? "" : it->second;
  }
  std::string AreaCode() override { return "33"; }
  std::string SysDiffer(std::string_view code, std::string_view area) override {
    if (area != "33") return "";
    auto it = switches.find(std::string(code));
    return it == switches.end() ? "" : it->second;
  }
  sorrel::Ref<declservice::IJfgzsbjlService> RecordService() override { return records; }
  sorrel::Ref<declservice::IJfgzsbjlmxService> DetailService() override { return details; }
  std::string DictName(std::string_view kind, std::string_view code) override {
    if (kind == "swjg" && code == "A") return "甲区税务局";
    if (kind == "swjg" && code == "B") return "乙区税务局";
    if (kind == "zjlx" && code == "201") return "居民身份证";
    if (kind == "zjlx" && code == "208") return "外国护照";
    return "";
  }
  // Names and codes run in parallel by index. The "请选择" entry that the results form shows first is
  // not among them.
  void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) override {
    names.clear();
    codes.clear();
    if (kind == "zjlx") {
      names = {"居民身份证", "外国护照"};
      codes = {"201", "208"};
    }
  }
  // Compares the whole path: one code names the item, two codes name the sub-item below it.
  std::string CbxmMc(const std::vector<std::string>& path) override {
    if (path == std::vector<std::string>{"10210"}) return "企业职工基本养老保险";
    if (path == std::vector<std::string>{"10210", "102100100"}) return "养老保险单位缴纳";
    return "";
  }
  void ShowInformation(std::string_view text) override { events.push_back("info:" + std::string(text)); }
  void ShowError(std::string_view text) override { events.push_back("error:" + std::string(text)); }
  bool AskQuestion(std::string_view text) override {
    events.push_back("ask:" + std::string(text));
    return answer;
  }
  void ShowWaitBox(std::string_view text) override { events.push_back("wait:" + std::string(text)); }
  void CloseWaitBox() override { events.push_back("close"); }
  // Returns at once and leaves no event, so tests never wait here.
  void Delay(uint32_t) override {}
  std::string CurrentMonth() override { return month; }
  // Logs the unfilled format before the prompt runs, so the event exists however the prompt ends.
  bool ShowCountDown(std::string_view format, int seconds, std::string_view title) override {
    events.push_back("countdown:" + std::to_string(seconds) + "|" + std::string(title) + "|" + std::string(format));
    return countDown ? countDown(format, seconds, title) : countDownOk;
  }
  // Only appends, so the pairs stand in call order and a repeated key would appear twice:
  // "swjgdm=A;zbid=1;".
  void SetParamValue(std::string& text, std::string_view key, std::string_view value) override {
    text += std::string(key) + "=" + std::string(value) + ";";
  }
  void RunPortalFunction(std::string_view funcCode, std::string_view text) override {
    events.push_back("run:" + std::string(funcCode) + "|" + std::string(text));
  }
  std::string SubAppPath(std::string_view code) override { return "/inst/" + std::string(code) + "/"; }
  bool FileExists(std::string_view path) override { return files.count(std::string(path)) > 0; }
  // The attempt is logged even when it fails; whether the source exists is not checked.
  bool CopyFile(std::string_view from, std::string_view to) override {
    events.push_back("copy:" + std::string(from) + "|" + std::string(to));
    if (copyFails) return false;
    files.insert(std::string(to));
    return true;
  }

  int Count(std::string_view prefix) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }
};

// File choices answered directly; records what was proposed.
class FakePrompts : public dunmere::IViewPrompts {
 public:
  // Left empty, it is returned as no file chosen.
  std::optional<std::string> answer;
  std::string filter, proposed;
  std::optional<std::string> ChooseSaveFile(std::string_view f, std::string_view name) override {
    filter = f;
    proposed = name;
    return answer;
  }
  std::optional<std::string> ChooseOpenFile(std::string_view) override { return std::nullopt; }
};

}  // namespace jfgzsbjl_test
