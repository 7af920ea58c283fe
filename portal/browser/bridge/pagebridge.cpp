/*
 * Carries calls between a page's script and native code as JSON texts. CallExternal turns the
 * arguments into plug-in values, tries the built-in window commands, then the plug-in of the
 * calling browser, then the configured functions, and answers with an object holding "value",
 * "error" or nothing. In the other direction a plug-in's script request travels through
 * RunScriptForPlugin to the procedure registered for the browser. The names, the browser records
 * and the window state live in one process-wide object, and a browser must be registered before
 * scripts can reach it.
 */
#include "browser/bridge/pagebridge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "browser/appcefload.h"
#include "browser/plugin/webvalues.h"
#include "win/debugout.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell::bridge {
namespace {

using json = nlohmann::json;

// Each mutex guards the fields listed below it. No function here holds two of them at once, so
// they need no locking order; keep it that way, since none is recursive.
struct TBridgeState {
  std::mutex namesLock;
  std::vector<std::string> names;
  bool namesListed = false;  // RegisterExternalFuncs ran at least once

  std::mutex recordsLock;
  std::vector<TBrowserRecord> records;  // oldest first

  std::mutex windowLock;
  IWindowCommands* sink = nullptr;
  TTickClock clock;
  std::map<int, std::uint64_t> lastMaxToggle;  // browser id -> tick of its last windowMax toggle
};

TBridgeState& State() {
  static TBridgeState* state = new TBridgeState;  // lives until the process ends
  return *state;
}

// The caller holds namesLock. Names keep the order of their first arrival and are compared by
// exact case: "getUser" passed by the caller and "getuser" from the configuration, which stores
// lower case, are both listed.
void AddName(std::vector<std::string>& names, const std::string& name) {
  if (name.empty()) return;
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

bool HasPlugin(const TBrowserRecord& r) { return r.module && r.module->plugin; }

std::string ErrorReply(const std::string& text) {
  json reply = json::object();
  reply["error"] = text;
  // A plug-in's text may hold bytes that are not UTF-8; the replace handler substitutes them,
  // where the default one would throw.
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The answer of a served call from its result value.
std::string ValueReply(IWebValue* result) {
  // Starts as an object so that a result without a usable type gives "{}" and not "null". An
  // integer 5 gives {"value":5}.
  json reply = json::object();
  if (result) {
    if (result->IsInt()) {
      reply["value"] = result->GetIntValue();
    } else if (result->IsBool()) {
      reply["value"] = result->GetBoolValue();
    } else if (result->IsDouble()) {
      const double d = result->GetDoubleValue();
      if (std::isfinite(d)) reply["value"] = d;  // JSON has no NaN or infinity: undefined
    } else if (result->IsString()) {
      reply["value"] = result->GetStringValue();
    }
  }
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The page's arguments as values: strings, booleans and numbers in order, others skipped.
// False when the text is no JSON array.
bool ConvertArguments(const std::string& argsJson, IWebValues* args) {
  // No text at all means a call without arguments, which is no error.
  if (win::Trim(argsJson).empty()) return true;
  // The last argument turns exceptions off, so a bad text comes back as a discarded value.
  const json list = json::parse(argsJson, nullptr, false);
  if (list.is_discarded() || !list.is_array()) return false;
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // A skipped item leaves no gap: [1,null,"a"] becomes two values, with "a" at index 1.
  for (const json& item : list) {
    if (item.is_string()) {
      args->Add("")->SetStringValue(item.get<std::string>());
    } else if (item.is_boolean()) {
      args->Add("")->SetBoolValue(item.get<bool>());
    } else if (item.is_number_unsigned()) {
      // The parser stores non-negative integers as unsigned, and is_number_integer is true for
      // them too, so this case is tested first. Integer values hold 32 bits: 2147483647 stays an
      // integer, 2147483648 is passed as a double.
      const auto n = item.get<std::uint64_t>();
      if (n <= static_cast<std::uint64_t>(kMax))
        args->Add("")->SetIntValue(static_cast<std::int32_t>(n));
      else
        args->Add("")->SetDoubleValue(static_cast<double>(n));
    } else if (item.is_number_integer()) {
      // Negative integers arrive here; those below -2147483648 become doubles.
      const auto n = item.get<std::int64_t>();
      if (n >= kMin && n <= kMax)
        args->Add("")->SetIntValue(static_cast<std::int32_t>(n));
      else
        args->Add("")->SetDoubleValue(static_cast<double>(n));
    } else if (item.is_number_float()) {
      args->Add("")->SetDoubleValue(item.get<double>());
    }
  }
  return true;
}

// Returns a copy, so the text remains usable after the plug-in is released. A null plug-in or null
// text gives an empty string.
std::string LastErrorOf(IBrowsePlugin* plugin) {
  if (!plugin) return {};
  const char* text = plugin->LastError();
  return text ? std::string(text) : std::string();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The clock is copied under the lock and called outside it, so a clock that itself uses the bridge
// does not deadlock. Callers must not hold windowLock.
std::uint64_t Now() {
  TTickClock clock;
  {
    std::lock_guard g(State().windowLock);
    clock = State().clock;
  }
  return clock ? clock() : win::GetTickCount64();
}

}  // namespace

// The given names are listed even if the configuration is empty or fails to load. Repeated calls
// add names and remove none.
void RegisterExternalFuncs(win::HMODULE moduleHandle, std::string_view configText, bool moduleMode,
                           const std::vector<std::string>& names) {
  TBridgeState& s = State();
  {
    std::lock_guard g(s.namesLock);
    // Set even for an empty list, so that ExternalNamesFor can tell "registered without names"
    // from "never registered".
    s.namesListed = true;
    for (const std::string& n : names) AddName(s.names, n);
  }
  // An empty configuration is a failure of LoadConfig: leave the loaded one as it is.
  if (win::Trim(configText).empty()) return;
  TAppCefLoadMgr& mgr = AppCefLoadMgr();
  std::string error;
  if (mgr.LoadConfig(moduleHandle, configText, error, moduleMode) != 0) {
    win::OutputDebugString("[RegisterExternalFuncs]" + error);
    return;
  }
  // Collected before namesLock is taken, because the manager uses its own lock. The loop covers
  // the manager's whole table, including entries from earlier loads.
  std::vector<std::string> configured;
  for (int i = 0; i < mgr.Count(); ++i)
    if (const TAppCefLoad* e = mgr.Items(i)) configured.push_back(e->funcName);
  std::lock_guard g(s.namesLock);
  for (const std::string& n : configured) AddName(s.names, n);
}

std::vector<std::string> ExternalNames() {
  std::lock_guard g(State().namesLock);
  return State().names;
}

// The browser pointer serves only as a key for later comparison. An id of 0 means not yet known:
// FindBrowser fills it in. The record goes to the end, where FindBrowser looks first.
void RegisterBrowser(void* browser, int id, TRunScriptProc runScript, void* runScriptData) {
  TBrowserRecord r;
  r.browser = browser;
  r.id = id;
  r.runScript = std::move(runScript);
  r.runScriptData = runScriptData;
  std::lock_guard g(State().recordsLock);
  State().records.push_back(std::move(r));
}

// As above, with a module whose functions CallExternal tries before the configured ones.
void RegisterBrowser(void* browser, int id, TRunScriptProc runScript, void* runScriptData, TBrowserModule module) {
  TBrowserRecord r;
  r.browser = browser;
  r.id = id;
  r.runScript = std::move(runScript);
  r.runScriptData = runScriptData;
  r.module = std::move(module);
  std::lock_guard g(State().recordsLock);
  State().records.push_back(std::move(r));
}

// Changes each record of this browser; nullopt takes the module away, and calls then go to the
// configured functions.
void SetBrowserModule(void* browser, std::optional<TBrowserModule> module) {
  std::lock_guard g(State().recordsLock);
  for (TBrowserRecord& r : State().records)
    if (r.browser == browser) r.module = module;
}

// Removes each record with this browser pointer; an unknown pointer changes nothing.
void UnregisterBrowser(void* browser) {
  std::vector<TBrowserRecord> removed;  // released outside the lock (a plug-in may go with it)
  std::vector<int> ids;
  {
    std::lock_guard g(State().recordsLock);
    auto& records = State().records;
    for (auto it = records.begin(); it != records.end();) {
      if (it->browser == browser) {
        ids.push_back(it->id);
        removed.push_back(std::move(*it));
        it = records.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The toggle times are keyed by id and have their own lock, hence the ids collected above.
  // Without this erase, a new browser reusing an id could have its first windowMax ignored. The
  // removed records were declared earlier than this guard and so are destroyed after it unlocks.
  std::lock_guard g(State().windowLock);
  for (int id : ids) State().lastMaxToggle.erase(id);
}

std::optional<TBrowserRecord> FindBrowser(int id) {
  if (id < 0) return std::nullopt;  // kNoBrowserId and other negative ids name no browser
  std::lock_guard g(State().recordsLock);
  auto& records = State().records;
  // Newest record first. One registered with id 0 takes the first id that reaches it: a lookup of
  // 7 makes it browser 7 from then on. A lookup can therefore write, even one made through
  // IsBrowserRegistered.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->id == id || it->id == 0) {
      it->id = id;
      // The caller gets a copy and can use it without the lock, even if the browser is
      // unregistered meanwhile.
      return *it;
    }
  }
  return std::nullopt;
}

bool IsBrowserRegistered(int browserId) { return FindBrowser(browserId).has_value(); }

// A browser with its own plug-in gets that module's list alone, not merged with the general names.
// Otherwise nullopt means that nothing was ever registered, and an empty list that no names were
// given.
std::optional<std::vector<std::string>> ExternalNamesFor(int browserId) {
  const std::optional<TBrowserRecord> r = FindBrowser(browserId);
  if (r && HasPlugin(*r)) return r->module->functions;
  std::lock_guard g(State().namesLock);
  if (!State().namesListed) return std::nullopt;
  return State().names;
}

std::string CallExternal(int browserId, const std::string& name, const std::string& argsJson) {
  win::OutputDebugString("[TTavronAppExternal.Execute]" + name);
  try {
    const sorrel::Ref<IWebValues> args = NewWebValues();
    if (!ConvertArguments(argsJson, args.get())) return ErrorReply("external." + name + ": bad arguments");
    // Window commands come before plug-ins, so a plug-in function with such a name is not reached.
    // The page gets "{}" even when the command was refused or ignored.
    if (RunWindowCommand(browserId, name, args.get())) return "{}";

    const sorrel::Ref<IWebValue> result = NewResultWebValue();
    const std::optional<TBrowserRecord> r = FindBrowser(browserId);
    // For an unknown browser the data names none, so scripts the plug-in asks for are dropped.
    void* data = RunScriptDataOf(r ? browserId : kNoBrowserId);
    bool ok = false;
    std::string error;
    // The name must match the module's list in exact case; one that does not goes on to the
    // configured functions, where ASCII case is ignored.
    if (r && HasPlugin(*r) &&
        std::find(r->module->functions.begin(), r->module->functions.end(), name) != r->module->functions.end()) {
      IBrowsePlugin* plugin = r->module->plugin.get();
      // Runs on the calling thread, unlike InvokeExternal, which moves to the GUI thread. The raw
      // pointer is borrowed from r, which holds the plug-in during the call.
      ok = plugin->InvokFunc(name.c_str(), args.get(), result.get(), &RunScriptForPlugin, data) != -1;
      if (!ok) error = LastErrorOf(plugin);
    } else {
      TAppCefLoadMgr& mgr = AppCefLoadMgr();
      ok = mgr.InvokeExternal(name, args.get(), &RunScriptForPlugin, data, result.get());
      // The temporary reference lasts until the end of this statement, long enough for LastErrorOf
      // to copy the text.
      if (!ok) error = LastErrorOf(mgr.GetPlugin(name).get());
    }
    if (!ok) return ErrorReply(error.empty() ? "external." + name + ": the call failed" : error);
    return ValueReply(result.get());
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("[TTavronAppExternal.Execute]") + e.what());
  } catch (...) {
    win::OutputDebugString("[TTavronAppExternal.Execute]unknown error");
  }
  // Both handlers fall through to here, so the page gets an error reply and no exception leaves
  // the bridge.
  return ErrorReply("external." + name + ": the call failed");
}

// The procedure is called without recordsLock held, so it may use the bridge again. A script for a
// browser that is gone is dropped silently.
void RunScript(int browserId, const std::string& code, const std::string& url) {
  const std::optional<TBrowserRecord> r = FindBrowser(browserId);
  if (r && r->runScript) r->runScript(r->runScriptData, code, url);
}

void RunScriptForPlugin(void* runScriptData, const char* code, const char* url) {
  const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(runScriptData));
  RunScript(id, code ? code : "", url ? url : "");
}

// The id itself is the pointer value, 7 becoming address 7, so nothing is allocated or freed and
// the value stays harmless to pass after the browser is gone. It must never be dereferenced;
// RunScriptForPlugin converts it back.
void* RunScriptDataOf(int browserId) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(browserId));
}

// Gives red in the lowest byte, then green, then blue, the Windows colour order. "#f80" is doubled
// to "ff8800" and gives 255 + 136 * 256 + 0 = 35071. Other short texts are filled with zeros on
// the right, "12" becoming "120000", and digits after the sixth are ignored. An empty text or a
// non-hex digit gives 0, the same as black.
std::uint32_t HtmlColorToColor(std::string_view text) {
  std::string s = win::Trim(text);
  if (!s.empty() && s[0] == '#') s.erase(0, 1);
  if (s.empty()) return 0;
  if (s.size() == 3) s = {s[0], s[0], s[1], s[1], s[2], s[2]};
  if (s.size() < 6) s.append(6 - s.size(), '0');
  std::uint32_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = HexDigit(s[2 * i]);
    const int lo = HexDigit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return 0;
    parts[i] = static_cast<std::uint32_t>(hi * 16 + lo);
  }
  return parts[0] + parts[1] * 256 + parts[2] * 65536;
}

// The bridge does not own the sink. RunWindowCommand uses its copy of the pointer outside the
// lock, so a replaced sink must outlive commands already running. Null detaches it.
void SetWindowCommands(IWindowCommands* sink) {
  std::lock_guard g(State().windowLock);
  State().sink = sink;
}

// An empty clock brings back the system tick count.
void SetTickClock(TTickClock clock) {
  std::lock_guard g(State().windowLock);
  State().clock = std::move(clock);
}

// Returns true as soon as the name is a window command, whatever becomes of it; false sends
// CallExternal on to the plug-ins. The index found in kWindowCommandNames selects the case below,
// so the table and the cases must keep the same order.
bool RunWindowCommand(int browserId, std::string_view name, IWebValues* args) {
  int index = -1;
  for (int i = 0; i < 6; ++i)
    if (win::SameTextAscii(name, kWindowCommandNames[i])) index = i;
  if (index < 0) return false;

  const int count = args ? args->Count() : 0;
  // Does not check args or the index: use it only after testing count, which is 0 for null args.
  auto arg = [&](int i) { return args->GetItem(i); };
  IWindowCommands* sink = nullptr;
  {
    std::lock_guard g(State().windowLock);
    sink = State().sink;
  }
  const std::string tag = std::string("[TTavronAppProcessHandler]") + kWindowCommandNames[index];
  switch (index) {
    case 0:
      if (sink) sink->Move(browserId);
      break;
    case 1: {
      // Read before the lock is taken, because Now locks windowLock itself.
      const std::uint64_t now = Now();
      {
        std::lock_guard g(State().windowLock);
        auto& last = State().lastMaxToggle;
        const auto it = last.find(browserId);
        // After a toggle at tick 5000 with the 1000 ms limit, one at 5999 is ignored and one at
        // 6000 runs. An ignored call does not renew the tick, so steady clicking cannot block
        // toggling for good.
        if (it != last.end() && now - it->second < kWindowMaxDebounceMs) {
          win::OutputDebugString(tag + " ignored: toggled less than 1000 ms ago");
          return true;
        }
        // Stored under the same lock as the test, so of two simultaneous calls one toggles. The
        // sink is called after unlocking.
        last[browserId] = now;
      }
      if (sink) sink->ToggleMax(browserId);
      break;
    }
    case 2:
      if (sink) sink->Minimize(browserId);
      break;
    case 3:
      if (sink) sink->Close(browserId);
      break;
    case 4: {
      // No window of the program takes a colour: the value is only logged.
      const std::string colour = count > 0 ? arg(0)->GetStringValue() : std::string();
      win::OutputDebugString(tag + " " + colour + " = " + std::to_string(HtmlColorToColor(colour)) +
                             " (not applied)");
      return true;
    }
    case 5: {
      if (count < 2) {
        win::OutputDebugString(tag + " needs a width and a height");
        return true;
      }
      const int width = arg(0)->GetIntValue();
      const int height = arg(1)->GetIntValue();
      // Checked before the sink is called, so a window gets positive sizes only.
      if (width <= 0 || height <= 0) {
        win::OutputDebugString(tag + " refused: " + std::to_string(width) + "x" + std::to_string(height));
        return true;
      }
      // The third argument is optional; without it the window is not centred.
      const bool centre = count > 2 && arg(2)->GetBoolValue();
      if (sink) sink->Resize(browserId, width, height, centre);
      break;
    }
  }
  // Reached by commands that were carried out or would have been; the colour command and refused
  // or ignored ones returned earlier with their own log line.
  if (!sink) win::OutputDebugString(tag + " (no window)");
  return true;
}

// Clears names, browser records and toggle times, but leaves the sink, the clock and the loaded
// configuration alone. The records are swapped out so that their destruction happens with no lock
// held.
void ResetBridgeForTests() {
  TBridgeState& s = State();
  {
    std::lock_guard g(s.namesLock);
    s.names.clear();
    s.namesListed = false;
  }
  std::vector<TBrowserRecord> removed;
  {
    std::lock_guard g(s.recordsLock);
    removed.swap(s.records);
  }
  std::lock_guard g(s.windowLock);
  s.lastMaxToggle.clear();
}

}  // namespace corvell::bridge
