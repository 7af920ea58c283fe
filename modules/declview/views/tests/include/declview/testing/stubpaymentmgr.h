/*
 * Gives tests a complete payment manager in which no operation succeeds, so a derived class needs
 * code just for the calls its case is about. The calls do no work: they use neither a database nor
 * the progress object they are given. Output strings stay as the caller passed them, so a view
 * under test has to go by the returned value. The one piece of state is the error text, which the
 * failing calls do not set.
 */
#pragma once
// A payment manager whose every call answers with its failure value (false, 0, -1, nothing):
// the views' in-memory payment managers derive from it and override only the calls their
// tests look at.
#include <string>
#include <string_view>

#include "declservice/payment.h"
#include "fakes.h"

namespace dunmere::testing {

// The methods are marked override, so a changed signature in the interface stops the build here
// instead of leaving a call unanswered.
class TStubPaymentMgr : public runtime_test::TObject<declservice::IPaymentMgr> {
 public:
  // Public, so that a test can set the reason directly before the view asks for it.
  std::string error;

  std::string GetErrorMsg() override { return error; }
  // Copies the characters, so the caller's buffer may end after the call.
  void SetErrorMsg(std::string_view t) override { error = t; }
  bool GetSfxyLb(std::string&, sorrel::ICustomProgress*, int32_t) override { return false; }
  bool GetQfxxLb(std::string&, sorrel::ICustomProgress*, int32_t) override { return false; }
  int32_t SfyxJk(std::string&, std::string_view, sorrel::ICustomProgress*, int32_t) override { return -1; }
  int32_t PrintJkpz(std::string&, sorrel::ICustomProgress*, int32_t) override { return -1; }
  bool JkpzZf(std::string&, sorrel::ICustomProgress*, int32_t) override { return false; }
  bool Kkqkcx(std::string_view, std::string&, sorrel::ICustomProgress*, int32_t) override { return false; }
  // The counts answer 0, which reads as an empty list, while the operations returning a number
  // answer -1.
  int32_t GetCount(std::string_view) override { return 0; }
  bool GetData(std::string_view, std::string&, int32_t, int32_t) override { return false; }
  int32_t GetPrintCount(std::string_view) override { return 0; }
  bool GetPrintData(std::string_view, std::string&, int32_t, int32_t) override { return false; }
  bool GetDataByDzsphm(std::string_view, std::string&) override { return false; }
  bool GetWjkYhjkpzLb(std::string&) override { return false; }
  bool UpdateKkjg(std::string_view, std::string_view) override { return false; }
  bool ExportXls(std::string_view, sorrel::ICustomProgress*, int32_t) override { return false; }
  bool GetZgJfzmList(std::string_view, std::string_view, std::string_view, std::string_view, std::string&,
                     sorrel::ICustomProgress*, int32_t) override {
    return false;
  }
  bool ExportZgjfzm(std::string_view, std::string_view) override { return false; }
  // With no return value to signal failure, the untouched string is all the caller gets.
  void GetJkcsls(bool, std::string&) override {}
  bool Jkjgcx(std::string_view, std::string&, sorrel::ICustomProgress*, int32_t) override { return false; }
  bool GetJkpzdyfk(std::string_view, std::string&, sorrel::ICustomProgress*, int32_t) override { return false; }
  bool ExportXls_Sfxyjkjl(std::string_view, std::string_view, sorrel::ICustomProgress*, int32_t) override {
    return false;
  }
  bool UpdateJkzt(std::string_view, int32_t) override { return false; }
  bool GetWdySfxyjkJl(std::string_view, std::string&) override { return false; }
  void GetMaxDzjfpzNo(std::string&) override {}
  bool SaveDzjfpz(std::string&) override { return false; }
  bool UpdateDzjfpzDy(int32_t) override { return false; }
  int32_t GetDzjfpzJlCount(std::string_view) override { return 0; }
  bool GetDzjfpzJlData(std::string_view, std::string&, int32_t, int32_t) override { return false; }
  bool GetDzjfpzMxData(int32_t, std::string&) override { return false; }
  bool DzjfpzElecSeal(std::string&, sorrel::ICustomProgress*, int32_t) override { return false; }
};

}  // namespace dunmere::testing
