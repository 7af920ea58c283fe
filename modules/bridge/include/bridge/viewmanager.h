#pragma once
// The bridge's view manager: turns a view export's parameter text into a function code,
// has the view centre ("Orrin.so") create that code's view and shows it, wrapped in a host
// form, in the portal. GUI thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "win/library.h"
#include "win/window.h"

namespace bridge {

// Appends `suffix` to the caller's parameter buffer when the whole text fits in it (its
// capacity from VuskMemSize); otherwise the buffer keeps its text and the case is logged
// under `who`. Either way the extended text is returned for the call.
std::string AppendParams(char** params, std::string_view suffix, std::string_view who);
// Puts `text` into the caller's buffer in place of its text when it fits whole; otherwise the
// buffer is left and the case is logged under `who`. True when it was written.
bool ReplaceParams(char** params, std::string_view text, std::string_view who);

class TViewManager {
 public:
  TViewManager() = default;
  TViewManager(const TViewManager&) = delete;
  TViewManager& operator=(const TViewManager&) = delete;

  // The value after the first occurrence of `name` anywhere in the text (case-sensitive; the
  // one character after the name is skipped unlooked), up to the first delimiter or the
  // end; "" for a missing text or name.
  static std::string ParseParam(const char* text, std::string_view name, char delimiter);
  // The view code of a parameter text: the first non-empty value of "funcode", "funccode",
  // "FunCode", "FuncCode" (ParseParam, ";"), without its first six characters when
  // characters 3 to 6 are "300-"; "" when the text names none.
  static std::string ViewCodeOf(const std::string& text);
  // True when a view was created and handed to the module helper.
  bool LoadViewer(std::int32_t host, win::HWND parent, char** params);
  // As LoadViewer, with the caller's text already extended to `text` (the buffer may hold
  // less when the extension did not fit).
  bool LoadViewerText(std::int32_t host, win::HWND parent, char** params, std::string text);
  // The view window of the code, -1 when none could be asked for.
  std::intptr_t CreateViewer(std::int32_t host, const std::string& funcCode, const std::string& params);
  // Wraps the view in a host form and has the module helper show it in the parent.
  bool ShowView(win::HWND view, win::HWND parent, const std::string& params);

 private:
  win::HMODULE library_ = nullptr;
  void* viewCenter_ = nullptr;
};

// The process's view manager (created on first use, never freed).
TViewManager& ViewManager();
// The body of every view export.
bool LoadDKDJViewer(std::int32_t host, win::HWND parent, char** params);
bool LoadDKDJViewerText(std::int32_t host, win::HWND parent, char** params, std::string text);

// The view centre's file below the program folder.
inline constexpr const char* kViewCenterFile = "AppModules/DUNLIN/Common/Orrin.so";
inline constexpr const char* kViewIdSuffix = ";VIEW_ID=DUNLIN";

}  // namespace bridge
