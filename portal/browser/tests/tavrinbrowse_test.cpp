// The browse control's engine choice and settings over a fake factory, and its placeholders
// without one.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "browser/tavrinbrowse.h"
#include "browser/webviewfactory.h"

namespace corvell {
namespace {

// QApplication keeps references to argc and argv, so they are static. One application serves all
// tests of the process and is not deleted. The platform is chosen before it is constructed,
// because Qt reads the variable then; a value set from outside stays in force.
void EnsureApp() {
  static int argc = 1;
  static char arg0[] = "tavrinbrowse_tests";
  static char* argv[] = {arg0, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

struct TOpened {
  TBrowserEngineKind kind;
  std::string url;
  bool moduleMode;
};

// Records each Open() with the address and mode the control had set by then, and counts its own
// destruction. It writes through references into the factory, so the factory has to outlive every
// engine. The tests keep to this: the factory is a fixture member and the controls are locals of
// the test body.
class TFakeEngine : public TTavrinBrowserBase {
 public:
  TFakeEngine(TTavrinBrowse& owner, TBrowserEngineKind kind, std::vector<TOpened>& log, int& freed)
      : TTavrinBrowserBase(owner), kind_(kind), log_(log), freed_(freed) {}
  ~TFakeEngine() override { ++freed_; }
  TBrowserEngineKind Kind() const override { return kind_; }
  std::uint64_t GetBrowserHandle() override { return 0; }
  void Back() override {}
  void Go() override {}
  void Refresh() override {}
  void New() override {}
  void Open() override { log_.push_back({kind_, Url, ModuleMode}); }

 private:
  TBrowserEngineKind kind_;
  std::vector<TOpened>& log_;
  int& freed_;
};

// Offers a local and an online engine only. Both kinds share one log and one counter, so the order
// of openings can be checked across an engine change.
class TFakeFactory : public IWebViewFactory {
 public:
  IWebView* CreateView(QWidget*) override { return nullptr; }
  std::unique_ptr<TTavrinBrowserBase> CreateLocalEngine(TTavrinBrowse& owner) override {
    return std::make_unique<TFakeEngine>(owner, TBrowserEngineKind::Webkit, opened, freed);
  }
  std::unique_ptr<TTavrinBrowserBase> CreateOnlineEngine(TTavrinBrowse& owner, int) override {
    return std::make_unique<TFakeEngine>(owner, TBrowserEngineKind::WebkitOnline, opened, freed);
  }
  std::uint64_t HandleOf(QWidget*) override { return 0; }
  std::string ExternalNames() override { return "windowMove,add"; }
  std::vector<TOpened> opened;
  int freed = 0;
};

class TavrinBrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    SetWebViewFactory(&factory);
  }
  // The registered pointer refers to a member of this fixture and must not stay behind for the
  // next test.
  void TearDown() override { SetWebViewFactory(nullptr); }
  TFakeFactory factory;
};

TEST_F(TavrinBrowseTest, SettingsPickTheEngineAndAnotherKindReplacesIt) {
  TTavrinBrowse b;
  b.IsLocal = true;
  b.Url = "/srv/web/app/index.html";
  b.Open();
  ASSERT_NE(b.Browser(), nullptr);
  EXPECT_EQ(b.Browser()->Kind(), TBrowserEngineKind::Webkit);
  TTavrinBrowserBase* first = b.Browser();
  // The address is opened again in the same engine, which adds a second entry to the log.
  b.Open();  // same kind: kept
  EXPECT_EQ(b.Browser(), first);
  EXPECT_EQ(factory.freed, 0);

  b.IsLocal = false;
  b.Url = "http://a\\b";
  b.Open();
  EXPECT_EQ(factory.freed, 1);
  EXPECT_EQ(b.Browser()->Kind(), TBrowserEngineKind::WebkitOnline);
  // Two local openings and one online. The local address in entry 0 was passed on unchanged.
  ASSERT_EQ(factory.opened.size(), 3u);
  EXPECT_EQ(factory.opened[2].url, "http://a/b");  // an online address with "\" opens with "/"
  EXPECT_EQ(factory.opened[0].url, "/srv/web/app/index.html");

  // IsIE decides over IsLocal. The fake factory makes no engine of this kind, so the log gets no
  // entry, but the replaced online engine is freed.
  b.IsIE = true;
  b.Open();
  EXPECT_EQ(b.Browser()->Kind(), TBrowserEngineKind::IE);
  EXPECT_EQ(factory.freed, 2);
}

TEST_F(TavrinBrowseTest, ModuleModeNeedsAHandleAbove32AndFunctions) {
  struct TCase {
    std::uint64_t handle;
    std::string funcs;
    bool moduleMode;
  };
  // The limit is exclusive: 33 passes and 32 does not. " , " holds only blanks and separators, so
  // it counts as no functions even with a large handle.
  const TCase cases[] = {{33, "a, b", true}, {32, "a", false}, {100, " , ", false}, {0, "", false}};
  for (const TCase& c : cases) {
    TTavrinBrowse b;
    b.IsLocal = true;
    b.ModuleHandle = c.handle;
    b.ModuleFuncs = c.funcs;
    b.Url = "/x/y/z.html";
    b.Open();
    ASSERT_FALSE(factory.opened.empty());
    EXPECT_EQ(factory.opened.back().moduleMode, c.moduleMode) << c.handle << " '" << c.funcs << "'";
  }
  TTavrinBrowse b;
  b.IsLocal = true;
  b.ModuleHandle = 40;
  // Names are trimmed and empty ones dropped, which leaves "a" and "b".
  b.ModuleFuncs = " a ,, b ";
  b.Url = "/x/y/z.html";
  b.Open();
  EXPECT_EQ(b.Browser()->ModuleFuncList(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TavrinBrowseTest, NavigateNeedsAnAddressAndReplacesFunctions) {
  TTavrinBrowse b;
  b.IsLocal = true;
  // With no address given and none kept, nothing is created, not even an engine.
  EXPECT_FALSE(b.Navigate("", ""));
  EXPECT_EQ(b.Browser(), nullptr);
  EXPECT_TRUE(factory.opened.empty());

  EXPECT_TRUE(b.Navigate("/a/b/c.html", "f1,f2"));
  EXPECT_EQ(b.GetUrl(), "/a/b/c.html");
  EXPECT_EQ(b.GetModuleFuncs(), "f1,f2");
  EXPECT_TRUE(b.Navigate("", "g"));  // the kept address opens again with the new list
  EXPECT_EQ(b.Browser()->ModuleFuncList(), (std::vector<std::string>{"g"}));
  EXPECT_EQ(factory.opened.size(), 2u);
  EXPECT_EQ(b.GetExternalNames(), "windowMove,add");
  // Engines other than the in-process one answer their flag at once.
  b.IsLocal = false;
  b.Open();
  // The fake engine never reports a finished load, so the flag is still false.
  EXPECT_FALSE(b.WaitLoaded(0));
}

// The placeholder stands in for an engine when no factory is set: it remembers the address and
// counts refreshes, but never counts as loaded and has no external names.
TEST(TavrinBrowsePlaceholder, WithoutAFactoryItKeepsTheAddressAndCountsRefreshes) {
  EnsureApp();
  SetWebViewFactory(nullptr);
  bool freed = false;
  {
    // The inner block destroys the control before the last check, since OnFree is expected by the
    // end of its lifetime. The flag lives outside because the callback writes to it.
    TTavrinBrowse b;
    b.OnFree = [&](TTavrinBrowse*) { freed = true; };
    b.IsLocal = true;
    b.Navigate(std::string_view("/w/app/index.html"));
    ASSERT_NE(b.Browser(), nullptr);
    EXPECT_TRUE(b.Browser()->IsPlaceholder());
    EXPECT_EQ(b.CurrentUrl(), "/w/app/index.html");
    b.Refresh();
    EXPECT_EQ(b.RefreshCount(), 1);
    EXPECT_FALSE(b.WaitLoaded(0));
    EXPECT_EQ(b.GetExternalNames(), "");
  }
  EXPECT_TRUE(freed);
}

}  // namespace
}  // namespace corvell
