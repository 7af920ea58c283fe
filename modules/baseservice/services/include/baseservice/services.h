#pragma once
// The shared services of the base service module as other modules see them: the regional
// switches, the current payer record, the message table and the parameter-control rules,
// and the interface getters of each module (every module links its own copy of the
// getters, so each keeps one cached reference per interface; the objects themselves are
// one per process, kept by the service factory). Texts are UTF-8; JSON forms are the text
// of one JSON object.
#include <cstdint>
#include <string>
#include <string_view>

#include "sorrel/interfaces.h"

namespace baseservice {

// The value of a switch for an area code.
class ISysDiffer : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{A22D6A37-4373-4FF5-BE98-035B6498551F}");
  // "" for an unknown switch code; an empty area means the platform manager's area code.
  virtual std::string GetValue(std::string_view code, std::string_view area) = 0;

 protected:
  ~ISysDiffer() = default;
};

// The current payer record, one per process. Every operation is atomic with respect to the
// others (one lock), so a reader on another thread never sees a half-written record.
class IKjywrInfo : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{5D797133-EFF1-4BE0-99EF-C9A3FDDBEA57}");
  virtual std::string GetBSRXM() = 0;
  virtual std::string GetZGSWJG() = 0;
  virtual std::string GetCWFZR() = 0;
  virtual std::string GetDJZCLX() = 0;
  virtual std::string GetFRDB() = 0;
  virtual std::string GetDZXX() = 0;
  virtual std::string GetDJXH() = 0;
  virtual std::string GetLXDZ() = 0;
  virtual std::string GetKJYWRBM() = 0;
  virtual std::string GetYZBM() = 0;
  virtual std::string GetZGSWJGMC() = 0;
  virtual std::string GetHYMC() = 0;
  virtual std::string GetLXDH() = 0;
  virtual std::string GetDJZCLXMC() = 0;
  virtual std::string GetKJYWRMC() = 0;
  virtual std::string GetHYDM() = 0;
  virtual int32_t GetSFSSGS() = 0;
  virtual std::string GetXZQHDM() = 0;
  virtual std::string GetBZ() = 0;
  virtual std::string GetLXR() = 0;
  virtual void SetCWFZR(std::string_view value) = 0;
  virtual void SetDJXH(std::string_view value) = 0;
  virtual void SetDZXX(std::string_view value) = 0;
  virtual void SetFRDB(std::string_view value) = 0;
  virtual void SetBSRXM(std::string_view value) = 0;
  virtual void SetHYDM(std::string_view value) = 0;
  virtual void SetHYMC(std::string_view value) = 0;
  virtual void SetDJZCLX(std::string_view value) = 0;
  virtual void SetDJZCLXMC(std::string_view value) = 0;
  virtual void SetKJYWRBM(std::string_view value) = 0;
  virtual void SetKJYWRMC(std::string_view value) = 0;
  virtual void SetLXDH(std::string_view value) = 0;
  virtual void SetLXDZ(std::string_view value) = 0;
  virtual void SetYZBM(std::string_view value) = 0;
  virtual void SetZGSWJG(std::string_view value) = 0;
  virtual void SetZGSWJGMC(std::string_view value) = 0;
  virtual void SetSFSSGS(int32_t value) = 0;
  virtual void SetXZQHDM(std::string_view value) = 0;
  virtual void SetBZ(std::string_view value) = 0;
  virtual void SetLXR(std::string_view value) = 0;
  virtual std::string GetDJRQ() = 0;
  virtual void SetDJRQ(std::string_view value) = 0;
  virtual std::string GetZGSWSKFJDM() = 0;
  virtual void SetZGSWSKFJDM(std::string_view value) = 0;
  virtual std::string GetZGSWSKFJMC() = 0;
  virtual void SetZGSWSKFJMC(std::string_view value) = 0;
  virtual std::string GetKZZTDJLXDM() = 0;
  virtual std::string GetKZZTDJLXMC() = 0;
  virtual std::string GetNSRZTDM() = 0;
  virtual std::string GetNSRZTMC() = 0;
  virtual void SetKZZTDJLXDM(std::string_view value) = 0;
  virtual void SetKZZTDJLXMC(std::string_view value) = 0;
  virtual void SetNSRZTDM(std::string_view value) = 0;
  virtual void SetNSRZTMC(std::string_view value) = 0;
  // One JSON object: the 26 texts as strings and SFSSGS as an integer, under the column
  // names.
  virtual std::string ToJson() = 0;
  // Replaces all 27 fields from the members of the same name: a missing member gives "" or
  // 0, a number in a text member is taken as its text, other members (GLQR) are ignored.
  // A text that is not a JSON object changes nothing and answers false.
  virtual bool LoadFromJson(std::string_view json) = 0;

 protected:
  ~IKjywrInfo() = default;
};

// The table that turns server error codes into user texts.
class IMessageConvert : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{8DAC3470-E72A-4C5D-A06D-B97C2BEB8907}");
  // The message of the code (ignoring case); the default when the code is absent or its
  // message is empty.
  virtual std::string Convert(std::string_view code, std::string_view defaultValue) = 0;

 protected:
  ~IMessageConvert() = default;
};

// The named parameter-control rules.
class ICskzGz : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{909353E3-8EB1-4F4C-A3E2-3AB02DC1A4E9}");
  // Refreshes the rules from the server. progress: an optional progress object (null for
  // none); share: the position steps the update may use.
  virtual bool UpdateCskzGz(std::string& error, sorrel::IInterface* progress, int32_t share) = 0;
  // The content of the rule of that name, else the default.
  virtual std::string GetRule(std::string_view name, std::string_view defaultValue) = 0;

 protected:
  ~ICskzGz() = default;
};

// ---- Interface getters ----
// Each gives the process's instance (created and registered through the service factory
// on first use) and throws std::runtime_error with its failure text when it cannot be had:
//   GetPlatformManager  "创建门户代理平台组件接口失败！" (named singleton "Default")
//   GetBaseFuncs        "创建公共函数集组件接口失败！" (named singleton "Default")
//   GetSysDiffer        "创建差异化接口失败！"
//   GetKjywrInfo        "创建门户代理平台组件接口失败！"
//   GetMessageConvert   "创建平台组件接口失败！"
void GetPlatformManager(sorrel::Ref<sorrel::IPlatformManager>& out);
void GetBaseFuncs(sorrel::Ref<sorrel::IBaseFuncs>& out);
void GetSysDiffer(sorrel::Ref<ISysDiffer>& out);
void GetKjywrInfo(sorrel::Ref<IKjywrInfo>& out);
void GetMessageConvert(sorrel::Ref<IMessageConvert>& out);

// Releases the module's cached references (unit end; also for tests).
void ResetServiceGetters() noexcept;

}  // namespace baseservice
