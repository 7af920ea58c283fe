#pragma once
// The payment manager (registered under iid::IPaymentMgr): agreements, arrears, payment by
// agreement and bank-side vouchers, their results, the local payment records, payment
// certificates and electronic vouchers. Filters and records are JSON objects, lists JSON
// arrays (their texts); lines passed by reference receive their states. Progress
// indicators may be null; max is the part of the indicator the operation may advance.
// Every operation that answers false (or -1) leaves the reason for GetErrorMsg.
#include <cstdint>
#include <string>
#include <string_view>

#include "baseservice/sbbaseobj.h"
#include "declservice/iids.h"
#include "sorrel/interfaces.h"

namespace declservice {

class IPaymentMgr : public baseservice::IBaseIntf {
 public:
  static constexpr sorrel::TGUID IID = iid::IPaymentMgr;
  virtual bool GetSfxyLb(std::string& reply, sorrel::ICustomProgress* progress, int32_t max) = 0;   // "0011"
  virtual bool GetQfxxLb(std::string& lines, sorrel::ICustomProgress* progress, int32_t max) = 0;   // "0014"
  // -1 failed, 0 completed (the lines carry their states), 1 still processing.
  virtual int32_t SfyxJk(std::string& lines, std::string_view agreement, sorrel::ICustomProgress* progress,
                         int32_t max) = 0;  // "0012"
  virtual int32_t PrintJkpz(std::string& lines, sorrel::ICustomProgress* progress, int32_t max) = 0;  // "0016"
  virtual bool JkpzZf(std::string& line, sorrel::ICustomProgress* progress, int32_t max) = 0;  // "0015"
  virtual bool Kkqkcx(std::string_view yzpzxh, std::string& reply, sorrel::ICustomProgress* progress,
                      int32_t max) = 0;  // "0017"
  virtual int32_t GetCount(std::string_view filter) = 0;
  virtual bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) = 0;
  virtual int32_t GetPrintCount(std::string_view filter) = 0;
  virtual bool GetPrintData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) = 0;
  virtual bool GetDataByDzsphm(std::string_view dzsphm, std::string& list) = 0;
  virtual bool GetWjkYhjkpzLb(std::string& list) = 0;
  virtual bool UpdateKkjg(std::string_view yzpzxh, std::string_view deductionResult) = 0;
  virtual bool ExportXls(std::string_view lines, sorrel::ICustomProgress* progress, int32_t max) = 0;
  // Service "0030": an employee's payment certificate lines.
  virtual bool GetZgJfzmList(std::string_view djxh, std::string_view rydjxh, std::string_view periodFrom,
                             std::string_view periodTo, std::string& list, sorrel::ICustomProgress* progress,
                             int32_t max) = 0;
  virtual bool ExportZgjfzm(std::string_view list, std::string_view fileName) = 0;
  // The pending payment requests of the local request table.
  virtual void GetJkcsls(bool grouped, std::string& list) = 0;
  virtual bool Jkjgcx(std::string_view batch, std::string& message, sorrel::ICustomProgress* progress,
                      int32_t max) = 0;  // "0013"
  virtual bool GetJkpzdyfk(std::string_view batch, std::string& message, sorrel::ICustomProgress* progress,
                           int32_t max) = 0;  // "0031"
  virtual bool ExportXls_Sfxyjkjl(std::string_view list, std::string_view fileName,
                                  sorrel::ICustomProgress* progress, int32_t max) = 0;
  virtual bool UpdateJkzt(std::string_view yzpzxh, int32_t jkzt) = 0;
  virtual bool GetWdySfxyjkJl(std::string_view filter, std::string& list) = 0;
  virtual void GetMaxDzjfpzNo(std::string& sequence) = 0;
  virtual bool SaveDzjfpz(std::string& record) = 0;
  virtual bool UpdateDzjfpzDy(int32_t id) = 0;
  virtual int32_t GetDzjfpzJlCount(std::string_view filter) = 0;
  virtual bool GetDzjfpzJlData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) = 0;
  virtual bool GetDzjfpzMxData(int32_t id, std::string& list) = 0;
  // Service "0032": seals the voucher's PDF and stores the voucher.
  virtual bool DzjfpzElecSeal(std::string& record, sorrel::ICustomProgress* progress, int32_t max) = 0;

 protected:
  ~IPaymentMgr() = default;
};

}  // namespace declservice
