#pragma once
// The base of the declaration data-access objects: the head table sb_sbzb that every kind
// of declaration shares. It publishes no interface itself: a derived class publishes its
// own (IRcsbDAO, IJssbDAO) and forwards the head-table operations here.
//
// Records and lists are JSON texts (a missing key reads 0 or ""). Every operation that
// fails answers false (0 for counts) and leaves "数据库查询失败", "数据库执行失败" or, after
// a logged exception, "数据库异常" as the error text.
#include <cstdint>
#include <string>
#include <string_view>

#include "baseservice/sbbaseobj.h"
#include "declservice/daosupport.h"

namespace declservice {

class TSBSbBaseDAO : public baseservice::TSBBaseObj {
 public:
  // The five operations a declaration kind may replace, in this order. The base lists
  // nothing (true, list untouched), counts 0 and commits nothing (true).
  virtual bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize);
  virtual int32_t GetCount(std::string_view filter);
  virtual bool CommitData(std::string& record);
  // State 0 into the record, then SbReset; a failed reset puts the record's state back.
  virtual bool UpdateReSend(std::string& record);
  // The payment state of every head of the current payer with the voucher serial.
  virtual bool UpdateJkzt(std::string_view yzpzxh, int32_t jkzt);

  // The server's feedback: yzpzxh, yzpzzldm, sbzt, sbjgxxxx and sbjgcode of the head ID.
  bool UpdateSbjg(std::string_view record);
  // Ready for a new sending: the record's yblsh and sbzt, the time now, the result cleared.
  bool SbReset(std::string& record);
  // The voucher serials ({"yzpzxh"}) of the payer's declared heads whose payment is not
  // finished (jkzt 0, 1, 2); sbzl -1 for every kind.
  bool GetAllWjkjl(std::string& list, int32_t sbzl);
  // The payer's heads awaiting feedback (sbzt 0, 3); sbzl -1 for every kind.
  bool GetAllSbdfkjl(std::string& list, int32_t sbzl);

  // Inserts the head row of the record for the current payer (inside the caller's
  // transaction) and gives the key of that very row.
  bool InsertRecord(const dao::Json& record, int64_t& key);  // InsertData of a parsed record
  bool InsertData(std::string_view record, int64_t& key);

  // The current payer's head with the voucher serial: false when there is none or the
  // query does not run (no error text). Exceptions reach the caller.
  static bool FindByYzpzxh(std::string_view yzpzxh, int32_t& id, int32_t& sbzt);

 protected:
  bool ResetRecord(dao::Json& record);      // SbReset on a parsed record
  bool ReSendRecord(dao::Json& record);     // the base UpdateReSend on a parsed record
  bool Fail(std::string_view text) {
    SetErrorText(text);
    return false;
  }
};

}  // namespace declservice
