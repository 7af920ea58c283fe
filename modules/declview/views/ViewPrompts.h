#pragma once
// What a declaration view asks the user besides messages: file choices. The form answers
// with its dialogs; tests answer directly. Free of Qt.
#include <optional>
#include <string>
#include <string_view>

namespace dunmere {

class IViewPrompts {
 public:
  virtual ~IViewPrompts() = default;
  // The file chosen to save into (the filter, e.g. "*.xls", and the proposed name);
  // nullopt when cancelled.
  virtual std::optional<std::string> ChooseSaveFile(std::string_view filter, std::string_view defaultName) = 0;
  // The file chosen to open; nullopt when cancelled.
  virtual std::optional<std::string> ChooseOpenFile(std::string_view filter) = 0;
};

}  // namespace dunmere
