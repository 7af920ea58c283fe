// The content-type table by file extension, from the system's list of media types.
#include <fstream>
#include <sstream>

#include "baseservice/netutils.h"
#include "win/text.h"

namespace baseservice {

// Builds an extension-to-type table from a media type list and answers lookups in it. Both sides
// lower-case the extension and give it a leading dot, so the keys match.
TMimeTable ReadMimeTypes(std::string_view fileName) {
  TMimeTable table;
  try {
    std::ifstream in{std::string(fileName)};
    std::string line;
    while (std::getline(in, line)) {
      const size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      std::istringstream words(line);
      std::string type;
      if (!(words >> type)) continue;
      type = win::AsciiLower(type);
      std::string extension;
      while (words >> extension) table.try_emplace("." + win::AsciiLower(extension), type);
    }
  } catch (...) {
  }
  return table;
}

std::string GetMimeType(std::string_view extension, const TMimeTable& table) {
  // " JPG " and ".jpg" both become ".jpg"; an empty extension becomes "." and normally ends at the
  // default type.
  std::string key = win::AsciiLower(win::Trim(extension));
  if (key.empty() || key.front() != '.') key.insert(key.begin(), '.');
  auto it = table.find(key);
  return it == table.end() ? std::string("application/octet-stream") : it->second;
}

std::string GetMimeType(std::string_view extension) {
  // The static is initialised once, even with concurrent first calls; later changes to the file
  // are not seen.
  static const TMimeTable table = ReadMimeTypes(SystemMimeTypesFile);
  return GetMimeType(extension, table);
}

}  // namespace baseservice
