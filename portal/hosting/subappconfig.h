#pragma once
// Loading a sub-application's function and menu position files once (load tag
// "InnerTag_AppRefFuncsLoaded" of its record), and dropping a sub-application whose files fail.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brantle/records.h"

namespace pugi {
class xml_node;
}

namespace corvell {

using TMenuPosConfigList = std::vector<std::unique_ptr<brantle::TMenuPosConfig>>;

// 0 loaded now, 1 already loaded, 2 failed (the sub-application was dropped).
int LoadSubAppConfig(std::string_view code, std::string& errorText);
bool LoadMenuPosConfig(std::string_view file, std::string_view configuredFile, std::string& errorText,
                       TMenuPosConfigList& list, std::string_view subAppName);
// True when the entry has an APPTYPE child with a CODEDEF attribute; text gets its value.
bool ReadAppTypeCodeDef(const pugi::xml_node& entry, std::string& text);
// Removes the record of the code from the frame tables and releases it; every global that
// points at it is cleared first.
void DropSubApp(std::string_view code);

}  // namespace corvell
