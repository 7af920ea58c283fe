#pragma once
// The portal's edition (1, 2 or 3): from the static configuration when it names one, else
// from the version table "AppComs\Main\PortalVer.cfg", which tells for each sub-application
// descriptor the edition it belongs to.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

// One row of the version table.
struct TInfo {
  std::string name;  // descriptor file name
  std::string ver;   // "1", "2", or a text that is no number
};
// The rows of the last load.
const std::vector<TInfo>& PortalVerTable();

// [StaticInfo] "UserType" / "InnerVerType" of "AppComs\Main\ZevoStatic.cfg" below the
// folder (the installation when empty); 0 when missing or not a number.
int GetUserType(std::string_view appPath = {});
int GetInnerVerType(std::string_view appPath = {});

// Fills the table from an XML file (one child of the root per entry, attributes "name" and
// "ver"; a whole number other than 1 and 2 is stored as "1"). False for a missing or
// broken file (the table is then empty).
bool LoadPortalVer(std::string_view fileName);
// The ver of the first row whose name matches without regard to case, or "unKnow".
void GetPortalVerByName(std::string_view name, std::string& ver);
// 2 when a loaded descriptor is marked "2" and none "1"; 1 otherwise (also without a table).
int GetVerTypeFromPortalVer(std::string_view appPath);

}  // namespace corvell

// The edition for the program folder (with a trailing separator): 3 for "UserType" 1,
// "InnerVerType" 1 or 2 as it is, else the version table's answer.
extern "C" __attribute__((visibility("default"))) std::int32_t GetFrameInnerVer(const char* appPath);
