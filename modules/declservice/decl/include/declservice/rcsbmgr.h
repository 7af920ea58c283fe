#pragma once
// The declaration managers: TSBSbBaseImpl, what every kind of declaration record shares
// (the void request "0018" and its result "0019", the declared-record download "0020" and
// its browsing in memory, the check of what may be voided), and TRcsbMgr, the daily
// declaration (its TaxML document sent under "0008", the result "0009", the stored heads
// and lines, deduction results). The kind-specific steps are virtual hooks.
//
// The logic lives in the classes TSBSbBaseImpl and TRcsbMgrBase; TManagerOf puts it behind
// the published interface (IRcsbMgr for the daily manager, IHdsbMgr for the assessed
// manager that derives from it). Records cross as JSON object texts; a record written into
// is written back even when the operation fails.
//
// User-interface thread only; the objects are not re-entrant.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "baseservice/netcomm.h"
#include "baseservice/sbbaseobj.h"
#include "declservice/daosupport.h"
#include "declservice/declaration.h"

namespace declservice {

class TSBSbBaseImpl : public baseservice::TSBBaseObj {
 public:
  // The operations of ISBSbBaseIntf, in slot order.
  virtual bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize);  // true
  virtual int32_t GetCount(std::string_view filter);  // 0
  // "0020": the payer's declared records of the period, kept for browsing; count their
  // number.
  bool Ysbjlxz(int32_t& count, std::string_view sbrqq, std::string_view sbrqz, sorrel::ICustomProgress* progress,
               int32_t share);
  bool Sbzf(std::string& record, sorrel::ICustomProgress* progress, int32_t share);    // "0018"
  bool SbzfFk(std::string& record, sorrel::ICustomProgress* progress, int32_t share);  // "0019"
  virtual bool SbFk(std::string& record, sorrel::ICustomProgress* progress, int32_t share);  // true
  virtual bool GetAllWjkjl(std::string& list);    // true
  virtual bool GetAllSbdfkjl(std::string& list);  // true
  void GetYsbSwjgList(std::string& list);
  void GetYsbSsqList(std::string_view swjgdm, std::string& list);
  int32_t GetYsbCount(std::string_view filter);
  virtual void GetYsbData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize);
  void GetZfdfkList(std::string& list);
  bool CanVoid(std::string& list);
  virtual bool UpdateKkjg(std::string_view yzpzxh, std::string_view deductionResult);  // true
  // Sets "selected" of the downloaded records of the voucher number (any letter case).
  void SetYsbSelected(std::string_view yzpzxh, bool selected);

 protected:
  // The hooks, in this order.
  // After the server accepted a void request (sbzt 3, yblsh the new serial).
  virtual bool SaveSbzfjl(dao::Json& record);  // true
  // The void result's reply into the record.
  virtual bool ParseSbzf(baseservice::IRequest& request, dao::Json& record);
  // After the void result was parsed.
  virtual bool UpdateZfjg(dao::Json& record);  // true
  virtual bool ParseSbfk(baseservice::IRequest& request, dao::Json& record);  // true
  virtual bool IsOwnVoucherKind(std::string_view kind);  // true
  // The declaration kind the downloaded records get.
  virtual int32_t GetSbzl();  // -1

  bool ParseYsbjlxzFk(baseservice::IRequest& request);
  void FilterYsbjl(const dao::Json& filter);
  // The downloaded record of the record's voucher number, when there is one, becomes the
  // record (Sbzf and SbzfFk leave the state they wrote there too).
  void ReplaceDownloaded(const dao::Json& record);
  bool Fail(std::string_view text) {
    SetErrorText(text);
    return false;
  }

  std::string lastFilter_;                     // the text of the filter last applied
  dao::Json filtered_ = dao::Json::array();    // the downloaded records it let pass
  std::optional<dao::Json> downloaded_;        // none until the first download
};

class TRcsbMgrBase : public TSBSbBaseImpl {
 public:
  bool SbFk(std::string& record, sorrel::ICustomProgress* progress, int32_t share) override;  // "0009"
  bool UpdateKkjg(std::string_view yzpzxh, std::string_view deductionResult) override;
  // "0008": the lines (IItems of IRcsbMx) as one declaration; stored once accepted.
  bool SbSend(IItems* lines, std::string& record, int32_t share, sorrel::ICustomProgress* progress);
  virtual bool GetSbmxList(int32_t zbID, sorrel::Ref<IItems>& lines);
  virtual bool GetLastSsq(std::string& period);  // does nothing: true

  // The body of "0008": the serial under the request's serial key and the TaxML document
  // of the lines in Base64 of its GBK bytes. False with "申报报文创建失败。".
  bool BuildRequest(IItems* lines, baseservice::IRequest& request);
  // The TaxML document of the lines (UTF-8); throws when there is no line.
  static std::string BuildDocument(IItems* lines, std::string_view djxh, std::string_view nsrsbh,
                                   std::string_view taxmlNamespace);

  // The text of an accepted declaration that could not be stored.
  static std::string AcceptedButNotStoredText(std::string_view yblsh, std::string_view reason);

 protected:
  bool SaveSbzfjl(dao::Json& record) override;
  bool UpdateZfjg(dao::Json& record) override;
  bool ParseSbfk(baseservice::IRequest& request, dao::Json& record) override;
  bool IsOwnVoucherKind(std::string_view kind) override;  // "BDA0610222"
  int32_t GetSbzl() override { return 1; }
  virtual bool CheckBeforeSend(IItems* lines, dao::Json& record);  // true
  // Stores an accepted declaration; the daily manager stores nothing (true).
  virtual bool SaveSbxx(IItems* lines, dao::Json& record);
};

// The logic of Core behind the published interface Intf (IRcsbMgr or one derived from it).
template <class Core, class Intf>
class TManagerOf : public baseservice::TImplements<Core, Intf> {
 public:
  std::string GetErrorMsg() override { return Core::GetErrorMsg(); }
  void SetErrorMsg(std::string_view text) override { Core::SetErrorMsg(text); }
  bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    return Core::GetData(filter, list, pageNo, pageSize);
  }
  int32_t GetCount(std::string_view filter) override { return Core::GetCount(filter); }
  bool Ysbjlxz(int32_t& count, std::string_view sbrqq, std::string_view sbrqz, sorrel::ICustomProgress* progress,
               int32_t share) override {
    return Core::Ysbjlxz(count, sbrqq, sbrqz, progress, share);
  }
  bool Sbzf(std::string& record, sorrel::ICustomProgress* progress, int32_t share) override {
    return Core::Sbzf(record, progress, share);
  }
  bool SbzfFk(std::string& record, sorrel::ICustomProgress* progress, int32_t share) override {
    return Core::SbzfFk(record, progress, share);
  }
  bool SbFk(std::string& record, sorrel::ICustomProgress* progress, int32_t share) override {
    return Core::SbFk(record, progress, share);
  }
  bool GetAllWjkjl(std::string& list) override { return Core::GetAllWjkjl(list); }
  bool GetAllSbdfkjl(std::string& list) override { return Core::GetAllSbdfkjl(list); }
  void GetYsbSwjgList(std::string& list) override { Core::GetYsbSwjgList(list); }
  void GetYsbSsqList(std::string_view swjgdm, std::string& list) override { Core::GetYsbSsqList(swjgdm, list); }
  int32_t GetYsbCount(std::string_view filter) override { return Core::GetYsbCount(filter); }
  void GetYsbData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    Core::GetYsbData(filter, list, pageNo, pageSize);
  }
  void GetZfdfkList(std::string& list) override { Core::GetZfdfkList(list); }
  bool CanVoid(std::string& list) override { return Core::CanVoid(list); }
  bool UpdateKkjg(std::string_view yzpzxh, std::string_view deductionResult) override {
    return Core::UpdateKkjg(yzpzxh, deductionResult);
  }
  bool SbSend(IItems* lines, std::string& record, int32_t share, sorrel::ICustomProgress* progress) override {
    return Core::SbSend(lines, record, share, progress);
  }
  bool GetSbmxList(int32_t zbID, sorrel::Ref<IItems>& lines) override { return Core::GetSbmxList(zbID, lines); }
  bool GetLastSsq(std::string& period) override { return Core::GetLastSsq(period); }
};

// The daily declaration manager (not registered; the assessed manager derives from it).
using TRcsbMgr = TManagerOf<TRcsbMgrBase, IRcsbMgr>;

}  // namespace declservice
