// The page script bridge's reader of page input: a call's name and its JSON array of
// arguments (through a module plug-in that echoes its first argument, the configuration and
// the window commands), and the colour text of windowColor.
// Input: name NUL arguments NUL colour.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "browser/bridge/pagebridge.h"
#include "browser/plugin/webvalues.h"
#include "sorrel/object.h"
#include "split.h"

namespace {

namespace bridge = corvell::bridge;

class TEchoPlugin : public sorrel::TInterfacedObject<corvell::IBrowsePlugin> {
 public:
  int RefCount() noexcept override { return 1; }
  bool Initialized() noexcept override { return true; }
  int Initialize(win::HWND, char*) noexcept override { return 0; }
  void Finalize() noexcept override {}
  const char* ModuleName() noexcept override { return "echo"; }
  int InvokFunc(const char* name, corvell::IWebValues* args, corvell::IWebValue* result, corvell::TRunScriptProc run,
                void* data) noexcept override {
    if (std::string(name) == "fail") return -1;
    if (run) run(data, "x()", "");
    // Leaves before GetItem(0), so an empty argument list is never indexed and result stays
    // untouched.
    if (args->Count() == 0) return 0;
    const sorrel::Ref<corvell::IWebValue> first = args->GetItem(0);
    // The four tests are independent, not a chain: a value reporting both int and double would end
    // as the double, and one matching none leaves result as it came.
    if (first->IsString()) result->SetStringValue(first->GetStringValue());
    if (first->IsInt()) result->SetIntValue(first->GetIntValue());
    if (first->IsDouble()) result->SetDoubleValue(first->GetDoubleValue());
    if (first->IsBool()) result->SetBoolValue(first->GetBoolValue());
    return 0;
  }
  int InvokFuncAsync(const char* name, corvell::IWebValues* args, corvell::IWebValue* result,
                     corvell::TRunScriptProc run, void* data) noexcept override {
    // Runs the call at once, so result is already filled on return and no work carries over into
    // the next input.
    return InvokFunc(name, args, result, run, data);
  }
  // The byte FF occurs in no valid UTF-8, so a reply carrying this text raw would fail to parse
  // and trip the is_object check below.
  const char* LastError() noexcept override { return "failed \xff"; }
};

struct TNullSink : bridge::IWindowCommands {
  void Move(int) override {}
  void ToggleMax(int) override {}
  void Minimize(int) override {}
  void Close(int) override {}
  void Resize(int, int w, int h, bool) override { FUZZ_CHECK(w > 0 && h > 0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitInput(data, size, 3);
  // These outlive the call because the bridge is set up once per process and is handed the
  // addresses of sink and browser; the clock callback reads now.
  static TNullSink sink;
  static int browser = 0;
  static std::uint64_t now = 0;
  static bool ready = false;
  if (!ready) {
    bridge::SetWindowCommands(&sink);
    bridge::SetTickClock([] { return now; });
    bridge::RegisterBrowser(&browser, 1, [](void*, const std::string&, const std::string&) {}, nullptr,
                            bridge::TBrowserModule{sorrel::Ref<corvell::IBrowsePlugin>(new TEchoPlugin),
                                                   {"echo", "fail", "windowMax"}});
    ready = true;
  }
  // Time moves only here: the first input sees 700, the second 1400, so repeated runs of the same
  // sequence see the same clock.
  now += 700;

  const std::string reply = bridge::CallExternal(1, parts[0], parts[1]);
  // With exceptions off, a malformed reply becomes a discarded value, which is not an object and
  // so fails the next check; an empty object passes.
  const nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
  FUZZ_CHECK(parsed.is_object() && parsed.size() <= 1);
  if (parsed.size() == 1) FUZZ_CHECK(parsed.contains("value") || parsed.contains("error"));

  const std::uint32_t colour = bridge::HtmlColorToColor(parts[2]);
  // The colour must fit in 24 bits, whatever the text was.
  FUZZ_CHECK(colour <= 0xFFFFFFu);
  return 0;
}
