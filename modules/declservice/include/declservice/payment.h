#pragma once
// The payment manager (registered under iid::IPaymentMgr): agreements, arrears, payment by
// agreement and bank-side vouchers, their results, the local payment records, payment
// certificates and electronic vouchers. Filters and records are JSON objects, lists JSON
// arrays (their texts); lines passed by reference receive their states. Progress
// indicators may be null; max is the part of the indicator the operation may advance.
// Every operation that answers false (or -1) leaves the reason for GetErrorMsg.
//
// IPaymentDAO (iid::IPaymentDAO) is the manager's store: the payer's paid lines and
// bank-side voucher lines (sb_fkjnxxb), the lines of requests still being processed
// (sb_jkcslsb) and the electronic voucher print records (sb_dzjfpzdyjl).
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

// The local payment tables of the current payer. Filters are JSON objects, lines and lists
// JSON arrays (their texts). Paged lists give page size rows from row size x (page - 1)
// when both are above 0, every row otherwise. SaveJkxx, SaveCsjkxx, SaveDzjfpz and
// DeleteJkcsls run in a transaction of their own unless the calling thread's connection
// already has one open; inside the caller's transaction they neither commit nor roll back.
class IPaymentDAO : public baseservice::IBaseIntf {
 public:
  static constexpr sorrel::TGUID IID = iid::IPaymentDAO;
  // The lines paid by agreement or UnionPay, newest jksj first.
  virtual bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) = 0;
  virtual int32_t GetCount(std::string_view filter) = 0;
  // The bank-side vouchers: one row per voucher number and state combination.
  virtual bool GetPrintData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) = 0;
  virtual int32_t GetPrintCount(std::string_view filter) = 0;
  // Stores the lines as paid (jkfs = method).
  virtual bool SaveJkxx(std::string_view lines, int32_t method) = 0;
  virtual bool UpdateDyzt(std::string_view dzsphm, std::string_view zsjgDm, int32_t dyzt) = 0;
  virtual bool UpdateJkzt(std::string_view yzpzxh, int32_t jkzt) = 0;
  virtual bool DeleteByDzsphm(std::string_view dzsphm) = 0;
  virtual bool GetWjkYhjkpzLb(std::string& list) = 0;
  virtual bool GetDataByDzsphm(std::string_view dzsphm, std::string& list) = 0;
  // Stores the lines as one batch in processing (each line carries its yblsh).
  virtual bool SaveCsjkxx(std::string_view lines, int32_t method) = 0;
  // The lines in processing, each row or grouped by yblsh into {yblsh, jkfs, mxlb}. A list
  // that could not be read is empty and leaves "数据库查询失败" for GetErrorMsg.
  virtual void GetJkcsls(bool grouped, std::string& list) = 0;
  virtual bool DeleteJkcsls(std::string_view yblsh) = 0;
  virtual bool GetWdySfxyjkJl(std::string_view filter, std::string& list) = 0;
  // The eight-digit sequence of today's highest voucher number, "" when there is none.
  virtual void GetMaxDzjfpzNo(std::string& sequence) = 0;
  // Stores a print record {dycs, no, sign, list: [{id}]} and links the listed lines to it.
  virtual bool SaveDzjfpz(std::string_view record) = 0;
  virtual bool UpdateDzjfpzDy(int32_t id) = 0;
  virtual int32_t GetDzjfpzJlCount(std::string_view filter) = 0;
  virtual bool GetDzjfpzJlData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) = 0;
  virtual bool GetDzjfpzMxData(int32_t id, std::string& list) = 0;

 protected:
  ~IPaymentDAO() = default;
};

}  // namespace declservice
