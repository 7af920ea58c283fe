/*
 * Exercises the page bridge end to end: a test registers fake browsers, calls bridge functions as
 * a page would, and compares the JSON reply with what a recording plug-in, a script callback or a
 * recording window sink saw. The bridge keeps its names, records, sink and clock for the whole
 * process, so the fixture resets them around each test. A call is expected to try the window
 * commands first, then the browser's module plug-in, then the web function configuration. Record
 * order matters too, because a lookup can bind a record that still has id 0.
 */
#include "browser/bridge/pagebridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "browser/appcefload.h"
#include "browser/plugin/browsepluginbase.h"
#include "browser/plugin/webvalues.h"
#include "sorrel/object.h"
#include "win/paths.h"

namespace {

namespace fs = std::filesystem;
namespace bridge = corvell::bridge;
using json = nlohmann::json;
using ::testing::ElementsAre;

// A module plug-in that records its calls and answers as it was told.
class TRecordingPlugin : public sorrel::TInterfacedObject<corvell::IBrowsePlugin> {
 public:
  // Left empty, InvokFunc returns 0 and leaves the result untouched, which the bridge answers with
  // "{}". A test sets it to fill the result or to return a failure such as -1.
  std::function<int(const char*, corvell::IWebValues*, corvell::IWebValue*, corvell::TRunScriptProc, void*)> answer;
  std::vector<std::string> calls;
  // Holds the arguments of the latest call alone, while calls grows over the whole test.
  std::vector<corvell::TWebVariant> lastArgs;
  std::vector<int> lastKinds;
  std::string lastError;

  int RefCount() noexcept override { return 1; }
  bool Initialized() noexcept override { return true; }
  int Initialize(win::HWND, char*) noexcept override { return 0; }
  void Finalize() noexcept override {}
  const char* ModuleName() noexcept override { return "recording"; }
  // Copies the argument values out during the call, so a test can inspect them after CallExternal
  // has returned. The variant's index is stored next to each value because it tells an int from a
  // double, which a numeric comparison could blur.
  int InvokFunc(const char* name, corvell::IWebValues* args, corvell::IWebValue* result,
                corvell::TRunScriptProc runScript, void* data) noexcept override {
    calls.emplace_back(name);
    lastArgs.clear();
    lastKinds.clear();
    for (int i = 0; i < args->Count(); ++i) {
      lastArgs.push_back(args->GetItem(i)->GetValue());
      lastKinds.push_back(static_cast<int>(args->GetItem(i)->GetValue().index()));
    }
    return answer ? answer(name, args, result, runScript, data) : 0;
  }
  int InvokFuncAsync(const char* name, corvell::IWebValues* args, corvell::IWebValue* result,
                     corvell::TRunScriptProc runScript, void* data) noexcept override {
    return InvokFunc(name, args, result, runScript, data);
  }
  // The pointer leads into lastError, so it holds only until a test changes that string.
  const char* LastError() noexcept override { return lastError.c_str(); }
};

// Turns each command into one line of text, so that a single ElementsAre checks the order, the
// browser id and the arguments together. Resize(1, 400, 300, true) becomes "resize 1 400x300
// centre".
struct TRecordingSink : bridge::IWindowCommands {
  std::vector<std::string> seen;
  void Move(int id) override { seen.push_back("move " + std::to_string(id)); }
  void ToggleMax(int id) override { seen.push_back("max " + std::to_string(id)); }
  void Minimize(int id) override { seen.push_back("min " + std::to_string(id)); }
  void Close(int id) override { seen.push_back("close " + std::to_string(id)); }
  void Resize(int id, int w, int h, bool centre) override {
    seen.push_back("resize " + std::to_string(id) + " " + std::to_string(w) + "x" + std::to_string(h) +
                   (centre ? " centre" : ""));
  }
};

class PageBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal; dir_ is built from it afterwards.
    char tmpl[] = "/tmp/pagebridge-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    win::SetInstallDir(dir_);
    corvell::SetBrowsePluginLogFolder(dir_);
    corvell::AppCefLoadMgr().Clear();
    // Starts from no list at all, which ExternalNames depends on: one name left by an earlier test
    // would already make ExternalNamesFor return a list.
    bridge::ResetBridgeForTests();
    plugin_ = sorrel::Ref<TRecordingPlugin>(new TRecordingPlugin);
  }
  void TearDown() override {
    // The sink and the clock lambda refer to locals of the test body, which are gone by now, so
    // both are detached here before anything else runs. ResetBridgeForTests covers only names,
    // records and ticks.
    bridge::SetWindowCommands(nullptr);
    bridge::SetTickClock(nullptr);
    bridge::ResetBridgeForTests();
    corvell::AppCefLoadMgr().Clear();
    corvell::SetBrowsePluginLogFolder("");
    win::SetInstallDir("");
    fs::remove_all(dir_);
  }
  // A browser with id 1 whose module plug-in serves names.
  void RegisterModuleBrowser(std::vector<std::string> names, int id = 1) {
    // The record gets its own Ref to the plug-in that plugin_ holds, so the test can set answers
    // and read calls on the very object the bridge invokes.
    bridge::RegisterBrowser(&browser_, id, nullptr, nullptr,
                            bridge::TBrowserModule{sorrel::Ref<corvell::IBrowsePlugin>(plugin_.get()), names});
  }
  std::string dir_;
  // Only its address counts: it stands for the browser pointer that identifies a record.
  int browser_ = 0;
  sorrel::Ref<TRecordingPlugin> plugin_;
};

// Red is the lowest byte, so "#00ff00" is 255 * 256 = 65280. Three digits are doubled, not padded:
// "#f00" reads as ff0000 and gives 255, where padding to f00000 would give 240.
TEST(HtmlColorToColor, Table) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"#f00", 255},       {"#00ff00", 65280},  {"zz", 0},           {"", 0},
      {"  #0000FF ", 16711680},  // trimmed, upper case
      {"f00", 255},        {"#", 0},            {"#1", 1 * 16},      // padded: "100000"
      {"#12345678", 0x12 + 0x34 * 256 + 0x56 * 65536},               // beyond six ignored
      {"#ggg", 0},         {"#0x1234", 0},
  };
  for (const auto& [text, colour] : cases) EXPECT_EQ(bridge::HtmlColorToColor(text), colour) << text;
}

TEST_F(PageBridge, ArgumentsBecomeValuesInOrderOthersSkipped) {
  RegisterModuleBrowser({"f"});
  EXPECT_EQ(bridge::CallExternal(1, "f", R"(["a", true, 3, 1.5, null, 7])"), "{}");
  // Six elements give five values: the null leaves no gap, so the 7 that follows it moves up to
  // index 4.
  ASSERT_EQ(plugin_->lastArgs.size(), 5u);
  EXPECT_EQ(plugin_->lastArgs[0], corvell::TWebVariant(std::string("a")));
  EXPECT_EQ(plugin_->lastArgs[1], corvell::TWebVariant(true));
  EXPECT_EQ(plugin_->lastArgs[2], corvell::TWebVariant(std::int32_t{3}));
  EXPECT_EQ(plugin_->lastArgs[3], corvell::TWebVariant(1.5));
  EXPECT_EQ(plugin_->lastArgs[4], corvell::TWebVariant(std::int32_t{7}));

  // Integers outside 32 bits are doubles; arrays and objects are skipped.
  bridge::CallExternal(1, "f", R"([2147483648, -2147483648, -2147483649, 2147483647, [1], {"a":1}, "é"])");
  // Checks both edges of the 32-bit range: 2147483647 and -2147483648 stay ints, and one step
  // beyond either becomes a double. The array and the object vanish, so seven elements leave five
  // kinds.
  EXPECT_THAT(plugin_->lastKinds, ElementsAre(corvell::wvkDouble, corvell::wvkInt, corvell::wvkDouble,
                                              corvell::wvkInt, corvell::wvkString));
  EXPECT_EQ(plugin_->lastArgs[0], corvell::TWebVariant(2147483648.0));
  EXPECT_EQ(plugin_->lastArgs[4], corvell::TWebVariant(std::string("é")));

  bridge::CallExternal(1, "f", "");
  EXPECT_TRUE(plugin_->lastArgs.empty());
  bridge::CallExternal(1, "f", "[]");
  EXPECT_TRUE(plugin_->lastArgs.empty());
  // Two calls with arguments and two without make four. The same count after the loop below proves
  // that malformed text was refused before the plug-in was reached.
  ASSERT_EQ(plugin_->calls.size(), 4u);

  // Text that is no JSON array reaches no plug-in.
  for (const char* bad : {"[", "{}", "3", "[1,]", "\"a\""}) {
    const json reply = json::parse(bridge::CallExternal(1, "f", bad));
    EXPECT_EQ(reply.value("error", ""), "external.f: bad arguments") << bad;
  }
  EXPECT_EQ(plugin_->calls.size(), 4u);
}

// Only int, bool, finite double and string results produce a value. An unsigned int, a null, an
// infinity (which JSON cannot express) and an untouched result all give "{}", while an empty
// string still counts as a value.
TEST_F(PageBridge, RepliesByResultKind) {
  RegisterModuleBrowser({"f"});
  struct Case {
    std::function<void(corvell::IWebValue*)> set;
    const char* reply;
  };
  const Case cases[] = {
      {[](corvell::IWebValue* r) { r->SetIntValue(5); }, R"({"value":5})"},
      {[](corvell::IWebValue* r) { r->SetIntValue(-7); }, R"({"value":-7})"},
      {[](corvell::IWebValue* r) { r->SetBoolValue(true); }, R"({"value":true})"},
      {[](corvell::IWebValue* r) { r->SetBoolValue(false); }, R"({"value":false})"},
      {[](corvell::IWebValue* r) { r->SetDoubleValue(1.5); }, R"({"value":1.5})"},
      {[](corvell::IWebValue* r) { r->SetStringValue("a\"b"); }, R"({"value":"a\"b"})"},
      {[](corvell::IWebValue* r) { r->SetStringValue(""); }, R"({"value":""})"},
      {[](corvell::IWebValue* r) { r->SetStringValue("\xff"); }, "{\"value\":\"\xEF\xBF\xBD\"}"},  // not UTF-8: replaced
      {[](corvell::IWebValue* r) { r->SetUIntValue(4); }, "{}"},
      {[](corvell::IWebValue* r) { r->SetNull(); }, "{}"},
      {[](corvell::IWebValue* r) { r->SetDoubleValue(std::numeric_limits<double>::infinity()); }, "{}"},
      {[](corvell::IWebValue*) {}, "{}"},
  };
  for (const Case& c : cases) {
    // Capturing c by reference works because CallExternal runs the lambda within the same loop
    // pass. Each pass replaces the previous answer.
    plugin_->answer = [&](const char*, corvell::IWebValues*, corvell::IWebValue* result, corvell::TRunScriptProc,
                          void*) {
      EXPECT_EQ(result->GetName(), "RETURNVALUE");
      c.set(result);
      return 0;
    };
    EXPECT_EQ(bridge::CallExternal(1, "f", "[]"), c.reply);
  }
}

// A negative return makes the reply an error carrying LastError word for word. When that text is
// empty the bridge builds its own from the function name, so the page still gets a message.
TEST_F(PageBridge, FailingPluginGivesItsLastError) {
  RegisterModuleBrowser({"f"});
  plugin_->answer = [](auto...) { return -1; };
  plugin_->lastError = "类[X]中未找到方法[f]，请检查！";
  EXPECT_EQ(json::parse(bridge::CallExternal(1, "f", "[]")).value("error", ""), plugin_->lastError);
  plugin_->lastError.clear();
  EXPECT_EQ(json::parse(bridge::CallExternal(1, "f", "[]")).value("error", ""), "external.f: the call failed");
}

// Names outside the module's list go to the web function configuration.
TEST_F(PageBridge, ConfiguredFunctionsServedUnservedUndefined) {
  auto info = std::make_shared<corvell::TAppCefClassInfo>();
  info->className = "TAdder";
  info->create = [] { return std::make_unique<corvell::TAppCefInterface>(); };
  // The method runs a script before it returns, so one call checks both ways back to the page: the
  // script through the browser's record and the sum 2 + 3 = 5 through the reply.
  info->methods.push_back({"add", corvell::TAppCefMethod{corvell::TReturnKind::Integer,
                                                          [](corvell::TAppCefInterface& self, const auto& args) {
                                                            self.RunScript("document.title='done'", "u");
                                                            return corvell::TWebVariant(std::int32_t(
                                                                corvell::WebVariantToInt64(args.at(0)) +
                                                                corvell::WebVariantToInt64(args.at(1))));
                                                          }}});
  corvell::RegisterBrowseFunction("add", corvell::kKeepInstance, info);
  bridge::RegisterExternalFuncs(nullptr, R"({"apps":[{"funcname":"add"},{"funcname":"Missing"}]})", false, {});
  // Configured names are stored in lower case, so "Missing" is listed, and later called, as
  // "missing".
  EXPECT_EQ(bridge::ExternalNames(), (std::vector<std::string>{"add", "missing"}));

  std::vector<std::string> ran;
  int data = 0;
  // Registered with id 0, so the first call made for id 4 binds this record to 4.
  bridge::RegisterBrowser(&browser_, 0,
                          [&](void* d, const std::string& code, const std::string& url) {
                            EXPECT_EQ(d, &data);
                            ran.push_back(code + "@" + url);
                          },
                          &data);
  int other = 0;  // another browser with a module plug-in: not asked
  // This record is newer and is therefore looked at first, but its id 9 is neither 4 nor 0, so the
  // search goes on to the older one. Its module also serves "add", which would show up in
  // plugin_->calls if the wrong record were used.
  bridge::RegisterBrowser(&other, 9, nullptr, nullptr,
                          bridge::TBrowserModule{sorrel::Ref<corvell::IBrowsePlugin>(plugin_.get()), {"add"}});

  EXPECT_EQ(bridge::CallExternal(4, "add", "[2, 3]"), R"({"value":5})");
  EXPECT_THAT(ran, ElementsAre("document.title='done'@u"));
  // "missing" is configured but has no registered function behind it, which is an error; "nobody"
  // is not configured at all, which is merely unserved.
  EXPECT_EQ(json::parse(bridge::CallExternal(4, "missing", "[]")).value("error", ""), "方法[missing]未注册，请检查！");
  EXPECT_EQ(bridge::CallExternal(4, "nobody", "[1]"), "{}");  // unserved: undefined, no error
  EXPECT_TRUE(plugin_->calls.empty());
  // Undoes the registration made above. A failing EXPECT still reaches this line, whereas a
  // failing ASSERT would leave the test before it.
  corvell::UnregisterBrowseFunction("add");
}

// Module names are compared with case, unlike the window commands: "calc" misses "Calc", falls
// through to the configuration and never reaches the plug-in.
TEST_F(PageBridge, ModuleListMatchesExactlyElseConfiguration) {
  RegisterModuleBrowser({"Calc"});
  plugin_->answer = [](const char*, corvell::IWebValues*, corvell::IWebValue* r, corvell::TRunScriptProc, void*) {
    r->SetIntValue(1);
    return 0;
  };
  EXPECT_EQ(bridge::CallExternal(1, "Calc", "[]"), R"({"value":1})");
  EXPECT_EQ(bridge::CallExternal(1, "calc", "[]"), "{}");  // not in the list: the configuration, unserved
  EXPECT_THAT(plugin_->calls, ElementsAre("Calc"));
}

TEST_F(PageBridge, RecordsNewestFirstAndIdZeroBinds) {
  int a = 0, b = 0, c = 0;
  EXPECT_FALSE(bridge::FindBrowser(5));
  bridge::RegisterBrowser(&a, 5, nullptr, nullptr);
  bridge::RegisterBrowser(&b, 5, nullptr, nullptr);
  // Two records share id 5, and the newer one wins.
  EXPECT_EQ(bridge::FindBrowser(5)->browser, &b);
  bridge::RegisterBrowser(&c, 0, nullptr, nullptr);
  EXPECT_FALSE(bridge::FindBrowser(-100));  // no binding for the no-browser id
  // This has to come before the next lookup of 5: while c still has id 0, a search for 5 would
  // meet it first and bind it to 5 instead of finding b.
  EXPECT_EQ(bridge::FindBrowser(7)->browser, &c);  // the 0 record takes 7
  EXPECT_EQ(bridge::FindBrowser(7)->id, 7);
  EXPECT_EQ(bridge::FindBrowser(5)->browser, &b);
  // No record has id 0 any more, so an unknown id finds nothing to bind.
  EXPECT_FALSE(bridge::IsBrowserRegistered(8));
  bridge::UnregisterBrowser(&b);
  // With b gone the older record for the same id shows again, so registering b had hidden a and
  // not replaced it.
  EXPECT_EQ(bridge::FindBrowser(5)->browser, &a);
  bridge::UnregisterBrowser(&a);
  bridge::UnregisterBrowser(&c);
  EXPECT_FALSE(bridge::IsBrowserRegistered(5));
  EXPECT_FALSE(bridge::IsBrowserRegistered(7));
}

TEST_F(PageBridge, RunScriptGoesToTheRecordAndNotAfterItIsGone) {
  std::vector<std::string> ran;
  int data = 0;
  bridge::RegisterBrowser(&browser_, 3,
                          [&](void* d, const std::string& code, const std::string& url) {
                            EXPECT_EQ(d, &data);
                            ran.push_back(code + "@" + url);
                          },
                          &data);
  // The kept value stands for id 3 and not for the record, so using it after UnregisterBrowser is
  // just a lookup that finds nothing, and "d()" never runs.
  void* kept = bridge::RunScriptDataOf(3);
  // A null url reaches the callback as an empty string, hence "a()@" in the result.
  bridge::RunScriptForPlugin(kept, "a()", nullptr);
  bridge::RunScript(3, "b()", "x");
  bridge::RunScript(4, "c()", "x");
  bridge::UnregisterBrowser(&browser_);
  bridge::RunScriptForPlugin(kept, "d()", "");  // a plug-in that kept the pair
  EXPECT_THAT(ran, ElementsAre("a()@", "b()@x"));
}

TEST_F(PageBridge, ExternalNames) {
  EXPECT_FALSE(bridge::ExternalNamesFor(1));  // no list yet
  std::vector<std::string> six(std::begin(bridge::kWindowCommandNames), std::end(bridge::kWindowCommandNames));
  // The empty text fails to load, yet the call still creates the list, which turns nullopt into an
  // empty vector.
  bridge::RegisterExternalFuncs(nullptr, "", false, {});
  EXPECT_EQ(bridge::ExternalNamesFor(1), std::vector<std::string>{});  // a list, empty
  bridge::RegisterExternalFuncs(nullptr, "", false, six);
  bridge::RegisterExternalFuncs(nullptr, "", false, six);
  EXPECT_EQ(bridge::ExternalNamesFor(1), six);
  // The names passed in are added first, "x" once, then the configured ones in lower case.
  // Duplicates are compared with case, so "windowmove" joins the existing "windowMove" and the
  // list grows from six to ten.
  bridge::RegisterExternalFuncs(reinterpret_cast<win::HMODULE>(0x10), "Alpha,windowMove,beta", true, {"x", "x"});
  std::vector<std::string> all = six;
  for (const char* n : {"x", "alpha", "windowmove", "beta"}) all.push_back(n);
  EXPECT_EQ(bridge::ExternalNames(), all);
  // A failing configuration adds only the names.
  bridge::RegisterExternalFuncs(nullptr, "{bad", false, {"y"});
  all.push_back("y");
  EXPECT_EQ(bridge::ExternalNames(), all);

  // A module list replaces the shared names for that browser alone; id 3 has no record and still
  // gets the shared list. Removing the module brings browser 2 back to it.
  RegisterModuleBrowser({"m1", "m2"}, 2);
  EXPECT_EQ(bridge::ExternalNamesFor(2), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(bridge::ExternalNamesFor(3), all);
  bridge::SetBrowserModule(&browser_, std::nullopt);
  EXPECT_EQ(bridge::ExternalNamesFor(2), all);
}

TEST_F(PageBridge, WindowCommands) {
  TRecordingSink sink;
  bridge::SetWindowCommands(&sink);
  std::uint64_t now = 50000;
  // The lambda reads now by reference, so adding to the variable moves the bridge's time without
  // sleeping.
  bridge::SetTickClock([&] { return now; });
  // The module lists two of the command names on purpose, to show that the window commands are
  // tried before any plug-in.
  RegisterModuleBrowser({"windowMove", "windowClose"});

  EXPECT_EQ(bridge::CallExternal(1, "windowMove", "[]"), "{}");
  EXPECT_EQ(bridge::CallExternal(1, "WINDOWMIN", "[]"), "{}");
  EXPECT_EQ(bridge::CallExternal(1, "windowclose", "[]"), "{}");
  EXPECT_EQ(bridge::CallExternal(1, "windowColor", R"(["#f00"])"), "{}");  // logged only
  EXPECT_EQ(bridge::CallExternal(1, "windowResize", "[400, 300]"), "{}");
  EXPECT_EQ(bridge::CallExternal(1, "windowResize", "[400, 300, true]"), "{}");
  EXPECT_EQ(bridge::CallExternal(1, "windowResize", "[400, 300, false]"), "{}");
  // A missing height and a zero width are both dropped: neither adds a line to sink.seen, though
  // the reply is the usual "{}".
  EXPECT_EQ(bridge::CallExternal(1, "windowResize", "[400]"), "{}");
  EXPECT_EQ(bridge::CallExternal(1, "windowResize", "[0, 300]"), "{}");
  EXPECT_TRUE(plugin_->calls.empty());  // the module's own names never reach it

  // windowMax: a second toggle within 1000 ms is ignored, per window.
  bridge::CallExternal(1, "windowMax", "[]");
  now += 999;
  bridge::CallExternal(1, "windowMax", "[]");
  bridge::CallExternal(2, "windowMax", "[]");
  now += 1;
  bridge::CallExternal(1, "windowMax", "[]");
  EXPECT_THAT(sink.seen, ElementsAre("move 1", "min 1", "close 1", "resize 1 400x300",
                                     "resize 1 400x300 centre", "resize 1 400x300", "max 1", "max 2", "max 1"));

  sink.seen.clear();
  // The whole name has to match; sharing a beginning with "windowMax" is not enough.
  EXPECT_FALSE(bridge::RunWindowCommand(1, "windowMaximise", nullptr));
  EXPECT_TRUE(bridge::RunWindowCommand(1, "windowClose", nullptr));
  // The true result says that the name was recognised, not that anything was done, so it stays
  // true without a sink.
  bridge::SetWindowCommands(nullptr);
  EXPECT_TRUE(bridge::RunWindowCommand(1, "windowClose", nullptr));  // no sink: logged only
  EXPECT_THAT(sink.seen, ElementsAre("close 1"));
}

}  // namespace
