#pragma once
// The cloud tests' shared world: a private installation folder with its sub-systems, the
// frame's base application and company, the simulated cloud started in-process and the
// built cloud library pointed at it, a company's cloud account, keyed databases with the
// company table, recorded message boxes and the events sent. Everything is reset by
// ResetCloudWorld() (the fixtures call it from their TearDown).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brantle/msgbox.h"
#include "cloud/peer.h"

namespace corvell::cloud::testbed {

// A file's whole content ("" when it cannot be read).
std::string ReadAll(const std::string& file);
// What f throws (its what()), "(no error)" when it throws nothing.
std::string ErrorOf(const std::function<void()>& f);

// A new folder "/tmp/<prefix>-XXXXXX" ("" when it cannot be made).
std::string MakeTempFolder(const std::string& prefix);
// Removes a folder with everything in it (errors ignored).
void RemoveFolder(const std::string& folder);

// An installation's folders: "Log", "CloudBackup", one per sub-system, "AppComs/Main",
// "AppModules/DUNLIN/Data" and, with withCommon, "AppModules/DUNLIN/Common".
void MakeInstallFolders(const std::string& install, const std::vector<std::string>& subSystems,
                        bool withCommon = true);

// The frame's base application "A01" (inner version 30, product "P01") with these
// sub-systems (code, root "<code>\", enabled as given).
void SetFrameSubSystems(const std::vector<std::string>& codes, bool enabled = true);

// The current company; the industry ("HYMC"/"HYDM") is set only when given.
void SetTestCompany(const std::string& qysbh, const std::string& djxh, const std::string& qymc,
                    const std::string& areaCode, const std::string& hymc = "", const std::string& hydm = "");

// The simulated cloud in a folder of its own, on an ephemeral port.
std::unique_ptr<sim::cloud::TCloudPeer> StartCloudPeer(const std::string& folder);
// The built cloud library in an installation ("CloudBackup/Nimbra.so") and its settings
// ("CloudBackup/Nimbra.ini") pointing at the peer.
void UseCloudPeer(const std::string& install, const sim::cloud::TCloudPeer& peer);

// Registers company qysbh/djxh's cloud account "001" with the password and mobile through
// sub-system subSys's cloud information object (enabled; with !enabled, then disabled
// again with disableMobile). Failures are test failures.
struct TTestAccount {
  std::string subSys = "M7";
  std::string qysbh = "91X", djxh = "1001";
  std::string password, mobile;
  bool enabled = true;
  std::string disableMobile;
};
void RegisterCloudAccount(const TTestAccount& account);

// The connection's company table KJYWRXXB, with company 91X's row ("1001", "91X", "甲公司")
// when withRow. Failures are test failures.
void CreateCompanyTable(const std::string& connection, bool withRow = true);

// The values of the parameters of each gathered event sent with this key, in order.
std::vector<std::vector<std::string>> EventValues(const std::string& event);
// The same events' parameters as "key=value".
std::vector<std::vector<std::string>> EventItems(const std::string& event);

// Resets what the fixtures set: the registry of cloud entries, the database connections,
// the cloud session store, the injected ticks, the frame's sub-systems, inner version,
// product and application code, the company, the events sent, the installation folder and
// the common root.
void ResetCloudWorld();

// Message boxes shown are recorded (answering false); questions are recorded and answered
// Cancel.
class TBoxRecorder : public brantle::IMsgBoxPresenter {
 public:
  bool Show(brantle::TMsgBoxKind kind, const std::string& text, const std::string& caption) override;
  brantle::TMsgAnswer Ask(const std::string& text, const std::string& caption,
                          const brantle::TQuestionStyle& style) override;
  std::vector<std::string> shown, asked;
};

}  // namespace corvell::cloud::testbed
