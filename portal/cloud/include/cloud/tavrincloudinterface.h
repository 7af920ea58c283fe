#pragma once
// The cloud backup as modules reach it: the management interface ICloudMgntInf (one
// process-wide instance that knows the current company and how to reach a sub-system's
// database) and ITavrinCloudInf (one instance per company and sub-system). The program
// hands them out through its exports GetCloudMgntInf and GetCloudInf.
//
// Boundary rules of sorrel/intf.h hold. Besides: the objects behind these interfaces live
// until the program ends, whatever their reference counts say (acquiring counts up to 10,
// releasing answers 1 and frees nothing). Methods report failures by their result or, where
// the cloud backup has a message for the user, by a std::runtime_error whose what() is that
// (Chinese) message. Events are std::functions; an empty one counts as not assigned.
// Everything runs on the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sorrel/intf.h"

namespace brantle::db {
class TDBConnection;
}

namespace corvell::cloud {

class TCloudInfObj;
class ITavrinCloudInf;

// The conflict handler of a synchronisation: the sub-system code(s), the conflicting months
// without a decision, and the cancel flag it may set. It records its decisions with
// SetConverData.
using TCloudConflictEvent =
    std::function<void(const std::string& subSys, const std::vector<std::string>& months, bool& cancel)>;

// Progress of long cloud work: a text, the maximum (always 100) and the position.
using TCloudProgressEvent = std::function<void(const std::string& text, int maximum, int position)>;

// The caller's database connection for a sub-system: taxpayer number, registration number,
// sub-system code and the connection name of the sub-system's cloud rule file; it sets
// `connection` (the caller keeps it) or an error text.
using TGetDBConnEvent =
    std::function<void(const std::string& qysbh, const std::string& djxh, const std::string& subSys,
                       const std::string& connectName, std::string& error, brantle::db::TDBConnection*& connection)>;

// One cloud pack line "period|time|version|extra".
struct TCldGroupdInfo {
  std::string Period;
  std::string Time;  // the time of the cloud copy
  std::int32_t Version = 0;
  std::string Extra;
};
using TCldGroupdInfoList = std::vector<std::unique_ptr<TCldGroupdInfo>>;

class ICloudMgntInf : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{DAD64004-CD26-46C6-AF75-24645C8FB218}");

  // 1. The object behind the interface.
  virtual TCloudInfObj* GetObject() = 0;
  // 2. The company and the connection event. Raises "纳税人识别号不能为空!" for an empty
  // taxpayer number and "onGetDBEvent不能为空!" for an empty event; else true.
  virtual bool SetCompany(const std::string& qysbh, const std::string& djxh, const std::string& qymc,
                          const std::string& account, const std::string& password,
                          const TGetDBConnEvent& onGetDBConnEvent) = 0;
  // 3. The company instance of a sub-system, initialised at once. `intf` is cleared first;
  // `msg` receives the reason when there is none to hand out.
  virtual void GetCloudInf(const std::string& qysbh, const std::string& djxh, const std::string& qymc,
                           const std::string& account, const std::string& password, const std::string& subSys,
                           std::string& params, std::string& msg, sorrel::Ref<ITavrinCloudInf>& intf) = 0;
  // 4. 3 user missing, 4 wrong password, 5 wrong SMS code, 2 anything else.
  virtual std::int32_t ClassifyCloudError(const std::string& text) = 0;

 protected:
  ~ICloudMgntInf() = default;
};

// The methods in their slot order. On the management instance every method but Lock,
// Unlock, ParseCldGroupdInfo, ClearCldGroupdInfo and GetObject raises
// "当前为主管理接口，不支持当前" + method name + "调用".
class ITavrinCloudInf : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{C2427920-141B-40DA-ACDD-76F0F0479911}");

  virtual void Initialize() = 0;                    // 1
  virtual bool isRegister() = 0;                    // 2
  virtual bool isCloudEnabled() = 0;                // 3
  virtual bool SetCloudUserStatus(bool enable) = 0; // 4: account back to "001", password emptied
  // 5, 6: always true; nothing is sent and msg is not written.
  virtual bool Lock(bool flag, std::string& msg) = 0;
  virtual bool Unlock(bool flag, std::string& msg) = 0;
  virtual std::int32_t uploadData(const TCloudConflictEvent& onConflict) = 0;  // 7
  // 8: the months whose cloud copy is newer, and the cloud's version lines.
  virtual bool CheckHaveNewData(const std::vector<std::string>& months, std::vector<std::string>& newerMonths,
                                std::vector<std::string>& versionLines) = 0;
  virtual std::int32_t RestoreDatas(const std::vector<std::string>& months,
                                    const TCloudConflictEvent& onConflict) = 0;  // 9: synchronise
  virtual bool SetConverData(const std::vector<std::string>& coverCloud,
                             const std::vector<std::string>& coverLocal) = 0;  // 10
  virtual bool SaveComputerName(const std::string& name) = 0;                   // 11
  virtual void GetComputerName(std::string& name) = 0;                          // 12
  // 13: the months the sub-system's data library reports (a count of months back, or a
  // year when above 1990).
  virtual bool GetDataBusinessMonths(std::int32_t count, std::vector<std::string>& months) = 0;
  // 14: 1 when the data library made the months' data, else 0.
  virtual std::int32_t MakeDataByBusinessMonth(const std::vector<std::string>& months) = 0;
  virtual void SetOperationProgress(const TCloudProgressEvent& onProgress) = 0;  // 15 (empty removes it)
  virtual void AppendModifyRecord(const std::string& tableName, const std::string& regID, const std::string& nsrsbh,
                                  const std::string& packName, const std::string& restoreFilter,
                                  const std::string& filter, const std::string& businessMonth,
                                  const std::string& subGroupName) = 0;  // 16
  virtual void StartTransaction() = 0;     // 17
  virtual void CommitTransaction() = 0;    // 18
  virtual void RollbackTransaction() = 0;  // 19
  virtual bool GetActive() = 0;            // 20: the sub-system's cloud backup is active
  // 21: "registration id=taxpayer number" per distinct pair of the change records.
  virtual void GetAllAccountList(std::vector<std::string>& list) = 0;
  // 22: each non-empty trimmed line becomes a record appended to `records`.
  virtual void ParseCldGroupdInfo(const std::vector<std::string>& lines, TCldGroupdInfoList& records) = 0;
  virtual void ClearCldGroupdInfo(TCldGroupdInfoList& records) = 0;  // 23
  // 24: months with change records (of that year when it is above 1990).
  virtual bool GetModifyMonths(std::int32_t year, std::vector<std::string>& months) = 0;
  virtual bool QueryUserStatus() = 0;  // 25
  virtual bool RegisterCloudUser(bool enable, const std::string& mobile, const std::string& account,
                                 const std::string& password, std::string& msg) = 0;  // 26
  // 27: the local version lines of the months into *retAllInfo (raises for nullptr); the
  // number of lines.
  virtual std::int32_t GetLocalFileInfo(const std::vector<std::string>& months,
                                        std::vector<std::string>* retAllInfo) = 0;
  virtual std::int32_t DownloadDatas(const std::vector<std::string>& months,
                                     const TCloudConflictEvent& onConflict) = 0;  // 28
  virtual std::int32_t UploadDatas(const std::vector<std::string>& months,
                                   const TCloudConflictEvent& onConflict) = 0;  // 29: as 9
  virtual bool obtainMobile(const std::string& account, std::string& mobile, std::string& msg) = 0;  // 30
  virtual bool getValidCode(const std::string& account, std::string& msg) = 0;                        // 31
  virtual bool getValidCodeTo(const std::string& account, const std::string& mobile, std::string& msg) = 0;  // 32
  virtual bool resetPwd(const std::string& account, const std::string& validCode, const std::string& newPassword,
                        std::string& msg) = 0;  // 33
  virtual bool updatePwd(const std::string& account, const std::string& oldPassword,
                         const std::string& newPassword, std::string& msg) = 0;  // 34
  virtual bool updateMobile(const std::string& account, const std::string& password, const std::string& mobile,
                            const std::string& validCode, std::string& msg) = 0;  // 35
  virtual bool GetMobile(std::string& mobile) = 0;                                // 36
  // 37: links the other instance's data into this one's when this sub-system's rule file
  // names it as a partner: 1 linked, 0 not.
  virtual std::int32_t UnionOtherSubSys(ITavrinCloudInf* other) = 0;
  virtual void UnlinkUnionSubSys() = 0;                                  // 38
  virtual TCloudInfObj* GetObject() = 0;                                 // 39
  virtual bool SendCloudLog(std::int32_t logType, const std::string& text) = 0;  // 40

 protected:
  ~ITavrinCloudInf() = default;
};

}  // namespace corvell::cloud

extern "C" {
// The program's exports (looked up by these names in the running program).
using TGetCloudMgntInfProc = void (*)(corvell::cloud::ICloudMgntInf** intf, std::int32_t reserved1,
                                      std::int32_t reserved2);
// `params`: "djxh", "qysbh", "qymc", "Account", "Password" as a parameter text; `msg`: a
// buffer of the caller's from VuskGetMem (or nullptr).
using TGetCloudInfProc = void (*)(corvell::cloud::ITavrinCloudInf** intf, const char* subSys, const char* params,
                                  char** msg);
}
