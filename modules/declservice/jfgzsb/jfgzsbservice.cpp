// TJfgzsbServiceImpl: the contribution-wage declaration as its view uses it. The pending
// declaration is submitted per tax office as one TaxML document ("0004-01" annual,
// "0004-02" daily), and every accepted office becomes a declaration record; new wages are
// imported from a workbook, refused rows marked in red with their reason; the insured
// employees or the pending rows are exported to a workbook; the other operations pass to
// the pending declaration's data-access object.
//
// No operation lets an exception out: each answers false with the text in errMsg and logs
// "[异常]TJfgzsbServiceImpl.<operation>：[<text>]". The service keeps no state.
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/commonutils.h"
#include "baseservice/hashtable.h"
#include "baseservice/netcomm.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/commonutils.h"
#include "declservice/commutils.h"
#include "declservice/daohelpers.h"
#include "declservice/getters.h"
#include "declservice/jfgzsb.h"
#include "declservice/jfgzsbdao.h"
#include "declservice/jfgzsbjldao.h"
#include "declservice/jfgzsbserviceimpl.h"
#include "declservice/sbbase.h"
#include "sorrel/interfaces.h"
#include "win/paths.h"
#include "win/stringlist.h"
#include "win/text.h"
#include "win/values.h"
#include "workbook/workbook.h"

namespace declservice {
namespace {

using sorrel::Ref;

constexpr const char* kClass = "TJfgzsbServiceImpl";
constexpr const char* kUnknownError = "未知错误";
constexpr const char* kTitle = "单位社保费缴费工资年度申报";
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlack = 0;
// Rows and columns count from 0, so the data starts in the fourth sheet row. Export fills from the
// same row that importData reads from; the two must stay in step.
constexpr int kFirstRow = 3;
constexpr int kItemColumn = 5;  // levy item code (by item)

// The row texts of the import.
constexpr const char* kBadWage = "缴费工资格式不正确";
constexpr const char* kNotInsured = "证件类型或证件号码或姓名不正确";
constexpr const char* kNoItemCode = "征收品目代码不能为空";
constexpr const char* kUnknownItem = "征收品目代码不存在";
constexpr const char* kBadMonth = "生效月份格式不正确";

Ref<IJfgzsbDao> Dao() {
  Ref<IJfgzsbDao> dao;
  GetJfgzsbDao(dao);
  // A missing object becomes an exception, so the callers use the result unchecked and the failure
  // still ends up in errMsg.
  if (!dao) throw std::runtime_error(failure::JfgzsbDao);
  return dao;
}

Ref<IJfgzsbjlDao> RecordDao() {
  Ref<IJfgzsbjlDao> dao;
  GetJfgzsbjlDao(dao);
  if (!dao) throw std::runtime_error(failure::JfgzsbjlDao);
  return dao;
}

Ref<baseservice::IKjywrInfo> Payer() {
  Ref<baseservice::IKjywrInfo> payer;
  baseservice::GetKjywrInfo(payer);
  if (!payer) throw std::runtime_error("创建门户代理平台组件接口失败！");
  return payer;
}

// Runs body; an exception is logged under the operation and its text becomes errMsg.
template <class Body>
bool Guarded(const char* operation, std::string& errMsg, Body body) noexcept {
  std::string text;
  try {
    // A false from body passes through unlogged, with whatever text body left in errMsg; an
    // exception is logged below and its text replaces that one.
    return body();
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = kUnknownError;
  }
  LogAccessException(kClass, operation, text);
  errMsg = text;
  return false;
}

// The shortest decimal text of an amount: 5000.00 "5000", 1234.50 "1234.5".
std::string ShortestText(win::Currency value) {
  std::string text = value.ToString(4);
  // Only zeros behind a point may go: "1234.5000" is cut to "1234.5", "5000.0000" to "5000." and
  // then to "5000". A text without a point is left whole, so "100" keeps its zeros.
  const size_t point = text.find('.');
  if (point != std::string::npos) {
    size_t end = text.size();
    while (end > point + 1 && text[end - 1] == '0') --end;
    if (end == point + 1) end = point;
    text.resize(end);
  }
  return text;
}

// The first n characters of a UTF-8 text.
std::string FirstChars(const std::string& text, size_t n) {
  // Counts characters, not bytes: the continuation bytes (10xxxxxx) after a lead byte are taken
  // along with it, so the cut does not split a character. A shorter text comes back whole.
  size_t i = 0;
  for (size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// The name of an ID type code ("" without the dictionary).
std::string ZjlxName(std::string_view code) {
  Ref<IDictionary> dict;
  GetZjlxDictionary(dict);
  std::string name;
  if (dict) dict->GetMc(code, name);
  return name;
}

// The indexes of every entry of the key in the lookup, in their order.
std::vector<int32_t> EntriesOf(const baseservice::THashTable& lookup, const std::string& key) {
  std::vector<int32_t> out;
  // Equal keys must lie side by side and IndexOf must give the first of them, because the scan
  // stops at the first other key. A key held by entries 4, 5 and 6 gives {4, 5, 6}; an unknown one
  // gives an empty list.
  const int32_t first = lookup.IndexOf(key);
  if (first < 0) return out;
  for (int32_t i = first, n = lookup.GetCount(); i < n && lookup.GetKey(i) == key; ++i) out.push_back(i);
  return out;
}

// Frees the lookups on every way out.
struct TLookups {
  // The two tables run in parallel: StoreRow takes the items of employee entry i from index i of
  // items. Pointers got from CbzgAt and ZszmAt must not be used after this struct is gone.
  baseservice::THashTable employees;
  baseservice::THashTable items;
  ~TLookups() {
    FreeZszmMap(items);
    FreeCbzgMap(employees);
  }
};

// A savepoint around the stores of one import row, so that a row stored at one of its
// offices and refused at another leaves nothing.
class TRowWork {
 public:
  explicit TRowWork(sorrel::IDBObject& db) : db_(db) { Exec("SAVEPOINT jfgzsb_import_row"); }
  ~TRowWork() {
    if (done_) return;
    // ROLLBACK TO undoes the stores but leaves the savepoint standing; RELEASE then removes it, so
    // that it does not remain under the next row's savepoint of the same name. The results are
    // ignored, since a destructor must not throw.
    db_.ExecSQL("ROLLBACK TO jfgzsb_import_row", {});
    db_.ExecSQL("RELEASE jfgzsb_import_row", {});
  }
  TRowWork(const TRowWork&) = delete;
  TRowWork& operator=(const TRowWork&) = delete;
  void Keep() {
    // done_ is set only after the RELEASE, so a release that throws still lets the destructor roll
    // the row back.
    Exec("RELEASE jfgzsb_import_row");
    done_ = true;
  }

 private:
  void Exec(const char* sql) {
    if (!db_.ExecSQL(sql, {})) throw std::runtime_error(db_.LastError());
  }
  sorrel::IDBObject& db_;
  bool done_ = false;
};

class TJfgzsbServiceImpl final
    : public baseservice::TImplements<baseservice::TBusinessObject, IJfgzsbService> {
 public:
  // ---- Passed to the pending declaration's data-access object ----

  bool getData(std::string_view djxh, int32_t sbtype, int32_t sbly, TOwningList<TJfgzsbEntity>& list,
               std::string& errMsg, int32_t page, int32_t pageSize, std::string_view xm, std::string_view zjlx,
               std::string_view zjhm, std::string_view swjgdm) override {
    return Guarded("getData", errMsg, [&] {
      return Dao()->getData(djxh, sbtype, sbly, list, errMsg, page, pageSize, xm, zjlx, zjhm, swjgdm);
    });
  }
  bool addData(std::string_view djxh, const TJfgzsbEntity& row, const TOwningList<TJfgzsbzszmEntity>& items,
               std::string& errMsg, bool overwrite) override {
    return Guarded("addData", errMsg, [&] { return Dao()->addData(djxh, row, items, errMsg, overwrite); });
  }
  bool updateData(int32_t sbly, const TOwningList<TJfgzsbEntity>& rows, std::string& errMsg) override {
    return Guarded("updateData", errMsg, [&] { return Dao()->updateData(sbly, rows, errMsg); });
  }
  bool delData(int32_t sbly, const TOwningList<TJfgzsbEntity>& rows, std::string& errMsg) override {
    return Guarded("delData", errMsg, [&] { return Dao()->delData(sbly, rows, errMsg); });
  }
  void clearData(std::string_view djxh, int32_t sbtype, int32_t sbly, std::string_view dwsbbm) override {
    std::string ignored;
    // The operation has no way to report a failure to its caller, so the text of an exception goes
    // to the log only.
    Guarded("clearData", ignored, [&] {
      Dao()->clearData(djxh, sbtype, sbly, dwsbbm);
      return true;
    });
  }
  bool getZspmData(std::string_view djxh, std::string_view rydjxh, std::string_view swjgdm,
                   TOwningList<TJfgzsbzspmEntity>& list, std::string& errMsg) override {
    return Guarded("getZspmData", errMsg, [&] { return Dao()->getZspmData(djxh, rydjxh, swjgdm, list, errMsg); });
  }
  bool getZszmData(std::string_view djxh, std::string_view rydjxh, std::string_view swjgdm,
                   TOwningList<TJfgzsbzszmEntity>& list, std::string& errMsg) override {
    return Guarded("getZszmData", errMsg, [&] { return Dao()->getZszmData(djxh, rydjxh, swjgdm, list, errMsg); });
  }
  bool addZczg(std::string_view djxh, int32_t sbtype, int32_t sbly, std::string& errMsg,
               std::string_view dwsbbm) override {
    return Guarded("addZczg", errMsg, [&] { return Dao()->addZczg(djxh, sbtype, sbly, errMsg, dwsbbm); });
  }
  bool delSwjgData(std::string_view djxh, int32_t sbtype, int32_t sbly, std::vector<TSwjgEntity>& closed,
                   std::string& errMsg) override {
    return Guarded("delSwjgData", errMsg, [&] { return Dao()->delSwjgData(djxh, sbtype, sbly, closed, errMsg); });
  }

  // ---- Submission ----

  bool submitData(std::string_view djxhView, int32_t sbtype, int32_t sbly, int32_t& total, int32_t& submitted,
                  std::string& errMsg) override {
    dao::TTrace trace("TJfgzsbServiceImpl.submitData");
    total = 0;
    submitted = 0;
    errMsg.clear();
    // Offices are submitted one by one, and a refusal at one does not stop the others. Sorting
    // with dupIgnore reports a reason shared by several offices once. The result is false as soon
    // as one office failed, even if others were submitted.
    win::TStringList messages;
    messages.SetSorted(true);
    messages.SetDuplicates(win::TDuplicates::dupIgnore);
    bool ok = true;
    auto failed = [&](const std::string& line) {
      messages.Add(line);
      ok = false;
    };
    try {
      const std::string djxh(djxhView);
      Ref<IJfgzsbDao> dao = Dao();
      std::vector<std::string> offices;
      std::string text;
      if (!dao->getDsbSwjg(djxh, sbtype, sbly, offices, text)) {
        failed(text);
        offices.clear();
      }
      for (const std::string& office : offices) {
        std::string document;
        int32_t rows = 0, persons = 0;
        if (!dao->getDsbData(djxh, office, sbtype, sbly, document, rows, persons, text)) {
          failed(text);
          continue;
        }
        // total counts the rows of each office whose document could be built, submitted only those
        // also accepted and recorded: offices of 10 and 5 rows, the second refused, give 15 and
        // 10.
        total += rows;
        try {
          TServiceExchange exchange(sbtype == 0 ? "0004-01" : "0004-02", "yblsh");
          exchange.Body()["data"] = TCommUtils::EncodeData(document);
          if (!exchange.Post(nullptr, 0, {baseservice::NetPostDone})) {
            failed(exchange.ErrorText());
            continue;
          }
          baseservice::IRequest& request = exchange.Request();
          // A completed Post only means that an answer came; acceptance is read from the response
          // type, and a type other than SUCCESS is reported with its error code and message.
          if (request.GetResponseType() != "SUCCESS") {
            failed(BracketedCodeText(request.GetErrorCode(), request.GetErrorMessage()));
            continue;
          }
          // Accepted: the office counts as submitted only once its record is stored.
          std::string storeText;
          // A failure from here on must not look like a refusal: the message carries the serial
          // and tells the user not to submit again. StoreRecord therefore catches standard
          // exceptions itself and hands back their text; in the handler below the serial would be
          // lost.
          if (StoreRecord(djxh, office, exchange.Serial(), persons, sbtype, sbly, storeText))
            submitted += rows;
          else
            failed("服务端已受理（业务流水号：" + exchange.Serial() + "），本地保存失败，请勿重复提交：" + storeText);
        } catch (const std::exception& e) {
          LogAccessException(kClass, "submitData", e.what());
          failed(e.what());
        }
      }
    } catch (const std::exception& e) {
      LogAccessException(kClass, "submitData", e.what());
      failed(e.what());
    } catch (...) {
      LogAccessException(kClass, "submitData", kUnknownError);
      failed(kUnknownError);
    }
    try {
      errMsg = messages.Text();
    } catch (...) {
      ok = false;
    }
    return ok;
  }

  // ---- Import ----

  bool importData(std::string_view djxhView, std::string_view fileName, int32_t sbtype, int32_t sbly, int32_t& total,
                  int32_t& imported, std::string& errMsg) override {
    total = 0;
    imported = 0;
    errMsg.clear();
    return Guarded("importData", errMsg, [&] {
      const std::string djxh(djxhView);
      const std::string office = Payer()->GetZGSWJG();
      const std::string file = win::NativePath(fileName);
      workbook::TWorkbook book;
      book.Open(file);
      if (book.SheetCount() < 1) {
        errMsg = "工作簿中没有工作表";
        return false;
      }
      workbook::TWorksheet& sheet = book.Sheet(0);
      // By item a row has 9 columns with the wage in 7 and the month in 8, otherwise 6 columns
      // with 4 and 5, as Export lays them out. The column behind them, 9 or 6, takes the refusal
      // reason.
      const int columns = sbly == 1 ? 9 : 6;
      const int wageColumn = columns - 2;
      const int monthColumn = columns - 1;

      Ref<IJfgzsbDao> dao = Dao();
      TLookups lookups;
      std::string text;
      if (!dao->getCbzgMap(djxh, lookups.employees, text)) {
        errMsg = text.empty() ? SystemErrorText : text;
        return false;
      }
      // Takes the filled employee table as input, so it must come after getCbzgMap.
      if (!dao->getZszmMap(djxh, lookups.employees, text, lookups.items)) {
        errMsg = text.empty() ? SystemErrorText : text;
        return false;
      }
      // The annual period of the payer's tax office, asked once.
      bool periodOpen = true;
      std::string firstMonth, lastMonth;
      if (sbtype == 0) {
        Ref<IJfjsqrsjIntf> periods;
        GetJfjsfwGzDictionary(periods);
        if (!periods) throw std::runtime_error("no declaration period rules");
        // The two limits are used only in the refusal text. A closed period does not end the
        // import here: each row that passes the wage and employee checks is refused with that text
        // instead.
        periodOpen = periods->IsInPeriod(office, firstMonth, lastMonth);
      }

      auto mark = [&](int row, const std::string& message, std::uint32_t colour) {
        // Colours just the filled cells; the reason goes into the column behind them. An empty
        // message with kBlack clears the marks of an earlier import from a row that now passes.
        for (int col = 0; col < columns; ++col)
          if (!sheet.CellText(col, row).empty()) sheet.SetFontColor(col, row, colour);
        sheet.SetCellText(columns, row, message);
      };

      Ref<sorrel::IDBObject> db = dao::MainConnection();
      // One transaction spans the whole import, with a savepoint per stored row inside it: a
      // refused row is undone alone and the others are committed together. This holds only if the
      // data-access object writes over this same connection.
      dao::TTransaction transaction(*db);
      int row = kFirstRow;
      for (;; ++row) {
        // The first row with a blank first cell ends the data; rows below it are not read.
        if (win::Trim(sheet.CellText(0, row)).empty()) break;
        // Handles waiting window messages between rows, so that a long import does not freeze the
        // view.
        baseservice::TCommonUtils::ProcessMessages();
        // Export writes this cell as "code - name"; the first three characters are taken as the
        // code.
        const std::string zjlx = FirstChars(win::Trim(sheet.CellText(0, row)), 3);
        const std::string zjhm = win::Trim(sheet.CellText(1, row));
        const std::string xm = win::Trim(sheet.CellText(2, row));
        // Column 5 holds the item code only when sbly is 1. Otherwise it is the month column, and
        // the value read here is not used.
        const std::string zspmdm = win::Trim(sheet.CellText(kItemColumn, row));
        const std::string sxny = win::Trim(sheet.CellText(monthColumn, row));
        const std::string wageText = sheet.CellText(wageColumn, row);

        std::string problem;
        win::Currency wage;
        // The employee lookup is searched by a digest of these three texts, so their form and
        // order must match the way its keys were built.
        const std::string key = TCommonUtils::MD5Fingerprint({xm, zjhm, zjlx});
        const std::vector<int32_t> entries = EntriesOf(lookups.employees, key);
        win::TDateTime month = 0;
        // The first failing check gives the row's reason. A wage of zero passes, a negative one
        // does not. The month is checked for sbtype 1 alone, by completing it to a date: "2024-07"
        // becomes "2024-07-01". month only receives the parsed date; the text itself is stored.
        if (!TCommonUtils::TryStrToMoney(wageText, wage) || wage < win::Currency())
          problem = kBadWage;
        else if (entries.empty())
          problem = kNotInsured;
        else if (sbtype == 0 && !periodOpen)
          problem = "当前时间不允许进行年度缴费工资申报，允许申报时间【" + firstMonth + "】至【" + lastMonth + "】";
        else if (sbly == 1 && zspmdm.empty())
          problem = kNoItemCode;
        else if (sbtype == 1 && !win::TryStrToDate(sxny + "-01", month))
          problem = kBadMonth;
        if (problem.empty()) problem = StoreRow(*db, *dao, djxh, lookups, entries, wage, sxny, sbtype, sbly, zspmdm);
        if (!problem.empty()) {
          mark(row, problem, kRed);
          continue;
        }
        ++imported;
        mark(row, "", kBlack);
      }
      // row stands on the blank row that ended the loop: with rows 3, 4 and 5 filled it is 6, and
      // total is 3.
      total = row - kFirstRow;
      transaction.Commit();
      // The rows are already committed, so a failing save reports an error but leaves them stored.
      // The workbook is written only when a row was refused; otherwise the file stays untouched. A
      // legacy "a.xls" yields "a.xls.xlsx" beside it.
      if (imported != total) {
        if (book.IsLegacy())
          book.SaveAs(file + ".xlsx");  // a legacy workbook cannot be written back
        else
          book.Save();
      }
      return true;
    });
  }

  // ---- Exports ----

  bool exportCbzgData(std::string_view djxh, std::string_view fileName, int32_t sbtype, int32_t sbly,
                      std::string& errMsg, std::string_view zspmdm) override {
    return Guarded("exportCbzgData", errMsg, [&] {
      TOwningList<TJfgzsbEntity> rows;
      std::string text;
      if (!Dao()->getCbzgData(djxh, sbly, rows, text, zspmdm)) {
        errMsg = text;
        return false;
      }
      return Export(fileName, sbtype, sbly, rows, false, errMsg);
    });
  }

  bool exportData(std::string_view fileName, int32_t sbtype, int32_t sbly, const TOwningList<TJfgzsbEntity>& rows,
                  std::string& errMsg) override {
    std::string text;
    const bool ok = Guarded("exportData", text, [&] { return Export(fileName, sbtype, sbly, rows, true, text); });
    if (!ok) errMsg = text;
    return ok;
  }

 private:
  static bool StoreRecord(const std::string& djxh, const std::string& office, const std::string& yblsh,
                          int32_t persons, int32_t sbtype, int32_t sbly, std::string& text) {
    try {
      TJfgzsbjlEntity record;
      record.yblsh = yblsh;
      record.djxh = djxh;
      record.swjgdm = office;
      record.zgzs = persons;
      record.sbrq = win::FormatDateTime("yyyy-mm-dd hh:nn:ss", win::Now());
      record.sbtype = sbtype;
      record.sbly = sbly;
      if (RecordDao()->addData(djxh, record, text)) return true;
      if (text.empty()) text = SystemErrorText;
    } catch (const std::exception& e) {
      LogAccessException(kClass, "submitData", e.what());
      text = e.what();
    }
    return false;
  }

  // Stores a passing import row at every office entry of its employee; the row's problem
  // ("" when stored).
  static std::string StoreRow(sorrel::IDBObject& db, IJfgzsbDao& dao, const std::string& djxh,
                              const TLookups& lookups, const std::vector<int32_t>& entries, win::Currency wage,
                              const std::string& sxny, int32_t sbtype, int32_t sbly, const std::string& zspmdm) {
    struct TStore {
      TJfgzsbEntity* row;
      TOwningList<TJfgzsbzszmEntity> items;
    };
    std::vector<TStore> stores;
    // Collects what to store at each office before writing anything, so a row with nothing to
    // store opens no savepoint.
    for (const int32_t index : entries) {
      TJfgzsbEntity* row = CbzgAt(lookups.employees, index);
      TOwningList<TJfgzsbzszmEntity>* items = ZszmAt(lookups.items, index);
      if (!row) continue;
      // Written straight into the lookup's own entry; a later import row for the same employee
      // sets these fields anew.
      row->xjfgz = wage;
      row->sxny = sxny;
      row->sbtype = sbtype;
      row->sbly = sbly;
      TStore store{row, {}};
      if (items)
        for (const auto& item : *items) {
          // By item, only items with the row's code are taken, compared without regard to ASCII
          // case; otherwise each item of the office gets the new wage.
          if (sbly == 1 && !win::SameTextAscii(item->zspmdm, zspmdm)) continue;
          // A copy, so the lookup's item keeps its own values for a later row of the same
          // employee.
          auto copy = std::make_unique<TJfgzsbzszmEntity>(*item);
          copy->xjfgz = wage;
          copy->sxny = sxny;
          store.items.push_back(std::move(copy));
        }
      // By item, an office without an item of that code is left alone.
      if (sbly == 1 && store.items.empty()) continue;
      stores.push_back(std::move(store));
    }
    if (stores.empty()) return kUnknownItem;
    TRowWork work(db);
    for (const TStore& store : stores) {
      std::string text;
      // Returning here destroys work without Keep, which takes back the stores already made at
      // earlier offices. The import then goes on with the next row.
      if (!dao.addData(djxh, *store.row, store.items, text, true)) return text.empty() ? SystemErrorText : text;
    }
    work.Keep();
    return {};
  }

  static bool Export(std::string_view fileName, int32_t sbtype, int32_t sbly, const TOwningList<TJfgzsbEntity>& rows,
                     bool pending, std::string& errMsg) {
    workbook::TWorkbook book;
    // The workbook is filled and saved in place, so whatever the cells set below do not cover,
    // such as column headings, has to be in the file already.
    book.Open(win::NativePath(fileName));
    if (book.SheetCount() < 1) {
      errMsg = "工作簿中没有工作表";
      return false;
    }
    workbook::TWorksheet& sheet = book.Sheet(0);
    if (sbtype == 0) sheet.SetCellText(0, 0, kTitle);
    sheet.SetCellText(1, 1, Payer()->GetKJYWRBM());
    Ref<ICbxmIntf> tree;
    if (sbly == 1) GetXzGzDictionary(tree);
    // The codes form a path in the tree: one code names the category, two name the item below it.
    // Without the tree the name is empty.
    auto itemName = [&](std::vector<std::string> codes) {
      std::string name;
      if (tree) tree->GetCbxmMc(codes, name);
      return name;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
      const TJfgzsbEntity& e = *rows[i];
      const int row = static_cast<int>(i) + kFirstRow;
      sheet.SetCellText(0, row, e.zjlx + " - " + ZjlxName(e.zjlx));
      sheet.SetCellText(1, row, e.zjhm);
      sheet.SetCellText(2, row, e.xm);
      // Insured employees go out with a wage of "0" and a blank month, to be filled in; pending
      // rows carry their declared values.
      const std::string newWage = pending ? ShortestText(e.xjfgz) : "0";
      const std::string month = pending ? e.sxny : std::string();
      if (sbly == 1) {
        const auto* x = dynamic_cast<const TJfgzsbxzEntity*>(&e);
        const std::string zsxmdm = x ? x->zsxmdm : std::string();
        const std::string zspmdm = x ? x->zspmdm : std::string();
        sheet.SetCellText(3, row, itemName({zsxmdm}));
        sheet.SetCellText(4, row, itemName({zsxmdm, zspmdm}));
        sheet.SetCellText(5, row, zspmdm);
        sheet.SetCellText(6, row, ShortestText(e.yjfgz));
        sheet.SetCellText(7, row, newWage);
        sheet.SetCellText(8, row, month);
      } else {
        sheet.SetCellText(3, row, ShortestText(e.yjfgz));
        sheet.SetCellText(4, row, newWage);
        sheet.SetCellText(5, row, month);
      }
    }
    // importData checks no month for sbtype 0, so the month column (8 by item, else 5) gets width
    // 0 and is hidden.
    if (sbtype == 0) sheet.SetColumnWidth(sbly == 1 ? 8 : 5, 0);
    book.Save();
    return true;
  }
};

constexpr sorrel::TGUID kIids[] = {IJfgzsbService::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass JfgzsbServiceClass{
    "TJfgzsbServiceImpl", &baseservice::CreateBusinessObject<TJfgzsbServiceImpl>, kIids};

}  // namespace declservice
