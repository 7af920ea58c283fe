#include "browser/bridge/pagebridge.h"

namespace corvell::bridge {

void RegisterExternalFuncs(win::HMODULE, std::string_view, bool, const std::vector<std::string>&) {}
std::vector<std::string> ExternalNames() { return {}; }
void RegisterBrowser(void*, int, TRunScriptProc, void*) {}
void RegisterBrowser(void*, int, TRunScriptProc, void*, TBrowserModule) {}
void SetBrowserModule(void*, std::optional<TBrowserModule>) {}
void UnregisterBrowser(void*) {}
std::optional<TBrowserRecord> FindBrowser(int) { return std::nullopt; }
bool IsBrowserRegistered(int) { return false; }
std::optional<std::vector<std::string>> ExternalNamesFor(int) { return std::nullopt; }
std::string CallExternal(int, const std::string&, const std::string&) { return "{}"; }
void RunScript(int, const std::string&, const std::string&) {}
void RunScriptForPlugin(void*, const char*, const char*) {}
void* RunScriptDataOf(int) { return nullptr; }
std::uint32_t HtmlColorToColor(std::string_view) { return 0; }
void SetWindowCommands(IWindowCommands*) {}
void SetTickClock(TTickClock) {}
bool RunWindowCommand(int, std::string_view, IWebValues*) { return false; }
void ResetBridgeForTests() {}

}  // namespace corvell::bridge
