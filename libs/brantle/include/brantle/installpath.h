#pragma once
// Information for other programs of the machine: the install-path file below the common
// root, where each product names its program file and version, and the folders the
// portal's processes need on PATH.
#include <string>
#include <string_view>

namespace brantle {

// The common root + "Tavrin/Common/installpath.ini".
std::string GetInstallPathFile();
// [productCode] "FileName" := file and "Version" := version in the install-path file (its
// folder is created when missing). False for an empty product code or a file that cannot be
// written.
bool WriteProductFilename(std::string_view productCode, std::string_view file, std::string_view version);
// The folders to put on PATH, separated by ";": none are needed on this platform ("").
std::string GetPathEnvironment();

}  // namespace brantle
