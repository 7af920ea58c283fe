/*
 * Drives the plug-in base through registered functions and checks how results are stored, how long
 * the serving objects live, what failures report, which thread runs a call and what reaches the
 * log. TestClass describes TTest and its methods; the fixture registers them by name, and Call
 * sends one through a plug-in object to a TTest made or kept for it. The registry and the log
 * folder are shared by the whole program, so the fixture sets both up and undoes them around each
 * test.
 */
#include "browser/plugin/browsepluginbase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "browser/plugin/webvalues.h"

namespace {

using corvell::TReturnKind;
using corvell::TWebVariant;

// These run on across tests and are not set back, so a test notes them at its start and compares
// differences.
std::atomic<int> g_made{0}, g_freed{0};
// Written by Where on the thread that runs it and read after the call has returned.
std::thread::id g_callThread;

class TTest : public corvell::TAppCefInterface {
 public:
  TTest() { ++g_made; }
  ~TTest() override { ++g_freed; }
  // Counts within one object, so a rising number proves that the same object served the calls.
  int calls = 0;
};

std::shared_ptr<const corvell::TAppCefClassInfo> TestClass() {
  auto i = std::make_shared<corvell::TAppCefClassInfo>();
  i->className = "TTest";
  i->create = [] { return std::make_unique<TTest>(); };
  // Wraps a function written for TTest into the general method signature. The static_cast holds
  // because create makes nothing but TTest objects, and f is captured by copy because the
  // parameter is gone when the method is called.
  auto add = [&](const char* name, TReturnKind kind, std::function<TWebVariant(TTest&, const std::vector<TWebVariant>&)> f) {
    i->methods.push_back({name, {kind, [f](corvell::TAppCefInterface& self, const std::vector<TWebVariant>& a) {
                                   return f(static_cast<TTest&>(self), a);
                                 }}});
  };
  // Answers the integer 1 on purpose: the declared Boolean kind has to turn it into a bool that
  // reads "True".
  add("IsOk", TReturnKind::Boolean, [](TTest&, const auto&) { return TWebVariant(std::int32_t(1)); });
  add("Name", TReturnKind::String, [](TTest&, const auto& a) {
    return TWebVariant("n:" + (a.empty() ? std::string() : corvell::WebVariantToString(a[0])));
  });
  // 4294967295 is the largest unsigned 32-bit number and does not fit the int32 used elsewhere, so
  // it travels as text and is stored as unsigned.
  add("Big", TReturnKind::Cardinal, [](TTest&, const auto&) { return TWebVariant(std::string("4294967295")); });
  add("Ratio", TReturnKind::Real, [](TTest&, const auto&) { return TWebVariant(0.5); });
  add("Shape", TReturnKind::Other, [](TTest&, const auto&) { return TWebVariant(std::int32_t(3)); });
  add("Count", TReturnKind::Integer, [](TTest& t, const auto&) { return TWebVariant(std::int32_t(++t.calls)); });
  // The return type must be written out: a body that just throws would be deduced as void and
  // would not fit the function type.
  add("Boom", TReturnKind::Integer, [](TTest&, const auto&) -> TWebVariant { throw std::runtime_error("it broke"); });
  add("Where", TReturnKind::Integer, [](TTest&, const auto&) {
    g_callThread = std::this_thread::get_id();
    return TWebVariant(std::int32_t(7));
  });
  return i;
}

class TCountingPlugin : public corvell::TDefaultBrowsePlugin {
 public:
  int finalized = 0;

 protected:
  void DoFinalize() override { ++finalized; }
};

class BrowsePluginBase : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/browseplugin-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    corvell::SetBrowsePluginLogFolder(dir_);
    const auto info = TestClass();
    // "bar" is registered although TTest has no such method, which gives the failure test a name
    // that is found in the registry but not in the class.
    for (const char* name : {"IsOk", "Name", "Big", "Ratio", "Shape", "Boom", "Where", "bar"})
      corvell::RegisterBrowseFunction(name, 0, info);
    corvell::RegisterBrowseFunction("Count", corvell::kKeepInstance, info);
    // The object starts with a count of 0 and the Ref takes the first reference; the Ref frees it
    // later, so nothing here deletes it.
    plugin_ = sorrel::Ref<corvell::IBrowsePlugin>(new TCountingPlugin);
  }
  void TearDown() override {
    plugin_.Reset();
    // Empties the registry, and with it the kept Count object, so the next test starts counting at
    // 1 again.
    corvell::FreeBrowsePluginBase();
    corvell::SetBrowsePluginLogFolder("");
    std::filesystem::remove_all(dir_);
  }
  // Each call passes a single argument, the integer 5, which is why Name answers "n:5". The result
  // may be null.
  int Call(const char* name, corvell::IWebValue* result, bool async = false) {
    auto args = corvell::NewWebValues();
    args->Add("a")->SetIntValue(5);
    return async ? plugin_->InvokFuncAsync(name, args.get(), result, nullptr, nullptr)
                 : plugin_->InvokFunc(name, args.get(), result, nullptr, nullptr);
  }
  // Gives an empty text when no log file has been written yet.
  std::string Log() {
    std::ifstream in(corvell::BrowsePluginLogFile());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
  sorrel::Ref<corvell::IBrowsePlugin> plugin_;
};

TEST_F(BrowsePluginBase, ResultsAreStoredByTheDeclaredReturnKind) {
  // kind is the position of the stored type within the value's variant. "big" in small letters
  // also checks that names are found ignoring case, and Shape, declared as Other, must leave the
  // result undefined although its method answers 3.
  struct Case {
    const char* name;
    int kind;
    std::string text;
  } cases[] = {
      {"IsOk", corvell::wvkBool, "True"},
      {"Name", corvell::wvkString, "n:5"},
      {"big", corvell::wvkUInt, "4294967295"},
      {"Ratio", corvell::wvkDouble, "0.5"},
      {"Shape", corvell::wvkUndefined, ""},
  };
  for (const auto& c : cases) {
    auto result = corvell::NewResultWebValue();
    EXPECT_EQ(Call(c.name, result.get()), 0) << c.name;
    EXPECT_EQ(static_cast<int>(result->GetValue().index()), c.kind) << c.name;
    EXPECT_EQ(result->GetStringValue(), c.text) << c.name;
  }
  EXPECT_EQ(Call("Name", nullptr), 0);  // no result wanted
}

TEST_F(BrowsePluginBase, KeptInstancesAndOnesMadeForEachCall) {
  const int made = g_made, freed = g_freed;
  auto result = corvell::NewResultWebValue();
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(Call("Count", result.get()), 0);
    EXPECT_EQ(result->GetIntValue(), i);  // mode 1: one object keeps counting
  }
  EXPECT_EQ(g_made - made, 1);
  EXPECT_EQ(g_freed - freed, 0);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(Call("Name", result.get()), 0);
  // One kept Count object plus one for each of the two Name calls makes 3; the two Name objects
  // are already freed.
  EXPECT_EQ(g_made - made, 3);
  EXPECT_EQ(g_freed - freed, 2);  // freed after each call
  // TearDown calls this again, so it has to bear being called on an empty registry.
  corvell::FreeBrowsePluginBase();
  EXPECT_EQ(g_freed - freed, 3);  // the kept one goes with the registry
}

TEST_F(BrowsePluginBase, FailuresAnswerMinusOneWithTheirText) {
  auto result = corvell::NewResultWebValue();
  EXPECT_EQ(Call("foo", result.get()), -1);
  EXPECT_STREQ(plugin_->LastError(), "方法[foo]未注册，请检查！");
  EXPECT_EQ(Call("bar", result.get()), -1);
  EXPECT_STREQ(plugin_->LastError(), "类[TTest]中未找到方法[bar]，请检查！");
  // The exception must be caught inside the plug-in: InvokFunc is noexcept, and one that got out
  // would end the program.
  EXPECT_EQ(Call("Boom", result.get()), -1);
  EXPECT_TRUE(result->IsUndefined());
  const std::string log = Log();
  EXPECT_NE(log.find("】[TDefaultBrowsePlugin.DoInvokFunc]it broke"), std::string::npos) << log;
  // rfind from position 0 matches at the very start or not at all, so this checks that the log
  // opens with the time stamp's bracket.
  EXPECT_EQ(log.rfind("【", 0), 0u) << log;
}

TEST_F(BrowsePluginBase, AsyncCallsRunOnAnotherThreadAndReportFailure) {
  auto result = corvell::NewResultWebValue();
  // Preset to this thread, so the check below also fails if Where never ran.
  g_callThread = std::this_thread::get_id();
  EXPECT_EQ(Call("Where", result.get(), true), 0);
  // The result can be read at once: the asynchronous form still waits for the other thread to
  // finish.
  EXPECT_EQ(result->GetIntValue(), 7);
  EXPECT_NE(g_callThread, std::this_thread::get_id());
  EXPECT_EQ(Call("foo", result.get(), true), -1);
  EXPECT_STREQ(plugin_->LastError(), "方法[foo]未注册，请检查！");
}

TEST_F(BrowsePluginBase, InitializeFinalizeAndTheLog) {
  // The cast relies on SetUp having made a TCountingPlugin. The plain pointer takes no reference,
  // so the count below is still 1.
  auto* counting = static_cast<TCountingPlugin*>(plugin_.get());
  char buffer[256] = {};
  EXPECT_FALSE(plugin_->Initialized());
  EXPECT_EQ(plugin_->Initialize(42, buffer), 0);
  EXPECT_TRUE(plugin_->Initialized());
  EXPECT_EQ(counting->AppHandle(), 42u);
  plugin_->Finalize();
  // Calling Finalize a second time must not reach DoFinalize again, so the counter stays at 1.
  plugin_->Finalize();
  EXPECT_EQ(counting->finalized, 1);
  EXPECT_NE(std::string(plugin_->ModuleName()), "");
  EXPECT_EQ(plugin_->RefCount(), 1);

  // CR and LF each become one blank, hence the two blanks expected between the words, and the
  // value after "password=" must not appear.
  corvell::WriteBrowsePluginLog("two\r\nlines password=abc");
  const std::string log = Log();
  EXPECT_NE(log.find("two  lines"), std::string::npos) << log;
  EXPECT_EQ(log.find("abc"), std::string::npos) << log;
  const std::string file = corvell::BrowsePluginLogFile();
  EXPECT_EQ(file.rfind(dir_ + "Log/", 0), 0u) << file;
  EXPECT_NE(file.find("_日志_"), std::string::npos) << file;
}

// Needs no fixture and no registration, since the first use of the class registry adds
// TavrinAppCefClass itself.
TEST(AppCefClasses, CreateInstanceByName) {
  auto obj = corvell::TAppCefInterface::CreateInstance("TavrinAppCefClass");
  ASSERT_TRUE(obj);
  auto* tavrin = dynamic_cast<corvell::TavrinAppCefClass*>(obj.get());
  ASSERT_NE(tavrin, nullptr);
  EXPECT_EQ(tavrin->AppGetInvoiceSum(TWebVariant(std::int32_t(1))), "58");
  EXPECT_EQ(tavrin->AppShowForm(), 0);
  const auto info = corvell::FindAppCefClass("tavrinappcefclass");
  ASSERT_TRUE(info);
  ASSERT_NE(info->FindMethod("AppGetInvoiceSum"), nullptr);
  // Goes through the published method with the object passed as self, and must give the same "58"
  // as the direct call above.
  EXPECT_EQ(std::get<std::string>(info->FindMethod("AppGetInvoiceSum")->invoke(*obj, {TWebVariant(std::int32_t(1))})),
            "58");
  EXPECT_FALSE(corvell::TAppCefInterface::CreateInstance("TNoSuchClass"));
}

}  // namespace
