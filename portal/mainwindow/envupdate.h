#pragma once
// The main window's notices to the environment updater (brantle::GetWendlowObject): the
// start with the area code, the service file and the proxy settings; which applications and
// pages open and close; the open application notices, closed again on company change and
// exit. Nothing is sent while [SysCofig] "NeedInstallerWendlow" is not "1".
#include <string>
#include <vector>

namespace corvell {

// The updater's product code in the service file.
inline constexpr const char* kEnvUpdaterProductId = "42610300050000";

// Whether the updater is used: the main window's switch (read at its creation), or the
// setting itself while there is no main window.
bool EnvUpdaterEnabled();
// Initialises the updater with the area code, writes the service file ("TavRin/Wendlow/
// ZevoService.cfg" under the common root; a failure is only logged) and hands over the
// proxy settings of [NetWork].
void StartEnvUpdater(const std::string& areaCode);
// A page or application opened or closed (name "code|view" of a work tab, or a
// sub-application code with isApplication).
void NotifyEnvUpdatePage(const std::string& name, bool closing, bool isApplication);
// The work tab of that sheet index of the main window was shown or closes.
void NotifyEnvUpdateTab(int sheetIndex, bool closing);
// Every recorded application notice sent again as closed, last first; the list empties.
void ReplayEnvUpdateNotices();
// The recorded notices ("qysbh=…;productcode=…;params=…"), oldest first.
const std::vector<std::string>& EnvUpdatePendingNotices();
void ClearEnvUpdatePendingNotices();

}  // namespace corvell
