// The runtime linked into the test program, with a recording factory behind the window
// class "TavrinSorrelClass".
#include "baseservice/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fakes.h"
#include "sorrel/protocol.h"
#include "win/bstr.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/wndclass.h"

extern "C" {
// The runtime's exports, declared by hand. C linkage carries no parameter types, so a signature
// that differs from the definition would still link, and both have to be changed together.
void ServicesInit_50F165E61988(const char* params);
void SetAppHandle_50F165E61988(uintptr_t handle);
void SetServiceFactory_50F165E61988(intptr_t value);
const sorrel::ServiceClass* GetServiceClass_50F165E61988(const char* key, char** message);
void ServicesFinal_50F165E61988();
}

namespace {

using namespace runtime_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Does not own the factory. The fixture's Ref does, and TearDown sets this to null before that Ref
// goes.
FakeFactory* g_fake = nullptr;
std::atomic<int> g_getterCalls{0};

// Passes the factory out with a reference for the caller, who has to release it. The count shows
// how often the runtime really asks.
void FakeGetter(sorrel::IServiceFactory** out) noexcept {
  ++g_getterCalls;
  *out = g_fake;
  if (g_fake) g_fake->AddRef();
}
// Registered by address in place of a window procedure. It has static storage because the runtime
// goes on using it after the class has been unregistered.
sorrel::TServiceFactoryGetterRecord g_record{&FakeGetter, nullptr};
int g_instance;  // the fake library's instance handle

// Both getters live as long as the program and cache what they get, so the fixture resets them
// after each test. The text is what their exception carries when no object can be had.
baseservice::TSingletonGetter<ISample> g_sampleGetter{"创建接口失败！"};
baseservice::TNamedSingletonGetter<ISample> g_namedGetter{"创建公共函数集组件接口失败！"};

// The text of an export's out message, freed.
std::string Take(char* message) {
  std::string text = win::BstrToString(message);
  win::SysFreeString(message);
  return text;
}

// Gives each test a new recording factory that the runtime finds through the window class, as it
// would find the real library.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes the runtime forget the getter procedure and class list it may have kept, so that this
    // test's lookups start afresh.
    baseservice::FinalizeModuleRuntime();
    factory = Ref<FakeFactory>(new FakeFactory());
    g_fake = factory.get();
    g_getterCalls = 0;
    win::WNDCLASS wc;
    wc.lpszClassName = sorrel::SorrelWindowClassName;
    wc.lpfnWndProc = &g_record;
    wc.hInstance = &g_instance;
    ASSERT_NE(win::RegisterClass(wc), 0);
  }
  // The cached objects and the runtime's own references go first, while the factory still exists.
  // Only then are the class and the bare pointer taken away.
  void TearDown() override {
    g_sampleGetter.Reset();
    g_namedGetter.Reset();
    baseservice::FinalizeModuleRuntime();
    win::UnregisterClass(sorrel::SorrelWindowClassName, &g_instance);
    g_fake = nullptr;
  }
  Ref<FakeFactory> factory;
};

// Procedures that record their names.
std::vector<std::string> g_sequence;
void InitA() { g_sequence.push_back("initA"); }
void InitB() {
  g_sequence.push_back("initB");
  throw std::runtime_error("registration failed");
}
void InitC() { g_sequence.push_back("initC"); }
void FinalA() { g_sequence.push_back("finalA"); }
void FinalB() {
  g_sequence.push_back("finalB");
  // Not derived from std::exception, so running the remaining procedures depends on catching
  // everything.
  throw 42;
}
void FinalC() { g_sequence.push_back("finalC"); }

TEST_F(RuntimeTest, ListsKeepOneEntryPerProcedureAndRunInOrder) {
  g_sequence.clear();
  baseservice::AddServiceInitProc(&InitA);
  baseservice::AddServiceInitProc(&InitA);  // a second time: still one entry
  baseservice::AddServiceInitProc(nullptr);  // never added
  baseservice::AddServiceInitProc(&InitB);
  baseservice::AddServiceInitProc(&InitC);
  baseservice::AddServiceFinalProc(&FinalA);
  baseservice::AddServiceFinalProc(&FinalB);
  baseservice::AddServiceFinalProc(nullptr);
  baseservice::AddServiceFinalProc(&FinalC);
  baseservice::AddServiceFinalProc(&FinalC);

  ServicesInit_50F165E61988("SERVICEDLL=/x/m/Ashmeld.so;");
  // The throwing registration does not keep the later one from running.
  EXPECT_THAT(g_sequence, ElementsAre("initA", "initB", "initC"));
  g_sequence.clear();
  // Finalization runs in the reverse order of adding, and FinalC appears once although it was
  // added twice.
  ServicesFinal_50F165E61988();
  EXPECT_THAT(g_sequence, ElementsAre("finalC", "finalB", "finalA"));
}

// The folder is the path up to and including its last slash, and empty if there is none. The cases
// share one runtime, so those expecting "" also show that a path from an earlier case does not
// linger.
TEST_F(RuntimeTest, ServicesInitKeepsTheServicePath) {
  struct Case {
    const char* params;
    const char* path;
    const char* folder;
  } cases[] = {
      {"a=1;SERVICEDLL=/x/m/Ashmeld.so;b=2", "/x/m/Ashmeld.so", "/x/m/"},
      {"SERVICEDLL=/x/m/Ashmeld.so", "/x/m/Ashmeld.so", "/x/m/"},
      {"a=1;b=2", "", ""},
      {"servicedll=/x/m/Ashmeld.so;", "", ""},  // the name is case-sensitive
      {"", "", ""},
      {nullptr, "", ""},
      {"SERVICEDLL=Ashmeld.so;", "Ashmeld.so", ""},
      {"SERVICEDLL=;", "", ""},
  };
  g_sequence.clear();
  // Added once for all cases: running the list does not use it up. The check for initA alone also
  // needs a list without procedures left over from other tests.
  baseservice::AddServiceInitProc(&InitA);
  for (const Case& c : cases) {
    g_sequence.clear();
    ServicesInit_50F165E61988(c.params);
    EXPECT_EQ(baseservice::GetServicePath(), c.path) << (c.params ? c.params : "(null)");
    EXPECT_EQ(baseservice::GetServiceFolder(), c.folder) << (c.params ? c.params : "(null)");
    EXPECT_THAT(g_sequence, ElementsAre("initA"));  // registrations run either way
  }
}

// The name followed by "=" is searched for as plain text, so the value may itself contain "=". An
// empty name answers "" and does not match the first "=" it could find.
TEST(ReadInitParam, FirstOccurrenceUpToTheSemicolon) {
  struct Case {
    const char* text;
    const char* name;
    const char* value;
  } cases[] = {
      {"a=1;b=2", "a", "1"},
      {"a=1;b=2", "b", "2"},
      {"a=1;a=2", "a", "1"},
      {"a=1;b=2", "c", ""},
      {"a=1;b=2", "", ""},
      {"A=1", "a", ""},
      {"xa=1;a=2", "a", "1"},  // "a=" occurs first inside "xa="
      {"a=x=y;", "a", "x=y"},
      {"a=", "a", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(baseservice::ReadInitParam(c.text, c.name), c.value) << c.text << " / " << c.name;
}

TEST_F(RuntimeTest, GetServiceClassAnswersRegisteredKeys) {
  const std::string key = sorrel::GUIDToString(ISample::IID);
  // These lambdas capture nothing, so they convert to the plain function pointers that the lists
  // hold.
  baseservice::AddServiceInitProc([] { baseservice::RegisterServiceClass(ISample::IID, &SampleClass); });
  baseservice::AddServiceFinalProc([] { baseservice::UnregisterServiceClass(ISample::IID); });
  ServicesInit_50F165E61988("SERVICEDLL=/x/m/Ashmeld.so;");

  struct Case {
    std::string key;
    const sorrel::ServiceClass* cls;
    std::string message;
  } cases[] = {
      {key, &SampleClass, ""},
      {win::AsciiLower(key), &SampleClass, ""},
      {"{00000000-0000-0000-0000-000000000001}", nullptr,
       "{00000000-0000-0000-0000-000000000001}服务不存在或尚未注册！"},
      {"", nullptr, "服务不存在或尚未注册！"},
  };
  for (const Case& c : cases) {
    // The starting value is no valid string, so the export has to overwrite it without reading or
    // freeing it.
    char* message = reinterpret_cast<char*>(1);  // whatever the caller's variable held
    EXPECT_EQ(GetServiceClass_50F165E61988(c.key.c_str(), &message), c.cls) << c.key;
    // Success also produces a string, an empty one, so the caller has something to free in both
    // cases.
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(Take(message), c.message);
  }
  EXPECT_EQ(GetServiceClass_50F165E61988(key.c_str(), nullptr), &SampleClass);

  // Runs the final procedure added above, which removes the key, so the lookup that succeeded
  // before now fails with the usual message.
  ServicesFinal_50F165E61988();
  char* message = nullptr;
  EXPECT_EQ(GetServiceClass_50F165E61988(key.c_str(), &message), nullptr);
  EXPECT_EQ(Take(message), key + "服务不存在或尚未注册！");
}

// The fake class list throws inside the lookup. The export returns null and passes the exception's
// text on as its message, with no exception leaving the C function.
TEST_F(RuntimeTest, GetServiceClassTurnsAFailureIntoItsMessage) {
  factory->classList->failIndexOf = true;
  char* message = nullptr;
  EXPECT_EQ(GetServiceClass_50F165E61988("{x}", &message), nullptr);
  EXPECT_EQ(Take(message), "class list broken");
}

TEST_F(RuntimeTest, RegisteringAKeyTwiceReplacesTheClass) {
  const std::string key = sorrel::GUIDToString(ISample::IID);
  baseservice::RegisterServiceClass(ISample::IID, &SampleClass);
  // The lower-case key matches the existing entry, so only its class is exchanged. The list keeps
  // one item, under the text with which it was first added.
  baseservice::RegisterServiceClassByKey(win::AsciiLower(key), &OtherClass);
  ASSERT_EQ(factory->classList->items.size(), 1u);
  EXPECT_EQ(factory->classList->items[0].first, key);
  EXPECT_EQ(factory->classList->items[0].second, &OtherClass);

  baseservice::RegisterServiceClassByKey("", &SampleClass);  // ignored
  EXPECT_EQ(factory->classList->items.size(), 1u);

  baseservice::UnregisterServiceClassByKey("{unknown}");  // nothing to remove
  baseservice::UnregisterServiceClass(ISample::IID);
  EXPECT_THAT(factory->classList->items, IsEmpty());
  baseservice::UnregisterServiceClass(ISample::IID);  // not there any more: nothing happens
}

TEST_F(RuntimeTest, RegistrationFailuresPropagateUnregistrationFailuresDoNot) {
  factory->classList->failAdd = true;
  EXPECT_THROW(baseservice::RegisterServiceClass(ISample::IID, &SampleClass), std::runtime_error);
  // From here on the lookup itself throws, and unregistering has to swallow that.
  factory->classList->failIndexOf = true;
  EXPECT_NO_THROW(baseservice::UnregisterServiceClass(ISample::IID));
}

TEST_F(RuntimeTest, TheClassListIsFetchedOnceAndKept) {
  Ref<sorrel::INamedClassList> a, b;
  baseservice::GetServiceClassList(a);
  baseservice::GetServiceClassList(b);
  EXPECT_EQ(a.get(), static_cast<sorrel::INamedClassList*>(factory->classList.get()));
  EXPECT_EQ(a, b);
  // The second call was answered from the reference that the runtime kept, without another request
  // to the system objects.
  EXPECT_EQ(factory->objects->asked.load(), 1);
}

TEST_F(RuntimeTest, TheGetterProcedureIsLookedUpOnceAndAskedEveryTime) {
  Ref<sorrel::IServiceFactory> f;
  baseservice::GetServiceFactory(f);
  EXPECT_EQ(f.get(), static_cast<sorrel::IServiceFactory*>(factory.get()));
  // Gone from the class table, the kept procedure still leads to the factory.
  ASSERT_TRUE(win::UnregisterClass(sorrel::SorrelWindowClassName, &g_instance));
  EXPECT_TRUE(baseservice::ServiceFactoryExists());
  baseservice::GetServiceFactory(f);
  EXPECT_TRUE(f);
  // Two GetServiceFactory calls and one ServiceFactoryExists call make three: the existence check
  // asks the getter as well, so it notices when a kept procedure no longer yields a factory.
  EXPECT_EQ(g_getterCalls.load(), 3);
  // Puts the class back so that TearDown finds it registered, as SetUp left it.
  win::WNDCLASS wc;
  wc.lpszClassName = sorrel::SorrelWindowClassName;
  wc.lpfnWndProc = &g_record;
  wc.hInstance = &g_instance;
  ASSERT_NE(win::RegisterClass(wc), 0);
}

// Errors get through whatever IsActive says. The text with the bracketed prefix arrives by ErrorW,
// while the plain and the empty one arrive by Error.
TEST_F(RuntimeTest, InactiveDebuggerReceivesOnlyErrors) {
  RecordingDebugger& d = *factory->debugger;
  d.active = false;
  baseservice::DebugLog("log");
  baseservice::DebugLogFmt("fmt %d", {1});
  baseservice::DebugEnter("TX.Run");
  baseservice::DebugLeave("TX.Run");
  baseservice::DebugError("[TX.Run]异常：boom");
  baseservice::DebugError("plain");
  baseservice::DebugError("");
  EXPECT_THAT(d.Calls(), ElementsAre("ErrorW:[TX.Run]异常：boom", "Error:plain", "Error:"));
}

TEST_F(RuntimeTest, ActiveDebuggerReceivesEverything) {
  RecordingDebugger& d = *factory->debugger;
  d.active = true;
  baseservice::DebugLog("log", "src");
  baseservice::DebugLogFmt("对象[%s]的引用计数[%d]加1，现在为[%d]", {"TFoo", 1, 2});
  baseservice::DebugLogFmt("bad %d", {"text"});  // does not fit: logged as it stands
  baseservice::DebugEnter("TX.Run");
  baseservice::DebugLeave("TX.Run");
  baseservice::DebugError("x");
  // Only the first entry has a source after the bar. The calls that name none pass an empty one.
  EXPECT_THAT(d.Calls(), ElementsAre("Log:log|src", "Log:对象[TFoo]的引用计数[1]加1，现在为[2]", "Log:bad %d",
                                     "EnterMethod:TX.Run", "LeaveMethod:TX.Run", "Error:x"));
}

TEST(FormatText, FillsTheValuesIn) {
  struct Case {
    const char* format;
    std::vector<baseservice::TFormatArg> args;
    const char* result;
  };
  // A width pads on the left, or on the right after a minus sign, and a precision means at least
  // that many digits for an integer but at most that many characters for a text. Hexadecimal comes
  // out in upper case for %x too, and %n groups thousands and rounds to two places.
  const Case cases[] = {
      {"%s=%d", {"a", 5}, "a=5"},
      {"%5d|%-5d|%.3d", {42, 42, 7}, "   42|42   |007"},
      {"%x %X %u", {255u, 255, 7u}, "FF FF 7"},
      {"%.2f %f %n", {3.14159, 2.0, 1234567.891}, "3.14 2.00 1,234,567.89"},
      {"%.3s|%6s", {"abcdef", "ab"}, "abc|    ab"},
      {"100%%", {}, "100%"},
      {"%d", {-12}, "-12"},
      {"%n", {-1234.5}, "-1,234.50"},
  };
  for (const Case& c : cases) {
    std::string out;
    // The length of a braced argument list is fixed in the source, so each length is spelled out.
    // The rows hold at most three values, and a longer one would need another case here.
    switch (c.args.size()) {
      case 0: out = baseservice::FormatText(c.format, {}); break;
      case 1: out = baseservice::FormatText(c.format, {c.args[0]}); break;
      case 2: out = baseservice::FormatText(c.format, {c.args[0], c.args[1]}); break;
      default: out = baseservice::FormatText(c.format, {c.args[0], c.args[1], c.args[2]}); break;
    }
    EXPECT_EQ(out, c.result) << c.format;
  }
  // %d is given 1.5 and the others the integer 3, so the first three fail on the type of the
  // value. The rest have a missing or unknown conversion letter.
  for (const char* bad : {"%d", "%s", "%f", "%", "%q", "%5"})
    EXPECT_THROW(baseservice::FormatText(bad, {bad[1] == 'd' ? baseservice::TFormatArg(1.5) : baseservice::TFormatArg(3)}),
                 std::invalid_argument)
        << bad;
  EXPECT_THROW(baseservice::FormatText("%d %d", {1}), std::invalid_argument);
}

TEST_F(RuntimeTest, SingletonGetterAsksTheFactoryUntilItHoldsOne) {
  factory->classList->Add(sorrel::GUIDToString(ISample::IID), &SampleClass);
  // The counter covers the whole process, so only the difference tells what this test created.
  const int before = TSample::created;
  Ref<ISample> a = g_sampleGetter.Get();
  ASSERT_TRUE(a);
  EXPECT_EQ(TSample::created - before, 1);
  // The order matters: a registered object is looked for first, and a new one is registered only
  // after it has been created.
  EXPECT_THAT(factory->calls, ElementsAre("GetSingleton", "CreateService:" + sorrel::GUIDToString(ISample::IID),
                                          "RegisterSingleton"));
  EXPECT_EQ(factory->locks.load(), 1);
  EXPECT_EQ(factory->unlocks.load(), 1);

  const size_t asked = factory->calls.size();
  Ref<ISample> b = g_sampleGetter.Get();  // the cache answers
  EXPECT_EQ(a, b);
  EXPECT_EQ(factory->calls.size(), asked);
  EXPECT_EQ(factory->singletons.count(sorrel::GUIDToString(ISample::IID)), 1u);
}

TEST_F(RuntimeTest, SingletonGetterReturnsTheRegisteredSingleton) {
  // Another module registered the object already: no creation.
  Ref<IInterface> theirs = Ref<IInterface>::Adopt(NewSample());
  factory->RegisterSingleton(ISample::IID, theirs.get());
  // Forgets the RegisterSingleton entry that the line above recorded, so that only the getter's
  // own calls are compared.
  factory->calls.clear();
  Ref<ISample> mine = g_sampleGetter.Get();
  EXPECT_EQ(static_cast<IInterface*>(mine.get()), theirs.get());
  EXPECT_THAT(factory->calls, ElementsAre("GetSingleton"));
}

TEST_F(RuntimeTest, RefusedCreationRaisesAndTheNextCallTriesAgain) {
  factory->classList->Add(sorrel::GUIDToString(ISample::IID), &SampleClass);
  factory->refuse = true;
  try {
    g_sampleGetter.Get();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "创建接口失败！");
  }
  EXPECT_FALSE(g_sampleGetter.Cached());
  EXPECT_EQ(factory->registers.load(), 0);
  // The lock must be given back on the failing path too, or the next caller on another thread
  // would wait for ever.
  EXPECT_EQ(factory->locks.load(), factory->unlocks.load());
  // The failure was not remembered: the same getter now asks again and caches what it gets.
  factory->refuse = false;
  EXPECT_TRUE(g_sampleGetter.Get());
  EXPECT_TRUE(g_sampleGetter.Cached());
}

TEST_F(RuntimeTest, ABrokenClassIsARefusedCreation) {
  // The class is found, but its create function returns null. The factory then answers false, just
  // as if it had refused.
  factory->classList->Add(sorrel::GUIDToString(ISample::IID), &BrokenClass);
  EXPECT_THROW(g_sampleGetter.Get(), std::runtime_error);
  EXPECT_FALSE(g_sampleGetter.Cached());
}

// The class is still found by the plain interface key. The name only decides under which key the
// finished object is stored, here the GUID text with "/Default" behind it.
TEST_F(RuntimeTest, NamedSingletonGetterUsesTheNameDefault) {
  factory->classList->Add(sorrel::GUIDToString(ISample::IID), &SampleClass);
  Ref<ISample> a = g_namedGetter.Get();
  ASSERT_TRUE(a);
  EXPECT_THAT(factory->calls,
              ElementsAre("GetNamedSingleton:Default", "CreateNamedService:Default", "RegisterNamedSingleton:Default"));
  Ref<ISample> b = g_namedGetter.Get();
  EXPECT_EQ(a, b);
  EXPECT_EQ(factory->calls.size(), 3u);
  // The unnamed singleton is another object.
  EXPECT_NE(g_sampleGetter.Get(), a);
}

TEST_F(RuntimeTest, GetterCacheHoldsAReferenceUntilReset) {
  factory->classList->Add(sorrel::GUIDToString(ISample::IID), &SampleClass);
  // Two references remain after Get, one in the factory's map and one in the getter. Clearing the
  // map drops the first, and Reset drops the last and destroys the object.
  const int alive = TSample::alive;
  g_sampleGetter.Get();
  factory->singletons.clear();      // the factory lets go
  EXPECT_EQ(TSample::alive, alive + 1);  // the cache keeps it
  g_sampleGetter.Reset();
  EXPECT_EQ(TSample::alive, alive);
}

TEST_F(RuntimeTest, ThreadsCallingAFreshGetterAtOnceReceiveOneObject) {
  // Creation takes 30 ms in this class, which gives the other seven threads time to arrive before
  // an object is registered.
  factory->classList->Add(sorrel::GUIDToString(ISample::IID), &SlowClass);
  const int before = TSample::created;
  constexpr int kThreads = 8;
  std::vector<ISample*> seen(kThreads, nullptr);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      // The Ref is dropped at once, but the getter's cache keeps the object alive, so the bare
      // pointers stay comparable after the joins.
      seen[i] = g_sampleGetter.Get().get();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(TSample::created - before, 1);
  for (ISample* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST_F(RuntimeTest, AppHandleIsSavedOnceAndPutBackAtUnitEnd) {
  // Read and not taken to be 0, because the handle belongs to the process and this test can leave
  // it changed.
  const uintptr_t before = baseservice::GetModuleAppHandle();
  SetAppHandle_50F165E61988(0x1111);
  SetAppHandle_50F165E61988(0x2222);
  EXPECT_EQ(baseservice::GetModuleAppHandle(), 0x2222u);
  EXPECT_EQ(baseservice::GetSavedAppHandle(), before);  // the one it had at first
  SetServiceFactory_50F165E61988(12345);                // ignored
  baseservice::FinalizeModuleRuntime();
  EXPECT_EQ(baseservice::GetModuleAppHandle(), before != 0 ? before : 0x2222u);  // a saved 0 is not put back

  // Finalizing also forgot the saved handle, so this call saves the current one anew. If the
  // handle was 0 at the start, that is the 0x2222 left standing above, and it comes back after
  // 0x3333.
  SetAppHandle_50F165E61988(0x2222);
  SetAppHandle_50F165E61988(0x3333);
  EXPECT_EQ(baseservice::GetSavedAppHandle(), before != 0 ? before : 0x2222u);
  baseservice::FinalizeModuleRuntime();
  EXPECT_EQ(baseservice::GetModuleAppHandle(), before != 0 ? before : 0x2222u);
}

TEST(ModuleFile, IsTheProgramWhenLinkedIntoIt) {
  // The runtime is part of the executable here, so its own module is the program and not a shared
  // library.
  EXPECT_EQ(baseservice::GetModulePathName(), win::ProgramPath());
  EXPECT_EQ(baseservice::GetModuleFolder(), win::ProgramDir());
}

// Without the window class, nothing leads to a factory.
class NoFactoryTest : public ::testing::Test {
 protected:
  // Only the runtime's kept state is cleared and no class is registered, so each lookup has to end
  // without a factory.
  void SetUp() override { baseservice::FinalizeModuleRuntime(); }
  void TearDown() override { baseservice::FinalizeModuleRuntime(); }
};

TEST_F(NoFactoryTest, EverythingQuietlyDoesNothingAndGettersRaise) {
  win::WNDCLASS wc;
  // Checks the precondition: a class left registered by another test would lead the runtime to a
  // factory after all.
  ASSERT_FALSE(win::GetClassInfo(nullptr, sorrel::SorrelWindowClassName, &wc));
  Ref<sorrel::IServiceFactory> f;
  baseservice::GetServiceFactory(f);
  EXPECT_FALSE(f);
  EXPECT_FALSE(baseservice::ServiceFactoryExists());
  Ref<sorrel::IDebugger> d;
  baseservice::GetServiceDebugger(d);
  EXPECT_FALSE(d);
  Ref<sorrel::INamedClassList> list;
  baseservice::GetServiceClassList(list);
  EXPECT_FALSE(list);
  EXPECT_NO_THROW(baseservice::RegisterServiceClass(ISample::IID, &SampleClass));
  EXPECT_NO_THROW(baseservice::UnregisterServiceClass(ISample::IID));
  baseservice::DebugLog("x");
  baseservice::DebugError("[x]");
  baseservice::DebugEnter("x");
  char* message = nullptr;
  // Without a class list the answer is the same as for an unknown key, so a caller cannot tell the
  // two apart.
  EXPECT_EQ(GetServiceClass_50F165E61988("{k}", &message), nullptr);
  EXPECT_EQ(Take(message), "{k}服务不存在或尚未注册！");
  try {
    // The getter has no cached object, since RuntimeTest resets it after each test. A missing
    // factory raises the same text as a refused creation.
    g_sampleGetter.Get();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "创建接口失败！");
  }
}

}  // namespace
