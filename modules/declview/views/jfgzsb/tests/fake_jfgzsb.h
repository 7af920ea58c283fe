/*
 * Stands in for the declaration service and the view's surroundings so that presenter and dialog
 * code can be tested in memory. Rows enter the store through Add, addData or addZczg and are
 * handed out by getData as copies, so a caller's edits reach the store only when updateData takes
 * them over. Operations that log to calls do so before they decide the outcome, which makes
 * refused attempts visible too. A fresh service lets its operations succeed; a test sets the
 * flags, error texts and counts beforehand to get another result.
 */
#pragma once
// An in-memory contribution-wage declaration service (pending rows per kind and mode,
// filtered and paged as the real one does; the insurance items of employees per office,
// added rows refused once present) and a surroundings double for the view's presenter
// that records messages and the wait box.
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "declservice/jfgzsb.h"
#include "fakes.h"
#include "views/jfgzsb/JfgzsbPresenter.h"

namespace jfgzsb_test {

using declservice::TJfgzsbEntity;
using declservice::TJfgzsbxzEntity;
using declservice::TOwningList;

class FakeJfgzsbService final : public runtime_test::TObject<declservice::IJfgzsbService> {
 public:
  TOwningList<TJfgzsbEntity> rows;  // every pending row, newest first
  std::vector<std::string> calls;   // "getData:page|xm|zjlx|zjhm", "updateData", "clearData:sbtype|sbly"
  bool updateFails = false;
  std::string updateError = "更新缴费工资失败";
  std::string throwOnGetData;  // thrown by getData when not empty
  // The insurance items of an employee at an office, by Key(rydjxh, swjgdm).
  std::map<std::string, TOwningList<declservice::TJfgzsbzszmEntity>> items;
  // The items each added row was stored with, by row id.
  std::map<int, TOwningList<declservice::TJfgzsbzszmEntity>> addedItems;
  bool zspmFails = false;
  bool zszmFails = false;
  bool addFails = false;
  std::string addError = "保存失败";

  static std::string Key(std::string_view rydjxh, std::string_view swjgdm) {
    // "E1" and "A" give "E1|A". AddItem and both item queries build their keys here, so seeded
    // items are found again.
    return std::string(rydjxh) + "|" + std::string(swjgdm);
  }
  void AddItem(std::string_view rydjxh, std::string_view swjgdm, std::string zsxmdm, std::string zspmdm,
               std::string_view yjfgz, std::string cbxzId = "", std::string zszmdm = "") {
    auto e = std::make_unique<declservice::TJfgzsbzszmEntity>();
    e->zsxmdm = std::move(zsxmdm);
    e->zspmdm = std::move(zspmdm);
    // The amount must be text that Currency::Parse accepts, since the result is dereferenced
    // straight away.
    e->yjfgz = *win::Currency::Parse(yjfgz);
    e->cbxzId = std::move(cbxzId);
    e->zszmdm = std::move(zszmdm);
    items[Key(rydjxh, swjgdm)].push_back(std::move(e));
  }

  // Puts a row straight into the store, past addData's duplicate check and the call log. The
  // returned reference lets a test change the defaults set here; it stays valid while other rows
  // are added, because the list holds pointers, and ends when the row is removed.
  TJfgzsbEntity& Add(int sbtype, int sbly, std::string xm, std::string zjhm = "", std::string zjlx = "201") {
    std::unique_ptr<TJfgzsbEntity> r;
    if (sbly == 1) {
      // Mode 1 needs the derived type, which has room for the item codes. Both codes are fixed, so
      // rows added this way are for the same item until the test changes them.
      auto xz = std::make_unique<TJfgzsbxzEntity>();
      xz->zsxmdm = "10210";
      xz->zspmdm = "102100100";
      r = std::move(xz);
    } else {
      r = std::make_unique<TJfgzsbEntity>();
    }
    r->djxh = "D1";
    r->id = nextId_++;
    r->sbtype = sbtype;
    r->sbly = sbly;
    r->xm = std::move(xm);
    r->zjhm = std::move(zjhm);
    r->zjlx = std::move(zjlx);
    r->swjgdm = "13301000000";
    r->yjfgz = *win::Currency::Parse("3000");
    // Inserting at the front keeps the newest row first, which is also the order getData pages
    // through.
    rows.insert(rows.begin(), std::move(r));
    return *rows.front();
  }

  bool getData(std::string_view djxh, int32_t sbtype, int32_t sbly, TOwningList<TJfgzsbEntity>& list,
               std::string& errMsg, int32_t page, int32_t pageSize, std::string_view xm, std::string_view zjlx,
               std::string_view zjhm, std::string_view) override {
    calls.push_back("getData:" + std::to_string(page) + "|" + std::string(xm) + "|" + std::string(zjlx) + "|" +
                    std::string(zjhm));
    // The call is already logged here and list is not yet cleared, so after the exception the
    // caller still has its old rows.
    if (!throwOnGetData.empty()) throw std::runtime_error(throwOnGetData);
    list.clear();
    errMsg.clear();
    // An empty filter matches every row. xm and zjhm match any part of the value, while zjlx must
    // be equal: xm "张" finds "张三", but zjlx "20" does not find "201".
    std::vector<const TJfgzsbEntity*> match;
    for (auto& r : rows)
      if (r->djxh == djxh && r->sbtype == sbtype && r->sbly == sbly &&
          (xm.empty() || r->xm.find(xm) != std::string::npos) && (zjlx.empty() || r->zjlx == zjlx) &&
          (zjhm.empty() || r->zjhm.find(zjhm) != std::string::npos))
        match.push_back(r.get());
    size_t from = 0, to = match.size();
    if (page != -1) {
      // Pages count from 1, and -1 skips this step to return all matches. With 25 matches and a
      // pageSize of 10, page 3 covers indexes 20 to 24; page 4 has both ends clamped to 25 and
      // gives an empty list, still with true.
      from = std::min(match.size(), static_cast<size_t>(page - 1) * pageSize);
      to = std::min(match.size(), from + pageSize);
    }
    for (size_t i = from; i < to; ++i) list.push_back(dunmere::jfgzsb::CopyRow(*match[i]));
    return true;
  }
  bool addData(std::string_view djxh, const TJfgzsbEntity& row,
               const TOwningList<declservice::TJfgzsbzszmEntity>& given, std::string& errMsg, bool) override {
    calls.push_back("addData:" + std::to_string(given.size()));
    errMsg.clear();
    if (addFails) {
      errMsg = addError;
      return false;
    }
    // A duplicate agrees in djxh, rydjxh, swjgdm, sbtype and sbly together, so the same employee
    // can still be added at a second office or in the other mode. The check comes before the id is
    // taken, so a refused row uses up no id.
    for (auto& r : rows)
      if (r->djxh == djxh && r->rydjxh == row.rydjxh && r->swjgdm == row.swjgdm && r->sbtype == row.sbtype &&
          r->sbly == row.sbly) {
        errMsg = "您已添加该职工，请勿重复添加。";
        return false;
      }
    // One id serves the whole call. Rows added by item therefore share it, and addedItems needs
    // just one entry for them.
    const int id = nextId_++;
    auto stored = [&](std::unique_ptr<TJfgzsbEntity> r) {
      // Only the base part is assigned, so what belongs to the derived type stays as the caller of
      // this lambda set it. djxh and id must follow, because the assignment brings in the values
      // from row.
      static_cast<TJfgzsbEntity&>(*r) = row;
      r->djxh = std::string(djxh);
      r->id = id;
      return r;
    };
    // Each item's own xjfgz, yjfgz and sxny replace those copied from row. Front insertion
    // reverses the order: given items 1 and 2 end up as 2, 1. With no items given, no row is
    // stored and the call still succeeds.
    if (row.sbly == 1) {
      // By item the rows are the items.
      for (auto& item : given) {
        auto xz = std::make_unique<TJfgzsbxzEntity>();
        xz->zsxmdm = item->zsxmdm;
        xz->zspmdm = item->zspmdm;
        auto r = stored(std::move(xz));
        r->xjfgz = item->xjfgz;
        r->yjfgz = item->yjfgz;
        r->sxny = item->sxny;
        rows.insert(rows.begin(), std::move(r));
      }
    } else {
      rows.insert(rows.begin(), stored(std::make_unique<TJfgzsbEntity>()));
    }
    // Copies are kept apart from rows, so they outlive the caller's list and remain after delData
    // or clearData. The entry is created even when given is empty.
    auto& kept = addedItems[id];
    for (auto& item : given) kept.push_back(std::make_unique<declservice::TJfgzsbzszmEntity>(*item));
    return true;
  }
  bool updateData(int32_t sbly, const TOwningList<TJfgzsbEntity>& list, std::string& errMsg) override {
    // The entry ends in the number of rows passed, such as "updateData:2".
    calls.push_back("updateData:" + std::to_string(list.size()));
    if (updateFails) {
      errMsg = updateError;
      return false;
    }
    // Only xjfgz and sxny are taken over; other edits in the given rows are dropped. An id with no
    // stored row is skipped without an error.
    for (auto& given : list)
      for (auto& r : rows)
        if (r->id == given->id && r->sbly == sbly) {
          r->xjfgz = given->xjfgz;
          r->sxny = given->sxny;
        }
    return true;
  }
  // delData: refused with delError when delFails; removes the rows of the given ids.
  bool delFails = false;
  std::string delError = "删除数据失败";
  bool delData(int32_t sbly, const TOwningList<TJfgzsbEntity>& list, std::string& errMsg) override {
    calls.push_back("delData:" + std::to_string(sbly) + "|" + std::to_string(list.size()));
    if (delFails) {
      errMsg = delError;
      return false;
    }
    // Rows are matched by id alone, and sbly only goes into the log. Deleting one row that was
    // added by item removes the others with the same id as well.
    for (auto& given : list)
      std::erase_if(rows, [&](const std::unique_ptr<TJfgzsbEntity>& r) { return r->id == given->id; });
    return true;
  }
  void clearData(std::string_view djxh, int32_t sbtype, int32_t sbly, std::string_view dwsbbm) override {
    // dwsbbm only shapes the log entry: "clearData:0|1" when it is empty, "clearData:0|1|X" for
    // "X". It does not narrow down which rows are removed.
    calls.push_back("clearData:" + std::to_string(sbtype) + "|" + std::to_string(sbly) +
                    (dwsbbm.empty() ? "" : "|" + std::string(dwsbbm)));
    std::erase_if(rows, [&](const std::unique_ptr<TJfgzsbEntity>& r) {
      return r->djxh == djxh && r->sbtype == sbtype && r->sbly == sbly;
    });
  }
  bool getZspmData(std::string_view, std::string_view rydjxh, std::string_view swjgdm,
                   TOwningList<declservice::TJfgzsbzspmEntity>& list, std::string& errMsg) override {
    calls.push_back("getZspmData:" + Key(rydjxh, swjgdm));
    list.clear();
    if (zspmFails) {
      errMsg = "读取险种失败";
      return false;
    }
    auto it = items.find(Key(rydjxh, swjgdm));
    if (it == items.end()) return true;
    for (auto& item : it->second) {
      // Items that share zsxmdm and zspmdm are merged into one entry, and the first one's yjfgz
      // wins: two such items with 3000 and 4000 give a single entry with 3000.
      bool seen = false;
      for (auto& e : list) seen = seen || (e->zsxmdm == item->zsxmdm && e->zspmdm == item->zspmdm);
      if (seen) continue;
      auto e = std::make_unique<declservice::TJfgzsbzspmEntity>();
      e->zsxmdm = item->zsxmdm;
      e->zspmdm = item->zspmdm;
      e->yjfgz = item->yjfgz;
      list.push_back(std::move(e));
    }
    return true;
  }
  bool getZszmData(std::string_view, std::string_view rydjxh, std::string_view swjgdm,
                   TOwningList<declservice::TJfgzsbzszmEntity>& list, std::string& errMsg) override {
    // Unlike getZspmData, this returns one copy per stored item without merging, and leaves no
    // entry in calls.
    list.clear();
    if (zszmFails) {
      errMsg = "读取险种失败";
      return false;
    }
    auto it = items.find(Key(rydjxh, swjgdm));
    if (it != items.end())
      for (auto& item : it->second) list.push_back(std::make_unique<declservice::TJfgzsbzszmEntity>(*item));
    return true;
  }
  // addZczg: zczgCount rows by person (or by item), or refused with zczgError.
  int zczgCount = 3;
  std::string zczgError;  // refused when set
  bool addZczg(std::string_view djxh, int32_t sbtype, int32_t sbly, std::string& errMsg,
               std::string_view dwsbbm) override {
    calls.push_back("addZczg:" + std::string(dwsbbm));
    if (!zczgError.empty()) {
      errMsg = zczgError;
      return false;
    }
    for (int i = 0; i < zczgCount; ++i) {
      // Add sets its fixed djxh, which the next line replaces with the caller's. With the default
      // count the store then starts with 职工2, 职工1, 职工0.
      TJfgzsbEntity& r = Add(sbtype, sbly, "职工" + std::to_string(i));
      r.djxh = std::string(djxh);
    }
    return true;
  }
  // importData: the counts and result given.
  int32_t importTotal = 4, importImported = 4;
  std::string importError;  // refused when set
  std::string importedFile;
  std::function<void()> onImport;  // run inside importData
  bool importData(std::string_view, std::string_view file, int32_t, int32_t, int32_t& total, int32_t& imported,
                  std::string& errMsg) override {
    calls.push_back("importData");
    importedFile = std::string(file);
    // Runs after the call is logged and before the outcome is decided, so a test can look at the
    // state in the middle of an import. On refusal total and imported stay untouched, and rows is
    // not changed either way.
    if (onImport) onImport();
    if (!importError.empty()) {
      errMsg = importError;
      return false;
    }
    total = importTotal;
    imported = importImported;
    return true;
  }
  // submitData: the counts and error lines given.
  int32_t submitTotal = 0, submitDone = 0;
  std::string submitError;
  bool submitData(std::string_view, int32_t, int32_t, int32_t& total, int32_t& done, std::string& errMsg) override {
    calls.push_back("submitData");
    // Counts and message are filled in whatever the result. Success depends on the counts alone:
    // the default 0 of 0 succeeds, 2 of 3 fails, and submitError by itself does not cause a
    // failure.
    total = submitTotal;
    done = submitDone;
    errMsg = submitError;
    return submitDone == submitTotal;
  }
  std::vector<declservice::TSwjgEntity> closedOffices;
  bool delSwjgData(std::string_view, int32_t, int32_t, std::vector<declservice::TSwjgEntity>& closed,
                   std::string&) override {
    calls.push_back("delSwjgData");
    // Only the prepared list is handed back; rows keeps its content.
    closed = closedOffices;
    return true;
  }
  std::string exportError;  // refused when set
  std::vector<std::string> exportedNames;  // the names of exportData's rows
  bool exportCbzgData(std::string_view, std::string_view file, int32_t, int32_t, std::string& errMsg,
                      std::string_view zspmdm) override {
    calls.push_back("exportCbzgData:" + std::string(zspmdm));
    // exportError is shared with exportData. It is assigned in both cases, so a successful export
    // also empties errMsg.
    errMsg = exportError;
    return exportError.empty();
  }
  bool exportData(std::string_view, int32_t, int32_t, const TOwningList<TJfgzsbEntity>& list,
                  std::string& errMsg) override {
    calls.push_back("exportData:" + std::to_string(list.size()));
    // Holds the names of the latest call only, in the order of its list, and is filled even when
    // the export is refused.
    exportedNames.clear();
    for (auto& r : list) exportedNames.push_back(r->xm);
    errMsg = exportError;
    return exportError.empty();
  }

  // Returns the first row with the id, or null. For rows added by item that is the last item
  // given. The store keeps ownership, so the pointer must not be used after the row is removed.
  const TJfgzsbEntity* Find(int id) const {
    for (auto& r : rows)
      if (r->id == id) return r.get();
    return nullptr;
  }

 private:
  // Shared by Add and addData and only ever counted up, so the id of a deleted row is not given
  // out again.
  int nextId_ = 1;
};

// The surroundings: fixed answers and recorded messages ("info:", "error:", "ask:",
// "wait:", "close").
class FakeEnv : public dunmere::jfgzsb::IJfgzsbEnv {
 public:
  sorrel::Ref<FakeJfgzsbService> service{new FakeJfgzsbService()};
  std::string djxh = "D1";
  int sbtype = 0;
  std::string area = "33";
  std::string showAxzJfgz = "01";
  bool jgsydw = true;
  bool answer = true;
  std::string month = "2026-12";
  std::vector<std::string> itemCodes = {"102100100", "103100100"};
  std::vector<std::string> events;

  std::string Djxh() override { return djxh; }
  int Sbtype() override { return sbtype; }
  std::string AreaCode() override { return area; }
  sorrel::Ref<declservice::IJfgzsbService> JfgzsbService() override { return service; }
  declservice::TCodeList ZspmCodes(std::string_view) override { return itemCodes; }
  int ygzs = 25;
  int Ygzs(std::string_view) override { return ygzs; }
  bool IsJgsydw(std::string_view) override { return jgsydw; }
  std::string SysDiffer(std::string_view code) override { return code == "showAxzJfgz" ? showAxzJfgz : ""; }
  std::string DictName(std::string_view kind, std::string_view code) override {
    if (kind == "swjg" && code == "13301000000") return "某区税务局";
    if (kind == "zjlx" && code == "201") return "居民身份证";
    if (kind == "zjlx" && code == "208") return "外国护照";
    return "";
  }
  void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) override {
    // Both lists are emptied first, so an unknown kind yields no entries. Names and codes belong
    // together by index and must be kept the same length.
    names.clear();
    codes.clear();
    if (kind == "zjlx") {
      names = {"居民身份证", "外国护照"};
      codes = {"201", "208"};
    }
  }
  std::string CbxmMc(const std::vector<std::string>& path) override {
    if (path == std::vector<std::string>{"10210"}) return "企业职工基本养老保险";
    if (path == std::vector<std::string>{"10210", "102100100"}) return "养老保险单位缴纳";
    return "";
  }
  std::string ZspmMc(std::string_view code) override {
    return code == "102100100" ? "养老保险单位缴纳" : code == "103100100" ? "失业保险单位缴纳" : "";
  }
  void ShowInformation(std::string_view text) override { events.push_back("info:" + std::string(text)); }
  void ShowError(std::string_view text) override { events.push_back("error:" + std::string(text)); }
  std::deque<bool> answers;  // answered first, in turn; then answer
  bool AskQuestion(std::string_view text) override {
    events.push_back("ask:" + std::string(text));
    // With answers = {false} and answer = true, the first question gets false and later ones get
    // true.
    if (!answers.empty()) {
      const bool a = answers.front();
      answers.pop_front();
      return a;
    }
    return answer;
  }
  void ShowWaitBox(std::string_view text) override { events.push_back("wait:" + std::string(text)); }
  void CloseWaitBox() override { events.push_back("close"); }
  // Returns at once, so tests do not spend time waiting.
  void Delay(uint32_t) override {}
  std::string CurrentMonth() override { return month; }
  // The actions' surroundings: switches by area, the portal runs ("<code>|<params>"), the
  // sub-application folder, files that exist, template copies ("<from>|<to>").
  std::map<std::string, std::string> areaSwitches;
  std::vector<std::string> portalRuns;
  std::string subAppPath = "/m7/";
  std::vector<std::string> existing;
  std::vector<std::string> copies;
  bool copyFails = false;
  std::string SysDifferOfArea(std::string_view code, std::string_view area) override {
    // Switches are keyed as "<code>@<area>", for example "showAxzJfgz@33"; one that is not set
    // reads as empty.
    auto it = areaSwitches.find(std::string(code) + "@" + std::string(area));
    return it == areaSwitches.end() ? "" : it->second;
  }
  void SetParamValue(std::string& params, std::string_view key, std::string_view value) override {
    // Appends without looking for an existing key: a=1 followed by b=2 gives "a=1;b=2", and
    // setting a again would add a second a. Tests compare this text in portalRuns.
    if (!params.empty()) params += ";";
    params += std::string(key) + "=" + std::string(value);
  }
  void RunPortalFunction(std::string_view code, std::string_view params) override {
    portalRuns.push_back(std::string(code) + "|" + std::string(params));
  }
  std::string SubAppPath(std::string_view) override { return subAppPath; }
  bool FileExists(std::string_view path) override {
    return std::find(existing.begin(), existing.end(), path) != existing.end();
  }
  bool CopyTemplate(std::string_view from, std::string_view to, std::string& error) override {
    // Recorded even when the copy is refused. The target is not added to existing, so FileExists
    // keeps its answer unless the test changes that list.
    copies.push_back(std::string(from) + "|" + std::string(to));
    if (copyFails) error = "无法复制模板";
    return !copyFails;
  }
};

}  // namespace jfgzsb_test
