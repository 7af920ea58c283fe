// The whole-file helpers of the business-object unit.
#include <optional>
#include <stdexcept>
#include <string>

#include "baseservice/businessobject.h"
#include "win/files.h"

namespace baseservice {

void SaveStringToFile(std::string_view bytes, std::string_view fileName) {
  // Written beside the target and renamed over it, so a failure never leaves half a file.
  if (!win::WriteFileAtomic(fileName, bytes, /*createFolder=*/false))
    throw std::runtime_error("Cannot create file \"" + std::string(fileName) + "\".");
}

std::string LoadStringFromFile(std::string_view fileName) {
  std::optional<std::string> bytes = win::ReadFileBytes(fileName);
  if (!bytes) throw std::runtime_error("Cannot open file \"" + std::string(fileName) + "\".");
  return std::move(*bytes);
}

}  // namespace baseservice
