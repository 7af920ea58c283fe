// The wage-declaration records' services. TJfgzsbjlServiceImpl lists the records and asks
// the authority for the results of the waiting ones (service "0005"); a result is stored
// with the employees' and items' states by the employees' data-access object, which also
// derives the record's state. TJfgzsbjlmxServiceImpl lists and counts the employees of a
// record and writes them into the caller's copy of the export workbook.
//
// A record leaves the waiting state only on a definite answer: a query that reached no
// answer, or a result that could not be stored, keeps it waiting to be asked again.
#include <exception>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/netcomm.h"
#include "baseservice/services.h"
#include "declservice/commonutils.h"
#include "declservice/daohelpers.h"
#include "declservice/dictmgr.h"
#include "declservice/getters.h"
#include "declservice/jfgzsb.h"
#include "declservice/jfgzsbjldao.h"
#include "declservice/jfgzsbjlresult.h"
#include "declservice/jfgzsbjlserviceimpl.h"
#include "declservice/sbbase.h"
#include "win/paths.h"
#include "win/stringlist.h"
#include "win/text.h"
#include "workbook/workbook.h"

namespace declservice {
namespace {

using sorrel::Ref;

constexpr const char* kRecordClass = "TJfgzsbjlServiceImpl";
constexpr const char* kDetailClass = "TJfgzsbjlmxServiceImpl";
constexpr const char* kUnknownError = "未知错误";
constexpr const char* kStillProcessing = "10042";
constexpr int32_t kWaiting = 1;
constexpr int32_t kAnswered = 3;  // in memory only: the stored result set the record's state
constexpr int32_t kFailed = 999;

Ref<IJfgzsbjlDao> RecordDao() {
  Ref<IJfgzsbjlDao> dao;
  GetJfgzsbjlDao(dao);
  return dao;
}

Ref<IJfgzsbjlmxDao> DetailDao() {
  Ref<IJfgzsbjlmxDao> dao;
  GetJfgzsbjlmxDao(dao);
  return dao;
}

// The message table's text of the code, the message when the table has none.
std::string Converted(std::string_view code, std::string_view message) {
  Ref<baseservice::IMessageConvert> convert;
  baseservice::GetMessageConvert(convert);
  return convert ? convert->Convert(code, message) : std::string(message);
}

// The answer of a request that was read: an envelope error code stands for itself (with the
// message table's text), else the data part tells.
TWageReply ReadReply(baseservice::IRequest& request) {
  const std::string errorCode = request.GetErrorCode();
  if (errorCode != "00000" && !errorCode.empty() && !win::SameTextAscii(errorCode, "null")) {
    TWageReply reply;
    reply.code = errorCode;
    reply.message = Converted(errorCode, request.GetErrorMessage());
    return reply;
  }
  return ReadWageReply(request.GetResponseData());
}

class TJfgzsbjlServiceImpl final : public baseservice::TImplements<baseservice::TBusinessObject, IJfgzsbjlService> {
 public:
  bool getData(std::string_view djxh, std::vector<TJfgzsbjlEntity>& list, std::string& errMsg, int32_t page,
               int32_t pageSize, int32_t zt, std::string_view sbrqFrom, std::string_view sbrqTo) override {
    try {
      return RecordDao()->getData(djxh, list, errMsg, page, pageSize, zt, sbrqFrom, sbrqTo);
    } catch (const std::exception& e) {
      errMsg = e.what();
      return false;
    }
  }

  bool getResponseData(std::string_view djxh, std::vector<TJfgzsbjlEntity>& list, int32_t& count,
                       std::string& errMsg) override {
    dao::TTrace trace("TJfgzsbjlServiceImpl.getResponseData");
    count = 0;
    errMsg.clear();
    bool result = true;
    win::TStringList messages;
    messages.SetSorted(true);
    messages.SetDuplicates(win::TDuplicates::dupIgnore);
    std::string failure;
    try {
      for (TJfgzsbjlEntity& record : list)
        if (!Fetch(djxh, record, count, messages)) result = false;
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown failure";
    }
    if (!failure.empty()) {
      // No further record is asked for.
      LogAccessException(kRecordClass, "getResponseData", failure);
      messages.Add(failure);
      result = false;
    }
    errMsg = messages.Text();
    return result;
  }

 private:
  // Asks for one record's result and stores it; false with the reasons added to messages.
  static bool Fetch(std::string_view djxh, TJfgzsbjlEntity& record, int32_t& count, win::TStringList& messages) {
    TServiceExchange exchange("0005", "yblsh", record.yblsh);
    if (!exchange.Post(nullptr, 0, {baseservice::NetPostDone})) {
      // No answer was read: the authority may still hold a result, so the record keeps
      // its state and is asked again next time.
      baseservice::IRequest& request = exchange.Request();
      const std::string text = Converted(request.GetErrorCode(), request.GetErrorMessage());
      messages.Add(text.empty() ? kUnknownError : text);
      return false;
    }
    const TWageReply reply = ReadReply(exchange.Request());
    if (reply.read && reply.code == "00000") {
      std::string storeError;
      if (DetailDao()->addOrUpdateData(record.id, reply.document, storeError)) {
        ++count;
        record.zt = kAnswered;
        return true;
      }
      // Nothing was stored: the record stays waiting.
      messages.Add(storeError.empty() ? std::string(SystemErrorText) : storeError);
      return false;
    }
    messages.Add(reply.message.empty() ? std::string(kUnknownError) : MarkedCodeText(reply.code, reply.message));
    record.zt = reply.code == kStillProcessing ? kWaiting : kFailed;
    std::string writeError;
    if (!RecordDao()->updateData(djxh, record, writeError))
      messages.Add(writeError.empty() ? std::string(SystemErrorText) : writeError);
    return false;
  }
};

// ---- Employees of a record ----

std::string StateText(int32_t zt) {
  switch (zt) {
    case 1: return "成功";
    case 2: return "失败";
    case 3: return "部分成功";
    default: return "";
  }
}

std::string CodeName(IDictionary* dictionary, const std::string& code) {
  std::string name;
  if (dictionary) dictionary->GetMc(code, name);
  return name;
}

std::string ItemName(ICbxmIntf* tree, const std::vector<std::string>& codes) {
  std::string name;
  if (tree) tree->GetCbxmMc(codes, name);
  return name;
}

class TJfgzsbjlmxServiceImpl final
    : public baseservice::TImplements<baseservice::TBusinessObject, IJfgzsbjlmxService> {
 public:
  bool getData(int32_t zbID, int32_t sbly, TOwningList<TJfgzsbjlmxEntity>& list, std::string& errMsg, int32_t page,
               int32_t pageSize, std::string_view xm, std::string_view zjlx, std::string_view zjhm,
               int32_t zt) override {
    try {
      return DetailDao()->getData(zbID, sbly, list, errMsg, page, pageSize, xm, zjlx, zjhm, zt);
    } catch (const std::exception& e) {
      errMsg = e.what();
      return false;
    }
  }

  bool getStatisticalData(int32_t zbID, int32_t sbly, int32_t& total, int32_t& succeeded, int32_t& partly,
                          int32_t& failed, std::string& errMsg) override {
    try {
      return DetailDao()->getStatisticalData(zbID, sbly, total, succeeded, partly, failed, errMsg);
    } catch (const std::exception& e) {
      errMsg = e.what();
      return false;
    }
  }

  bool ExportToXls(std::string_view fileName, int32_t sbtype, int32_t sbly, const TOwningList<TJfgzsbjlmxEntity>& list,
                   std::string& errMsg) override {
    errMsg.clear();
    std::string failure;
    try {
      workbook::TWorkbook book;
      book.Open(win::NativePath(fileName));
      if (book.SheetCount() < 1) {
        errMsg = "工作簿中没有工作表";
        return false;
      }
      workbook::TWorksheet& sheet = book.Sheet(0);
      const bool byItem = sbly == 1;
      sheet.SetColumnWidth(7, sbtype == 1 ? 5000 : 0);
      sheet.SetColumnWidth(3, byItem ? 5000 : 0);
      sheet.SetColumnWidth(4, byItem ? 5000 : 0);

      Ref<IDictionary> zjlx;
      GetZjlxDictionary(zjlx);
      Ref<ICbxmIntf> items;
      if (byItem) GetXzGzDictionary(items);
      for (size_t k = 0; k < list.size(); ++k) {
        const TJfgzsbjlmxEntity& e = *list[k];
        const int row = static_cast<int>(k) + 1;
        std::string category, item;
        if (const auto* x = byItem ? dynamic_cast<const TJfgzsbjlmxxzEntity*>(&e) : nullptr) {
          category = ItemName(items.get(), {x->zsxmdm});
          item = ItemName(items.get(), {x->zsxmdm, x->zspmdm});
        }
        const double current = e.yjfgz.ToDouble();
        const std::string cells[] = {
            e.xm,
            CodeName(zjlx.get(), e.zjlx),
            e.zjhm,
            category,
            item,
            TCommonUtils::FloatEquals(current, -1) ? "--" : TCommonUtils::FormatMoney(current),
            TCommonUtils::FormatMoney(e.xjfgz.ToDouble()),
            e.sxny,
            StateText(e.zt),
        };
        for (int col = 0; col < static_cast<int>(std::size(cells)); ++col) sheet.SetCellText(col, row, cells[col]);
      }
      book.Save();
      return true;
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown failure";
    }
    LogAccessException(kDetailClass, "ExportToXls", failure);
    errMsg = failure;
    return false;
  }
};

constexpr sorrel::TGUID kRecordIids[] = {IJfgzsbjlService::IID, baseservice::IBusinessObject::IID};
constexpr sorrel::TGUID kDetailIids[] = {IJfgzsbjlmxService::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass JfgzsbjlServiceClass{
    "TJfgzsbjlServiceImpl", &baseservice::CreateBusinessObject<TJfgzsbjlServiceImpl>, kRecordIids};
const sorrel::ServiceClass JfgzsbjlmxServiceClass{
    "TJfgzsbjlmxServiceImpl", &baseservice::CreateBusinessObject<TJfgzsbjlmxServiceImpl>, kDetailIids};

}  // namespace declservice
