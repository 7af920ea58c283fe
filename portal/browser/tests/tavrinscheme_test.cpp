#include "browser/scheme/tavrinscheme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "brantle/mainframeglobals.h"
#include "brantle/records.h"
#include "tempdir.h"

namespace {

using namespace corvell::scheme;

void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary, so the file is closed and complete at the end of this statement.
  std::ofstream(path, std::ios::binary) << text;
}

class SchemeRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(one_ / "app/index.html", "<p>one</p>");
    WriteText(one_ / "app/js/main.js", "var x;");
    WriteText(one_ / "app/a b.html", "space");
    WriteText(one_ / "app/data.bin", "bin");
    // Lies in the root folder but outside "app". The escape tests aim at this existing file, so
    // their 404 shows a refusal and not just a missing file.
    WriteText(one_ / "x", "outside");
    WriteText(two_ / "other/index.html", "<p>two</p>");
    // The folder given is the parent: the files lie in a subfolder named after the domain, so the
    // request path "app/index.html" is looked up below it.
    domains_.SetDomain("app", one_.path(), "index.html");
    domains_.SetDomain("Other", two_.path(), "index.html");
  }
  platform_test::TempDir one_, two_;
  TSchemeDomains domains_;
};

// Query and fragment are cut off, "%20" is decoded, "\" counts as "/", and neither host nor file
// names depend on case. An address without a file gives the start document. An unknown ending is
// still served, with an empty type.
TEST_F(SchemeRequests, ServesFilesOfEachDomainsFolder) {
  struct Case {
    std::string url;
    std::string body;
    std::string mime;
  } cases[] = {
      {SchemeUrl("app"), "<p>one</p>", "text/html"},
      {"tavrin://app/js/main.js?x=1#f", "var x;", "text/javascript"},
      {"tavrin://app/JS/Main.js", "var x;", "text/javascript"},
      {"tavrin://app/js\\main.js", "var x;", "text/javascript"},
      {"tavrin://app/a%20b.html", "space", "text/html"},
      {"tavrin://app/./js/main.js", "var x;", "text/javascript"},
      {"tavrin://app/data.bin", "bin", ""},
      {"tavrin://other/", "<p>two</p>", "text/html"},
      {"tavrin://OTHER/index.html", "<p>two</p>", "text/html"},
  };
  for (const auto& c : cases) {
    // A new handler for each address, so no state of an earlier answer can show up.
    TTavrinScheme scheme(domains_);
    EXPECT_TRUE(scheme.ProcessRequest(c.url));
    int status = 0;
    std::string text, mime;
    // Starts at a length no body can have, so the check fails if it is not set.
    std::int64_t length = -1;
    scheme.GetResponseHeaders(status, text, mime, length);
    EXPECT_EQ(status, 200) << c.url;
    EXPECT_EQ(text, "OK") << c.url;
    EXPECT_EQ(mime, c.mime) << c.url;
    EXPECT_EQ(length, static_cast<std::int64_t>(c.body.size())) << c.url;
    EXPECT_EQ(scheme.Body(), c.body) << c.url;
  }
}

// A refused address is still processed, with an error page as its answer. The heading shows the
// decoded path, HTML-escaped, so "%2e%2e" and "..\" both appear as "..". It stays empty when the
// address has no host or lacks the "//". The case with a zero byte gives its length, 11, because a
// plain literal would end at that byte.
TEST_F(SchemeRequests, AnswersNotFoundForMissingUnknownAndEscapingPaths) {
  struct Case {
    std::string url;
    std::string heading;
  } cases[] = {
      {"tavrin://app/../x", "app/../x"},
      {"tavrin://app/%2e%2e/x", "app/../x"},
      {"tavrin://app/..%2Fx", "app/../x"},
      {"tavrin://app/..\\x", "app/../x"},
      {"tavrin://app/<b>.html", "app/&lt;b&gt;.html"},
      {"tavrin://nodomain/index.html", "nodomain/index.html"},
      {"tavrin://other/js/main.js", "other/js/main.js"},  // the other domain's folder only
      {"tavrin:///app/index.html", ""},
      {"tavrin:app/index.html", ""},
      {"tavrin://app/x%00.html", std::string("app/x\0.html", 11)},
  };
  for (const auto& c : cases) {
    TTavrinScheme scheme(domains_);
    EXPECT_TRUE(scheme.ProcessRequest(c.url));
    EXPECT_EQ(scheme.Status(), 404) << c.url;
    EXPECT_EQ(scheme.StatusText(), "Not found") << c.url;
    EXPECT_EQ(scheme.MimeType(), "text/html") << c.url;
    EXPECT_TRUE(scheme.FilePath().empty()) << c.url;
    EXPECT_NE(scheme.Body().find("<h1>" + c.heading + "</h1><h2>not found</h2>"), std::string::npos)
        << c.url << " " << scheme.Body();
    EXPECT_EQ(scheme.Body().find(one_.path()), std::string::npos) << "the folder is not shown";
  }
}

TEST_F(SchemeRequests, ReadResponseCopiesTheBodyInPieces) {
  TTavrinScheme scheme(domains_);
  scheme.ProcessRequest("tavrin://app/");
  std::string got;
  char buffer[3];
  std::size_t read = 0;
  // Three bytes at a time, the ten bytes of the body arrive as 3, 3, 3 and 1. The end is a
  // successful read of 0 bytes, not a false result.
  do {
    EXPECT_TRUE(scheme.ReadResponse(buffer, sizeof buffer, read));
    got.append(buffer, read);
  } while (read > 0);
  EXPECT_EQ(got, "<p>one</p>");
}

TEST(SchemeText, PathsHostsInitiatorsAndMime) {
  EXPECT_EQ(SchemeUrl("app"), "tavrin://app/");
  // The path ends at the first "?" or "#", whichever comes first, and keeps the host as its first
  // part.
  EXPECT_EQ(SchemeRequestPath("tavrin://app/a?b#c"), "app/a");
  EXPECT_EQ(SchemeRequestPath("tavrin://app/a#c?d"), "app/a");
  EXPECT_EQ(SchemeRequestPath("tavrin://"), "");
  // Scheme and host ignore case and the host comes back in lower case. A port or another scheme
  // gives no host at all, so such an address matches no domain.
  EXPECT_EQ(SchemeUrlHost("TAVRIN://App/x"), "app");
  EXPECT_EQ(SchemeUrlHost("tavrin://app:80/x"), "");
  EXPECT_EQ(SchemeUrlHost("http://app/x"), "");
  // Incomplete or invalid escapes stay as they are.
  EXPECT_EQ(PercentDecode("a%20b%zz%4"), "a b%zz%4");
  // A request without an initiator passes, as does one from the scheme itself. Web origins do not,
  // and neither does "null", which browsers send for an opaque origin.
  EXPECT_TRUE(SchemeInitiatorAllowed(""));
  EXPECT_TRUE(SchemeInitiatorAllowed("tavrin://app"));
  EXPECT_FALSE(SchemeInitiatorAllowed("http://127.0.0.1:8080"));
  EXPECT_FALSE(SchemeInitiatorAllowed("null"));
  // Only the ending of the last path part counts, without regard to case, so the dot in
  // "dir.js/file" does not matter.
  EXPECT_EQ(MimeTypeOfFile("a/B.HTM"), "text/html");
  EXPECT_EQ(MimeTypeOfFile("a.css"), "text/css");
  EXPECT_EQ(MimeTypeOfFile("a.text"), "text/plain");
  EXPECT_EQ(MimeTypeOfFile("a.txt"), "");
  EXPECT_EQ(MimeTypeOfFile("dir.js/file"), "");
  // The empty type of an unknown ending becomes the general binary type only here, when the reply
  // is built.
  EXPECT_EQ(ReplyMimeType(""), "application/octet-stream");
  EXPECT_EQ(ReplyMimeType("text/css"), "text/css");
}

// ---- navigation commands ----

struct ExecuteCall {
  std::string appCode, funcCode, text;
  std::size_t size;
};

// Replaces both callbacks with recorders. The lambdas capture the fixture, so TearDown has to
// remove them before it is destroyed, and the function table and rights are cleared because they
// too outlive a test.
class NavigationCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    domains_.SetDomain("app", "/nowhere", "index.html");
    auto node = std::make_unique<brantle::TFuncNode>();
    node->SetFuncCode("01004-1");
    brantle::FrameTables().gsAppFuncHash.Add("01004-1", std::move(node));
    SetWindowCommandProc([this](win::HWND window, TWindowCommand command) {
      // 42 is the window that Run passes; the callback has to receive it unchanged.
      EXPECT_EQ(window, 42u);
      commands_.push_back(command);
    });
    SetExecuteFuncSProc([this](std::string_view app, std::string_view func, std::string& text, std::size_t size) {
      calls_.push_back({std::string(app), std::string(func), text, size});
      return 0;
    });
  }
  void TearDown() override {
    SetWindowCommandProc({});
    SetExecuteFuncSProc({});
    brantle::FrameTables().gsAppFuncHash.Clear();
    brantle::ClearFunctionRights();
  }
  // The page is the document the navigation comes from, by default one of a known domain. The flag
  // starts as false, so true means that the command was taken.
  bool Run(const std::string& url, const std::string& page = "tavrin://app/index.html") {
    bool handled = false;
    RunNavigationCommand(42, url, handled, page, domains_);
    return handled;
  }
  TSchemeDomains domains_;
  std::vector<TWindowCommand> commands_;
  std::vector<ExecuteCall> calls_;
};

// Upper case or a missing final slash is enough for no match. The page here is a web address,
// which shows that window commands do not depend on it.
TEST_F(NavigationCommands, WindowCommandsMatchExactlyForAnyPage) {
  struct Case {
    std::string url;
    bool handled;
    std::vector<TWindowCommand> commands;
  } cases[] = {
      {"tavrin://windowcmd.closewindow/", true, {TWindowCommand::Close}},
      {"tavrin://windowcmd.maxwindow/", true, {TWindowCommand::Maximize}},
      {"tavrin://windowcmd.restorewindow/", true, {TWindowCommand::Restore}},
      {"tavrin://windowcmd.minwindow/", true, {TWindowCommand::Minimize}},
      {"TAVRIN://WINDOWCMD.MAXWINDOW/", false, {}},
      {"tavrin://windowcmd.maxwindow", false, {}},
      {"tavrin://app/index.html", false, {}},
      {"http://windowcmd.maxwindow/", false, {}},
  };
  for (const auto& c : cases) {
    commands_.clear();
    EXPECT_EQ(Run(c.url, "http://127.0.0.1/"), c.handled) << c.url;
    EXPECT_EQ(commands_, c.commands) << c.url;
  }
  EXPECT_TRUE(calls_.empty());
}

TEST_F(NavigationCommands, PortalFunctionRunsForLocalPagesOnly) {
  const std::string url = "tavrin://zevoportal/executefuncode.func?appcode=A1&funccode=01004-1&winclose=1&x=2";
  EXPECT_TRUE(Run(url));
  ASSERT_EQ(calls_.size(), 1u);
  // The query with each "&" turned into ";", which makes it a parameter text.
  const std::string params = "appcode=A1;funccode=01004-1;winclose=1;x=2";
  EXPECT_EQ(calls_[0].appCode, "A1");
  EXPECT_EQ(calls_[0].funcCode, "01004-1");
  EXPECT_EQ(calls_[0].text, params);
  // The size is twice the length plus one: the 42 characters here give 85.
  EXPECT_EQ(calls_[0].size, 2 * params.size() + 1);
  EXPECT_EQ(commands_, std::vector<TWindowCommand>{TWindowCommand::Close});

  // Without a function code only the close happens.
  calls_.clear();
  commands_.clear();
  EXPECT_TRUE(Run("tavrin://zevoportal/executefuncode.func?winclose=1"));
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(commands_, std::vector<TWindowCommand>{TWindowCommand::Close});

  // Remote, unknown-domain and empty pages run nothing, close nothing, and stay.
  commands_.clear();
  // All four count as handled, so the browser does not follow the address, though nothing runs.
  // The last one names a known domain, but its port leaves it without a host.
  for (const char* page : {"http://127.0.0.1:8080/x.html", "tavrin://nodomain/", "", "tavrin://app:1/"}) {
    EXPECT_TRUE(Run(url, page)) << page;
  }
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(commands_.empty());

  // A function the operator may not use runs nothing.
  brantle::SetFunctionRights({"99999"});
  // The address carries winclose=1, so a missing right stops the close as well as the call.
  EXPECT_TRUE(Run(url));
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(commands_.empty());
  brantle::ClearFunctionRights();

  // Another document only honours winclose.
  EXPECT_TRUE(Run("tavrin://zevoportal/other.func?funccode=01004-1"));
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(commands_.empty());
}

// ---- host navigations ----

TEST(HostUrls, ClassifiesTheSchemeNavigations) {
  struct Case {
    std::string event;
    std::string url;
    bool result;
    std::string name;
    bool sync, posted;
    std::vector<std::string> segments;
  } cases[] = {
      {"OnBeforeNavigate2", "tavrin://CallFun/01004-1/a/b", true, "CallFun", false, true, {"01004-1", "a", "b"}},
      {"OnBeforeNavigate2", "tavrin://callfun/", false, "", false, false, {}},
      {"OnBeforeNavigate2", "tavrin://syncFun/save/1", true, "save", true, false, {"1"}},
      {"OnBeforeNavigate2", "tavrin://syncFun/", false, "", false, false, {}},
      {"OnBeforeNavigate2", "tavrin://OnlineService/ x /y", true, "OnlineService", false, true,
       {"01004-02-02", "x", "y"}},
      {"OnBeforeNavigate2", "tavrin://OnlineService", true, "OnlineService", false, true, {"01004-02-02"}},
      {"OnBeforeNavigate2", "tavrin://notify/p", true, "notify", false, false, {"p"}},
      {"OnBeforeNavigate2", "tavrin://windowcmd.maxwindow/", false, "", false, false, {}},
      {"OnBeforeNavigate2", "tavrin://zevoportal/executefuncode.func", false, "", false, false, {}},
      {"OnBeforeNavigate2", "tavrin://", false, "", false, false, {}},
      {"OnBeforeNavigate2", "http://x/", false, "", false, false, {}},
      {"OnLoadEnd", "tavrin://CallFun/a", false, "", false, false, {}},
  };
  for (const auto& c : cases) {
    std::string params = "URL=" + c.url;
    // The outputs start with values that differ from most expected ones, so a result that was not
    // set shows up.
    bool sync = true, posted = true;
    std::string name = "old";
    std::vector<std::string> segments{"old"};
    EXPECT_EQ(ClassifyHostUrl(c.event, params, sync, posted, name, segments), c.result) << c.url;
    // After a refusal the outputs are not checked, so callers should not rely on them.
    if (!c.result) continue;
    EXPECT_EQ(name, c.name) << c.url;
    EXPECT_EQ(sync, c.sync) << c.url;
    EXPECT_EQ(posted, c.posted) << c.url;
    EXPECT_EQ(segments, c.segments) << c.url;
    // The parameters are changed in place: an accepted address is marked as cancelled, because it
    // is a call and not a page to load.
    EXPECT_NE(params.find("Cancel=1"), std::string::npos) << params;
  }
}

}  // namespace
