// The multi-process web windows without the web library: the start configuration, the
// function calls of pages and their allow-list, the dialog style and the choice of window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <map>

#include <nlohmann/json.hpp>

#include "browser/webcs/webcsconfig.h"
#include "browser/webcs/webcsforms.h"
#include "browser/webcs/webcsmutilproc.h"
#include "browser/webshow.h"
#include "sorrel/object.h"
#include "testinstall.h"
#include "win/library.h"
#include "win/widgets.h"

namespace {

using namespace corvell::webcs;
using webcs_test::TInstall;

// A page event's context as the web library makes it.
class TValues final : public sorrel::TInterfacedObject<IAppValues> {
 public:
  std::map<std::string, std::string> values;
  std::string result;
  // The count check keeps operator[] from adding an entry for an unknown key, which answers as
  // empty text.
  std::string GetValue(const std::string& key) noexcept override { return values.count(key) ? values[key] : ""; }
  std::string AllText() noexcept override { return "{}"; }
  void SetResultText(const std::string& text) noexcept override { result = text; }
  std::string ResultText() noexcept override { return result; }
};
class TContext final : public sorrel::TInterfacedObject<IAppContext> {
 public:
  // Parameters and result are two separate objects, as a page function reads from one and writes
  // to the other. They are public so a test can fill in the parameters before the call.
  sorrel::Ref<TValues> params = sorrel::MakeRef<TValues>(), res = sorrel::MakeRef<TValues>();
  int32_t FirstId() noexcept override { return 1; }
  int32_t SecondId() noexcept override { return 2; }
  sorrel::Ref<IAppValues> Params() noexcept override { return params; }
  sorrel::Ref<IAppValues> Result() noexcept override { return res; }
  std::string Name() noexcept override { return "call"; }
};

TEST(WebCSStartConfig, MembersPortAndKey) {
  {
    TInstall install("[StaticInfo]\n");
    const TStartConfig c = CurrentStartConfig();
    EXPECT_FALSE(c.remoteDebuggingPort);
    EXPECT_EQ(c.productKey, std::string(48, '0'));
    const std::string text = BuildStartConfig(c);
    EXPECT_EQ(text.find("remote_debugging_port"), std::string::npos);
    // The icon's backslashes stand escaped in the text.
    EXPECT_NE(text.find(R"("AppICON":"$(AppDir)\\image\\logo.ico")"), std::string::npos) << text;
    // ordered_json keeps the members in the order of the text; plain json would sort them by name
    // and the comparison of keys below would say nothing about the order.
    const auto j = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"IndexPage", "TaskBarIcoMode", "AppICON", "AppTitle", "ProductKey",
                                              "Core", "form", "browser"}));
    EXPECT_EQ(j["IndexPage"], "about:blank;");
    EXPECT_EQ(j["Core"], "CEF");
    EXPECT_EQ(j["form"]["form_width"], 1010);
    EXPECT_EQ(j["form"]["form_height"], 720);
    EXPECT_EQ(j["form"]["OpenMode"], "3");
    EXPECT_EQ(j["browser"]["locale"], "zh-CN");
    EXPECT_EQ(j["browser"]["switchhttps"], false);
    EXPECT_EQ(j["browser"]["autoClearBuffer"], 0);
    ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    // The variable is cleared first, so a value inherited from the shell cannot make this check
    // fail. Without a port the call has to leave the environment alone.
    EXPECT_FALSE(ApplyRemoteDebuggingSetting());
    EXPECT_EQ(std::getenv("QTWEBENGINE_REMOTE_DEBUGGING"), nullptr);
  }
  {
    TInstall install("[Browser]\nRemoteDebuggingPort=9222\n[Keys]\nWebCSProductKey=ABCDEF0123\n");
    TStartConfig c = CurrentStartConfig();
    // The quote has to be escaped in the JSON text and come back unchanged after parsing.
    c.appTitle = "t\"itle";
    ASSERT_EQ(c.remoteDebuggingPort, 9222);
    const auto j = nlohmann::json::parse(BuildStartConfig(c));
    EXPECT_EQ(j["browser"]["remote_debugging_port"], 9222);
    EXPECT_EQ(j["ProductKey"], "ABCDEF0123");
    EXPECT_EQ(j["AppTitle"], "t\"itle");
    const std::string logged = StartConfigLogText(c);
    // The whole text is searched, not just the ProductKey member, so the key would also be found
    // under another name.
    EXPECT_EQ(logged.find("ABCDEF0123"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(logged)["ProductKey"], "***");
    EXPECT_EQ(ApplyRemoteDebuggingSetting(), 9222);
    ASSERT_NE(std::getenv("QTWEBENGINE_REMOTE_DEBUGGING"), nullptr);
    // The address part ties the debugging port to the loopback interface, so it is not offered to
    // other machines.
    EXPECT_STREQ(std::getenv("QTWEBENGINE_REMOTE_DEBUGGING"), "127.0.0.1:9222");
    ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  }
  // "0", "70000" and "-1" are numbers outside 1..65535. "92 22" fails because the number ends at
  // the space and text is left over.
  for (const char* bad : {"", "abc", "0", "70000", "92 22", "-1"}) EXPECT_FALSE(ParseRemoteDebuggingPort(bad)) << bad;
}

TEST(WebCSStartConfig, InitWithoutLibraryLogsAndFails) {
  TInstall install("[Keys]\nWebCSProductKey=SECRETKEY\n");
  // The installation has no Halvane.so, so the start must fail with a logged error and a false
  // result, not an exception. Opening a window afterwards must fail as well.
  EXPECT_FALSE(TWebCSMutilProc::Instance().initWebCS());
  const std::string log = install.Log();
  EXPECT_NE(log.find("begin TWebCSMutilProc.initWebCS "), std::string::npos);
  EXPECT_NE(log.find("TWebCSMutilProc.initWebCS err :"), std::string::npos);
  EXPECT_NE(log.find("end TWebCSMutilProc.initWebCS"), std::string::npos);
  QWidget parent;
  TWebCSShowMgr mgr;
  EXPECT_FALSE(mgr.OpenWebCS(&parent, "http://127.0.0.1/", ""));
  EXPECT_NE(install.Log().find("FMutiProcInf is Null  and  OpenMutilWebCS Cancel!"), std::string::npos);
  // The key must stay out of the log on the failure path too, after both the start and the open
  // attempt.
  EXPECT_EQ(install.Log().find("SECRETKEY"), std::string::npos);
}

TEST(WebCSFuncSpec, SplitAndRefusals) {
  // The list parser trims and drops blanks but does not judge names: "../a.b" stays in the list.
  // Refusing it is left to RefusalOf, which the table below checks.
  const std::vector<std::string> allowed = ParseFunctionList(" a.b , ,x.y,../a.b,");
  EXPECT_EQ(allowed, (std::vector<std::string>{"a.b", "x.y", "../a.b"}));
  struct Case {
    const char* spec;
    bool runs;
  } cases[] = {{"a.b", true}, {"x.y", true}, {"a.c", false}, {"../a.b", false}, {"x/y.b", false},
               {"a\\b.b", false}, {"ab", false}, {".b", false}, {"a.", false}};
  // "../a.b" is refused although it is listed, so a careless setting cannot open a path out of the
  // program folder. ".b" and "a." each have one empty part, and "ab" has no dot.
  for (const Case& c : cases) EXPECT_EQ(RefusalOf(c.spec, allowed).empty(), c.runs) << c.spec;
  // Only the first dot splits, so later dots belong to the export name.
  const auto f = ParseFuncSpec("lib.fn.x");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->library, "lib");
  EXPECT_EQ(f->exportName, "fn.x");
  // The limit is inclusive and counts the export name alone: 1024 characters pass and 1025 do not,
  // whatever the library's name adds.
  EXPECT_TRUE(ParseFuncSpec("l." + std::string(1024, 'e')));
  EXPECT_FALSE(ParseFuncSpec("l." + std::string(1025, 'e')));
}

TEST(WebCSCallDllFun, AllowedRefusedAndMissing) {
  // Two unsafe names are put on the list on purpose, to show that being listed is not enough to
  // run.
  TInstall install("[Browser]\nWebCSFunctions=a.b, a.missing,a.fail,../a.b,x/y.b\n");
  TWebCSMutilProc& proc = TWebCSMutilProc::Instance();
  for (const char* spec : {"a.c", "../a.b", "x/y.b", "ab"}) {
    auto ctx = sorrel::MakeRef<TContext>();
    std::string result = "untouched";
    EXPECT_FALSE(proc.CallDllFun(spec, ctx.get(), result)) << spec;
    // A refused call must leave the caller's result as it was, which is why it starts with a
    // recognisable text.
    EXPECT_EQ(result, "untouched");
    EXPECT_NE(install.Log().find(std::string("CallDllFun refused [") + spec + "]"), std::string::npos) << spec;
  }
  // Refusal has to come before any loading, since loading a library already runs its initialisers.
  // This must be checked before the a.b call below, which loads a.so.
  EXPECT_TRUE(win::LoadedLibrariesIn(install.dir.string() + "/").empty());

  auto ctx = sorrel::MakeRef<TContext>();
  ctx->params->values["Text"] = "hello";
  std::string result;
  EXPECT_TRUE(proc.CallDllFun("a.b", ctx.get(), result));
  EXPECT_EQ(result, "B:hello");
  const std::string lib = install.dir.string() + "/a.so";
  EXPECT_NE(install.Log().find(" CallDllFun OK !DLL[" + lib + "],方法[b]执行后，返回值:[B:hello]！"), std::string::npos);

  // Both names are allowed and a.so is present, so these reach the later failures: no export
  // called missing, and an export fail that answers false. Each has its own log text.
  EXPECT_FALSE(proc.CallDllFun("a.missing", ctx.get(), result));
  EXPECT_NE(install.Log().find("CallDllFun  DLL[" + lib + "]中未找到导出方法[missing]，请检查文件是否正确！"),
            std::string::npos);
  EXPECT_FALSE(proc.CallDllFun("a.fail", ctx.get(), result));
  EXPECT_NE(install.Log().find("Warning CallDllFun，DLL[" + lib + "],方法[fail]执行后，返回失败！"), std::string::npos);
}

// The switches have different defaults. The bottom bar stays hidden and the buttons stay shown
// unless the value is exactly "0", while the title bar is hidden and full screen used only for
// exactly "1"; so hidetitlebar=2 changes nothing. A width that is no number counts as none.
TEST(WebCSDlgStyle, Table) {
  struct Case {
    const char* params;
    bool hideBottom, showMax, showClose, hideTitle, full;
    std::optional<int> width;
  } cases[] = {
      {"", true, true, true, false, false, std::nullopt},
      {"hidebottombar=0", false, true, true, false, false, std::nullopt},
      {"hidebottombar=1;showmax=0;showclose=0", true, false, false, false, false, std::nullopt},
      {"hidetitlebar=1;fullscreen=1;width=640", true, true, true, true, true, 640},
      {"width=abc;hidetitlebar=2", true, true, true, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const TWebCSDlgStyle s = ReadDlgStyle(c.params);
    EXPECT_EQ(s.hideBottomBar, c.hideBottom) << c.params;
    EXPECT_EQ(s.showMax, c.showMax) << c.params;
    EXPECT_EQ(s.showClose, c.showClose) << c.params;
    EXPECT_EQ(s.hideTitleBar, c.hideTitle) << c.params;
    EXPECT_EQ(s.fullScreen, c.full) << c.params;
    EXPECT_EQ(s.width, c.width) << c.params;
  }
  // "&eq%" stands for an equals sign inside a value, as a plain one separates key and value.
  EXPECT_EQ(ReadDlgStyle("title=A&eq%B").title, "A=B");
}

TEST(WebCSWindows, DialogStyleBottomBarAndMissingLogo) {
  TInstall install("");
  struct Case {
    const char* params;
    bool bottomHidden;
  } cases[] = {{"title=T;logo=nologo.png;BaseDir=img", true}, {"hidebottombar=0", false}};
  // The first case names a logo that does not exist, and each dialog is shown twice. The message
  // must still be logged once in all, which proves that the second show does not apply the style
  // again.
  for (const Case& c : cases) {
    Tfrm_WebCSDlgShow dlg;
    dlg.params = c.params;
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.pnl_bottom->isHidden(), c.bottomHidden) << c.params;
    dlg.hide();
    dlg.show();  // the style is applied once
    QApplication::processEvents();
  }
  EXPECT_EQ(TInstall::Count(install.Log(), "本次logo 图标加载取消"), 1u);
  EXPECT_NE(install.Log().find("未找到文件路径[" + install.dir.string() + "/img/nologo.png]，本次logo 图标加载取消"),
            std::string::npos);
}

TEST(WebCSWindows, ModalDialogFreedOrDockedForm) {
  TInstall install("");
  PrepareWebCS();
  QWidget parent;
  parent.resize(400, 300);
  parent.show();
  // isShowModal "1": a modal dialog, freed when it closed.
  QPointer<QWidget> seen;
  bool wasDialog = false;
  QTimer timer;
  // The modal call below does not return until the dialog closes, so the timer has to be running
  // before it. Its handler then runs inside the dialog's own event loop, notes what kind of window
  // is open and closes it.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      seen = w;
      wasDialog = dynamic_cast<Tfrm_WebCSDlgShow*>(w) != nullptr;
      static_cast<Tfrm_WebCSDlgShow*>(w)->done(corvell::mrOk);
      timer.stop();
    }
  });
  timer.start(20);
  corvell::ModuleWebShowProcWebCS(win::HandleOf(&parent), "http://127.0.0.1/x", "isShowModal=1");
  EXPECT_TRUE(wasDialog);
  EXPECT_TRUE(seen.isNull());
  // Any other value docks a form in the parent.
  for (const char* params : {"isShowModal=0", ""}) {
    // Both values open the same address in the same parent, and the count of two below shows that
    // a new form does not replace the one before.
    ModuleWebShowProcWebCS(&parent, "http://127.0.0.1/y", params);
    QApplication::processEvents();
  }
  int forms = 0;
  for (QObject* child : parent.children()) {
    if (auto* f = dynamic_cast<Tfrm_WebCSFormShow*>(child)) {
      ++forms;
      EXPECT_EQ(f->url, "http://127.0.0.1/y");
    }
  }
  EXPECT_EQ(forms, 2);
  const std::string log = install.Log();
  EXPECT_NE(log.find("begin ModuleWebShowProcWebCS  Url:[http://127.0.0.1/x],aFuncParams:[isShowModal=1]"),
            std::string::npos);
  EXPECT_NE(log.find("end ModuleWebShowProcWebCS  Url:[http://127.0.0.1/y],aFuncParams:[]"), std::string::npos);
  // Clears the shared procedure pointer, so that nothing set up for this test carries over to
  // later ones.
  corvell::SetShowWebCSProc(nullptr);
}

}  // namespace
