/*
 * Opens a view from the view centre library inside a parent window. The parameter text gives the
 * function code, is extended by the view id suffix and goes to the library, which answers with a
 * window; a host form then wraps that window and is shown in the parent. The library handle and
 * the export's address stay in the one manager and are fetched at first need, so a failed load is
 * tried again at the next call. A caller's buffer is written only when its allocated size is known
 * and the whole text fits.
 */
#include "bridge/viewmanager.h"

#include <cstring>
#include <exception>

#include "brantle/moduleabi.h"
#include "bridge/warpedform.h"
#include "declview/frame.h"
#include "orrin/orrin.h"
#include "veyra/ui.h"
#include "win/paths.h"
#include "win/widgets.h"

namespace bridge {
namespace {

// The room is asked of the allocator, and one byte is added for the closing zero. A size of 0
// counts as unknown room, so such a buffer is not written.
bool Fits(char** params, std::size_t size) {
  if (!params || !*params) return false;
  const std::size_t cap = VuskMemSize(*params);
  return cap > 0 && size + 1 <= cap;
}

std::string TextOf(char** params) { return params && *params ? std::string(*params) : std::string(); }

}  // namespace

// The extended text is returned even when the buffer could not take it, so callers must go on with
// the return value and not with the buffer.
std::string AppendParams(char** params, std::string_view suffix, std::string_view who) {
  std::string text = TextOf(params) + std::string(suffix);
  if (Fits(params, text.size())) {
    brantle::PutModuleText(params, text);
  } else {
    declview::LogText("[" + std::string(who) + "]参数缓冲区容量不足，未写回：" + std::string(suffix));
  }
  return text;
}

bool ReplaceParams(char** params, std::string_view text, std::string_view who) {
  if (Fits(params, text.size())) {
    brantle::PutModuleText(params, text);
    return true;
  }
  declview::LogText("[" + std::string(who) + "]参数缓冲区容量不足，未写回：" + std::string(text));
  return false;
}

// A plain substring search that looks at the first hit only. In "a=1;b=2" the name "b" is found at
// 4, the value begins at 6 and runs to the end: "2".
std::string TViewManager::ParseParam(const char* text, std::string_view name, char delimiter) {
  if (!text || name.empty()) return {};
  const std::string_view s(text);
  const std::size_t at = s.find(name);
  if (at == std::string_view::npos) return {};
  const std::size_t begin = at + name.size() + 1;  // the character after the name is skipped
  // Covers a name at the very end and a name with nothing after its separator.
  if (begin >= s.size()) return {};
  const std::size_t end = s.find(delimiter, begin);
  return std::string(s.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

// The spellings are tried in this order, so "funcode" wins wherever it stands in the text. An
// empty value moves on to the next spelling.
std::string TViewManager::ViewCodeOf(const std::string& text) {
  std::string code;
  for (const char* key : {"funcode", "funccode", "FunCode", "FuncCode"}) {
    code = ParseParam(text.c_str(), key, ';');
    if (!code.empty()) break;
  }
  // "M7300-01-03-01-01" has "300-" at position 2 and loses six characters, which leaves
  // "01-03-01-01". The first two characters are not checked.
  if (code.size() >= 6 && code.compare(2, 4, "300-") == 0) code.erase(0, 6);
  return code;
}

bool TViewManager::LoadViewer(std::int32_t host, win::HWND parent, char** params) {
  return LoadViewerText(host, parent, params, TextOf(params));
}

bool TViewManager::LoadViewerText(std::int32_t host, win::HWND parent, char** params, std::string text) {
  static constexpr const char* kName = "TViewManager.LoadViewer";
  declview::LogEnter(kName);
  bool result = false;
  try {
    const std::string code = ViewCodeOf(text);
    if (!code.empty()) {
      // The buffer is extended only while it still holds exactly this text; otherwise it would end
      // up with a different text than the view gets.
      if (params && *params && std::string_view(*params) == text) {
        text = AppendParams(params, kViewIdSuffix, kName);
      } else {
        // The caller's buffer could not take an earlier extension: it keeps its text.
        text += kViewIdSuffix;
      }
      // -1 marks a view that was not created; any other value must still name a live window before
      // it is wrapped.
      const std::intptr_t window = CreateViewer(host, code, text);
      if (window != -1 && win::IsWindow(static_cast<win::HWND>(window)))
        result = ShowView(static_cast<win::HWND>(window), parent, text);
    }
  } catch (const std::exception& e) {
    declview::LogText(std::string("[") + kName + "]" + e.what());
    result = false;
  } catch (...) {
    declview::LogText(std::string("[") + kName + "]");
    result = false;
  }
  declview::LogLeave(kName);
  return result;
}

std::intptr_t TViewManager::CreateViewer(std::int32_t host, const std::string& funcCode, const std::string& params) {
  static constexpr const char* kName = "TViewManager.CreateViewer";
  declview::LogEnter(kName);
  std::intptr_t result = -1;
  try {
    // Library and export are looked up separately, so a call after a partial failure repeats only
    // the missing step.
    if (!library_) library_ = win::LoadLibrary(win::ProgramDir() + kViewCenterFile);
    if (library_) {
      if (!viewCenter_) viewCenter_ = win::GetProcAddress(library_, orrin::kViewCenterExport);
      if (viewCenter_)
        result = reinterpret_cast<TDKDJViewCenter>(viewCenter_)(host, funcCode.c_str(), params.c_str());
    }
  } catch (...) {
    result = -1;
  }
  declview::LogLeave(kName);
  return result;
}

bool TViewManager::ShowView(win::HWND view, win::HWND parent, const std::string& params) {
  static constexpr const char* kName = "TViewManager.ShowView";
  declview::LogEnter(kName);
  // Declared outside the try block so that the handler can reach the form when showing it fails.
  Tfrm_DKDJWarpedCustom* form = nullptr;
  bool result = false;
  try {
    form = corvell::Tfrm_Custom::Create<Tfrm_DKDJWarpedCustom>(nullptr, view);
    // A refusal is turned into an exception, so it takes the same path as other failures: logged,
    // form destroyed, false returned.
    if (!veyra::ModuleFormShowProc(win::WidgetOf(parent), form, params, false, "", "", true))
      throw std::runtime_error("没有可显示界面的父窗口");
    result = true;
  } catch (const std::exception& e) {
    declview::LogText(std::string("[") + kName + "]" + e.what());
    corvell::Tfrm_Custom::Destroy(form);
    result = false;
  }
  declview::LogLeave(kName);
  return result;
}

TViewManager& ViewManager() {
  static TViewManager* manager = new TViewManager();  // never freed
  return *manager;
}

bool LoadDKDJViewer(std::int32_t host, win::HWND parent, char** params) {
  return ViewManager().LoadViewer(host, parent, params);
}

bool LoadDKDJViewerText(std::int32_t host, win::HWND parent, char** params, std::string text) {
  return ViewManager().LoadViewerText(host, parent, params, std::move(text));
}

}  // namespace bridge
