// A stand-in for the company-manager, device and security libraries (built once per
// library name, FAKE_LIB_NAME). Every export records "<library>|<export>|<arguments>" and
// answers what control.txt sets for "<export>.result" (and ".text" for the buffer it fills);
// "<export>.throw=1" makes it throw.
#include <stdexcept>
#include <string>

#include "brantle/moduleabi.h"
#include "fake_control.h"
#ifdef FAKE_COMPANY_SERVICE
#include "startup/corbelle.h"
#endif

// Each export goes through the same steps: Enter logs the call and may throw, Fill may replace the
// caller's buffer, and a Result helper turns the control text into the return value. The control
// file is read afresh each time, so a test can change answers between calls without reloading the
// library. When the company service is built in, its methods log and answer through the same
// files.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The record is written before the throw is decided, so a call told to fail still shows up in the
// log.
void Enter(const std::string& exportName, const std::string& args) {
  fake::Record(std::string(FAKE_LIB_NAME) + "|" + exportName + "|" + args);
  if (fake::Control(exportName + ".throw") == "1") throw std::runtime_error(exportName + " failed");
}

// Only the exact text "1" counts as true; a missing key, "0" or "true" all give false.
bool ResultTrue(const std::string& exportName) { return fake::Control(exportName + ".result") == "1"; }

// A missing key gives 0, while text that is not a number makes std::stoi throw out of the export.
int ResultInt(const std::string& exportName) {
  const std::string v = fake::Control(exportName + ".result");
  return v.empty() ? 0 : std::stoi(v);
}

// With no text set the buffer keeps what the caller put in it, so a test cannot use this to ask
// for an emptied buffer.
void Fill(const std::string& exportName, char** buffer) {
  const std::string text = fake::Control(exportName + ".text");
  if (!text.empty()) brantle::PutModuleText(buffer, text);
}

}  // namespace

FAKE_EXPORT int ChangeHYxx(const char* companyId, const char* industryCode, const char* industryName) {
  Enter("ChangeHYxx", std::string(companyId) + "," + industryCode + "," + industryName);
  return ResultInt("ChangeHYxx");
}

// The size is logged before Fill runs, so it describes the block the caller passed in. Both
// strings must be non-null, since they are read unconditionally.
FAKE_EXPORT bool IsTavrinCloudEnable(char* input, char** output) {
  Enter("IsTavrinCloudEnable", std::string(input) + "," + *output + "," + std::to_string(VuskMemSize(*output)));
  Fill("IsTavrinCloudEnable", output);
  return ResultTrue("IsTavrinCloudEnable");
}

FAKE_EXPORT int UpgradeApp(char** buffer) {
  Enter("UpgradeApp", std::string(*buffer) + "," + std::to_string(VuskMemSize(*buffer)));
  Fill("UpgradeApp", buffer);
  return ResultInt("UpgradeApp");
}

FAKE_EXPORT bool CheckIndivSubAppUpgrade(char** buffer) {
  Enter("CheckIndivSubAppUpgrade", std::string(*buffer) + "," + std::to_string(VuskMemSize(*buffer)));
  Fill("CheckIndivSubAppUpgrade", buffer);
  return ResultTrue("CheckIndivSubAppUpgrade");
}

FAKE_EXPORT bool GetSubAppADOConStr(const char* productCode, const char* argument, char** buffer) {
  Enter("GetSubAppADOConStr", std::string(productCode) + "," + argument + "," + std::to_string(VuskMemSize(*buffer)));
  Fill("GetSubAppADOConStr", buffer);
  return ResultTrue("GetSubAppADOConStr");
}

FAKE_EXPORT void InitCurCompanyCryptType() { Enter("InitCurCompanyCryptType", ""); }

// Only the buffer's size is logged; its content is neither read nor changed.
FAKE_EXPORT int BackupAppDBOnAuto(char** buffer) {
  Enter("BackupAppDBOnAuto", std::to_string(VuskMemSize(*buffer)));
  return ResultInt("BackupAppDBOnAuto");
}

#ifdef FAKE_COMPANY_SERVICE
namespace {

// The company-manager service: "NewCorbelleService.mobile", ".count" and ".industry" set its
// answers;
// its end is recorded.
class TFakeCompanyService final : public corvell::ICompanyInterface {
 public:
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    // The result was already cleared, so a refused interface leaves the caller with null.
    if (iid != sorrel::IInterface::IID && iid != corvell::ICompanyInterface::IID) return sorrel::E_NOINTERFACE;
    *object = static_cast<corvell::ICompanyInterface*>(this);
    // The caller gets its own reference: a new object goes from 1 to 2 and then needs two Release
    // calls.
    AddRef();
    return sorrel::S_OK;
  }
  int32_t AddRef() noexcept override { return ++count_; }
  int32_t Release() noexcept override {
    const int32_t n = --count_;
    if (n == 0) {
      // Enter can throw, and an exception leaving this noexcept method would end the process.
      try {
        Enter("CompanyService.Release", "");
      } catch (...) {
      }
      delete this;
    }
    // The local copy is returned because count_ no longer exists after the delete.
    return n;
  }
  // Success depends on the control text being non-empty; otherwise the caller's string is emptied
  // and false returned.
  bool GetMobileNumber(std::string& mobile) override {
    Enter("GetMobileNumber", "");
    mobile = fake::Control("NewCorbelleService.mobile");
    return !mobile.empty();
  }
  bool GetCompanyIndustryCode(std::string& code) override {
    Enter("GetCompanyIndustryCode", "");
    code = fake::Control("NewCorbelleService.industry");
    return !code.empty();
  }
  int32_t GetCompanyCount() override {
    Enter("GetCompanyCount", "");
    const std::string v = fake::Control("NewCorbelleService.count");
    return v.empty() ? 0 : std::stoi(v);
  }

 private:
  // Starts at 1, the reference handed to whoever called NewCorbelleService.
  int32_t count_ = 1;
};

}  // namespace

// Only "nil" yields a null service; a missing key still creates one.
FAKE_EXPORT void NewCorbelleService(corvell::ICompanyInterface** service) {
  Enter("NewCorbelleService", "");
  *service = fake::Control("NewCorbelleService.result") == "nil" ? nullptr : new TFakeCompanyService();
}
#endif
