// The user's cloud settings file ("UserConfig.ini") as the cloud workflow reads it: a
// taxpayer number and the file's bytes, separated by a NUL byte. Reading the registration
// state, the remembered password, the cloud switch and the answer month never fails; an
// undecipherable password reads empty; a written state and remembered pair read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "access/cloudsettings.h"
#include "installation.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvell::cloud;
  const auto parts = fuzz::SplitInput(data, size, 2);
  const std::string& nsrsbh = parts[0];
  TCloudSettings settings(fuzz::WriteInstallationFile("UserConfig.ini", parts[1]));

  const TCloudRegState s = settings.ReadCloudRegState(nsrsbh);
  (void)s;
  const int sw = settings.ReadCloudSwitch(nsrsbh);
  FUZZ_CHECK(sw >= 0 && sw <= 2);
  (void)settings.ReadLastAnswerMonth(nsrsbh);
  std::string account, password;
  if (!settings.LoadRememberedPassword(nsrsbh, account, password)) {
    FUZZ_CHECK(account == "001" && password.empty());
  }
  FUZZ_CHECK(RememberedSection(nsrsbh).size() <= 4 * 34);

  if (!fuzz::PlainIniNumber(nsrsbh)) return 0;
  // Written into whatever the file held, the values read back.
  if (settings.StoreCloudRegState(nsrsbh, kRegisterStateEnablePending, "13800000000", "001", "Pw 1")) {
    const TCloudRegState back = settings.ReadCloudRegState(nsrsbh);
    FUZZ_CHECK(back.state == kRegisterStateEnablePending);
    FUZZ_CHECK(back.mobile == "13800000000" && back.account == "001" && back.password == "Pw 1");
  }
  if (settings.SaveRememberedPassword(nsrsbh, "002", "Pw 2", true)) {
    FUZZ_CHECK(settings.LoadRememberedPassword(nsrsbh, account, password));
    FUZZ_CHECK(account == "002" && password == "Pw 2");
  }
  if (settings.StoreCloudRegState(nsrsbh, kRegisterStateSettled)) {
    const TCloudRegState settled = settings.ReadCloudRegState(nsrsbh);
    FUZZ_CHECK(settled.state == kRegisterStateSettled && settled.password.empty());
  }
  return 0;
}
