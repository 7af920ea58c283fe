// The host control's records as bytes, the host events without windows, the segment lists,
// the trusted pages' functions, the browser program's arguments and its start.
#include "browser/cefhost/cefrecords.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "brantle/mainframeglobals.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "browser/cefhost/browserprogram.h"
#include "tempdir.h"
#include "win/debugout.h"
#include "win/paths.h"
#include "win/process.h"

namespace {

namespace fs = std::filesystem;
using namespace corvell::cefhost;

void WriteText(const fs::path& path, const std::string& text) {
  // An ofstream does not create folders. The temporary stream below closes at the end of its
  // statement, so the text is on disk when the function returns.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// ---- records ----

TEST(CefRecords, StartRecordBytes) {
  TStartOptions o;
  // The upper half, 1234, must not reach the record: it has room for the low 32 bits only, and
  // those appear twice, at offsets 0 and 12, low byte first (44 33 22 11).
  o.panel = (static_cast<win::HWND>(1234) << 32) | 0x11223344u;
  o.useIe = true;
  o.openMode = 2;
  o.hidePageControl = true;
  o.hideToolBar = true;
  o.hideNativate = true;
  o.hideHeadBar = true;
  o.hideStatusBar = true;
  o.hideWebBoarder = 7;
  // One character more than the field holds: "ABC" is kept at 5020 to 5022 and offset 5023 stays
  // the terminating zero.
  o.frameCode = "ABCD";
  o.popMax = true;
  o.singProc = true;
  o.disabledGpu = true;
  const TStartRecord r = BuildStartRecord(o);

  // Starts as zeros, so the loop below also proves that BuildStartRecord writes nothing between
  // the listed offsets.
  TStartRecord expected{};
  const std::uint8_t handle[4] = {0x44, 0x33, 0x22, 0x11};
  for (int i = 0; i < 4; ++i) expected[0 + i] = expected[12 + i] = handle[i];
  expected[16] = 1;
  expected[17] = 1;
  expected[18] = 2;
  expected[19] = 1;
  expected[20] = 1;
  expected[21] = 1;
  expected[5009] = 1;
  expected[5010] = 1;
  expected[5011] = 1;
  expected[5012] = 7;
  expected[5016] = 1;
  expected[5020] = 'A';
  expected[5021] = 'B';
  expected[5022] = 'C';
  expected[5023] = 0;
  expected[5024] = 1;
  expected[5025] = 1;
  expected[5026] = 1;
  // ASSERT stops at the first difference; with EXPECT a shifted field could print thousands of
  // lines.
  for (std::size_t i = 0; i < kStartRecordSize; ++i) ASSERT_EQ(r[i], expected[i]) << "offset " << i;

  // Defaults: the flags off, open mode 1, head and status bars hidden, frame code "A01".
  const TStartRecord d = BuildStartRecord(TStartOptions{});
  EXPECT_EQ(d[18], 1);
  EXPECT_EQ(d[20], 0);
  EXPECT_EQ(d[5010], 1);
  EXPECT_EQ(d[5011], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 5020)), "A01");

  // The host reads it back, the panel completed with this process's id.
  const TStartOptions back = ReadStartRecord(r.data());
  // Not equal to o.panel: the 1234 in the upper half was lost on writing, and reading fills in the
  // current process id instead.
  EXPECT_EQ(back.panel, HandleOfField(0x11223344u));
  EXPECT_EQ(back.openMode, 2);
  EXPECT_EQ(back.frameCode, "ABC");
  EXPECT_TRUE(back.useIe && back.hidePageControl && back.popMax && back.disabledGpu);
  EXPECT_EQ(back.hideWebBoarder, 7);
}

TEST(CefRecords, Handles) {
  // A window handle here is the process id in the upper 32 bits and the window's number, 77, in
  // the lower ones.
  const win::HWND own = (static_cast<win::HWND>(win::GetCurrentProcessId()) << 32) | 77u;
  EXPECT_EQ(HandleField(own), 77u);
  EXPECT_EQ(HandleOfField(77u), own);
  // Zero must stay zero and not become the process id with number 0, or a missing window would
  // pass for a real one in tests such as `if (host)`.
  EXPECT_EQ(HandleOfField(0u), 0u);
}

TEST(CefRecords, EventDataOffsetsAndCut) {
  // Filled with 0xEE rather than zeros, so the strings read back correctly only if WriteEventData
  // writes the terminators itself.
  std::vector<std::uint8_t> data(kEventDataSize, 0xEE);
  WriteEventData(data.data(), data.size(), 0x01020304, "OnBeforeNavigate2", "URL=x");
  EXPECT_EQ(data[0], 0x04);
  EXPECT_EQ(data[3], 0x01);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[4])), "OnBeforeNavigate2");
  // The name field runs from 4 to 204, which is 200 characters and a zero; the parameters follow
  // at 205.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[205])), "URL=x");
  const TEventData e = ReadEventData(data.data(), data.size());
  EXPECT_EQ(e.type, 0x01020304);
  EXPECT_EQ(e.name, "OnBeforeNavigate2");
  EXPECT_EQ(e.params, "URL=x");

  // An over-long name and parameter text are cut to their fields, zero-terminated, and never
  // inside a character: the last whole "中" (3 bytes) that fits stays.
  const std::string longName(300, 'n');
  std::string longParams(kEventParamsSize - 2, 'p');
  longParams += "中";  // would end 1 byte past the room
  WriteEventData(data.data(), data.size(), 1, longName, longParams);
  EXPECT_EQ(data[4 + 200], 0);
  EXPECT_EQ(ReadEventData(data.data(), data.size()).name, std::string(200, 'n'));
  // The three-byte character is dropped whole, so the zero comes straight after the last 'p'.
  // Cutting by bytes alone would have left part of the character before it.
  EXPECT_EQ(data[205 + kEventParamsSize - 2], 0);
  EXPECT_EQ(ReadEventData(data.data(), data.size()).params, std::string(kEventParamsSize - 2, 'p'));

  // A buffer without any zero reads up to each field's end, and nothing past the buffer.
  std::vector<std::uint8_t> raw(kEventParamsOffset + 10, 'z');
  const TEventData r = ReadEventData(raw.data(), raw.size());
  EXPECT_EQ(r.name.size(), kEventNameSize);
  EXPECT_EQ(r.params, std::string(10, 'z'));
  // Three bytes do not even hold the 4-byte type; the read must still return, with an empty name.
  EXPECT_EQ(ReadEventData(raw.data(), 3).name, "");
}

// "a中b" takes 1 + 3 + 1 bytes. Limits 2 and 3 fall inside the middle character and give "a"; 4 is
// the first limit that keeps it.
TEST(CefRecords, CutAtCharBoundary) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  } cases[] = {
      {"abc", 5, "abc"}, {"abc", 2, "ab"}, {"a中b", 1, "a"}, {"a中b", 2, "a"}, {"a中b", 3, "a"}, {"a中b", 4, "a中"},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutAtCharBoundary(c.text, c.max), c.expected) << c.text << " " << c.max;
}

TEST(CefRecords, SegmentTable) {
  TSegmentTable table;
  const auto a = table.Add({"x", "y"});
  const auto b = table.Add({});
  EXPECT_NE(a, b);
  EXPECT_EQ(*table.Find(a), (std::vector<std::string>{"x", "y"}));
  // An empty list that was added is found and is empty, which differs from an unknown id, where
  // Find returns nothing.
  EXPECT_TRUE(table.Find(b)->empty());
  EXPECT_FALSE(table.Find(0));
  EXPECT_FALSE(table.Find(b + 1000));
  EXPECT_FALSE(table.Find(-a));
  // With the two lists above this makes kKeep + 2 additions, enough to push the first one out.
  for (std::size_t i = 0; i < TSegmentTable::kKeep; ++i) table.Add({"z"});
  EXPECT_FALSE(table.Find(a)) << "the oldest list is forgotten";
  table.Clear();
  EXPECT_FALSE(table.Find(b + 1));
}

// ---- host events ----

struct Raised {
  int type;
  std::string name, params;
};

// One call of the portal's execute function, with the buffer as it arrived.
struct Executed {
  std::string app, func, buffer;
};

// Drives THostEvents as the control does but without windows: data_ stands for the library's
// shared buffer and posted_ for the message queue. The install folder, function table, rights and
// execute function belong to the process, so TearDown resets them for the next test.
class HostEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetInstallDir(dir_.path());
    // These codes are the only ones the function table knows; a case below uses 99999 as an
    // unknown one.
    for (const char* code : {"01004-02-02", "07001"}) {
      auto node = std::make_unique<brantle::TFuncNode>();
      node->SetFuncCode(code);
      brantle::FrameTables().gsAppFuncHash.Add(code, std::move(node));
    }
    // The lambda holds the fixture's `this`, so TearDown has to take it out again before the
    // fixture is destroyed.
    SetHostExecuteFuncProc([this](std::string_view app, std::string_view func, std::string& buffer) {
      executed_.push_back({std::string(app), std::string(func), buffer});
      return 0;
    });
    data_.assign(kEventDataSize, 0);
  }
  void TearDown() override {
    SetHostExecuteFuncProc({});
    brantle::FrameTables().gsAppFuncHash.Clear();
    brantle::ClearFunctionRights();
    win::SetInstallDir("");
  }
  void Trust(const std::string& hosts) {
    // Rewrites the whole file. The cases change the list between navigations, so they pass only if
    // it is not remembered from the first read.
    WriteText(dir_ / "AppComs/Main/ZevoStatic.cfg", "[Browser]\nTrustedHosts=" + hosts + "\n");
  }
  // The host's event, handled with a recording handler (or none); posted records are kept.
  std::string Send(int type, const std::string& name, const std::string& params, bool handler = true) {
    WriteEventData(data_.data(), data_.size(), type, name, params);
    // Stays empty without a handler, the same signal the control's Raiser gives.
    THostEvents::TRaise raise;
    if (handler)
      raise = [this](int t, const std::string& n, std::string& p) {
        // Recorded before the rewrite, so raised_ shows what the handler was given and the return
        // value of Send shows what it left.
        raised_.push_back({t, n, p});
        if (rewrite_) p = brantle::SetParamValue(p, "Answer", "42");
      };
    EXPECT_EQ(events_.OnHostEvent(data_.data(), data_.size(), raise,
                                  [this](TAsyExecuteTavrinEvent r) { posted_.push_back(std::move(r)); }),
              1);
    return ReadEventData(data_.data(), data_.size()).params;
  }
  // Builds a navigation event for page 3. `page` is the address of the page that asks for the
  // navigation; the portal-function cases depend on its host, not on the target's.
  std::string Navigate(const std::string& url, const std::string& page) {
    std::string p = brantle::SetParamValue("", "URL", url);
    p = brantle::SetParamValue(p, "PageUrl", page);
    p = brantle::SetParamValue(p, "WebID", "3");
    return Send(kHostEventNavigate, "OnBeforeNavigate2", p);
  }
  void RunPosted() {
    // The records move to a local list first, so one posted during the loop would land in the
    // emptied posted_ and not disturb the iteration.
    auto posted = std::move(posted_);
    posted_.clear();
    for (const auto& r : posted)
      events_.OnAsyncEvent(r, [this](int t, const std::string& n, std::string& p) { raised_.push_back({t, n, p}); });
  }

  platform_test::TempDir dir_;
  std::vector<std::uint8_t> data_;
  THostEvents events_;
  std::vector<Raised> raised_;
  std::vector<TAsyExecuteTavrinEvent> posted_;
  std::vector<Executed> executed_;
  bool rewrite_ = false;
};

TEST_F(HostEvents, WithoutHandlerAnswersNone) {
  EXPECT_EQ(Send(1, "OnTitleChange", "Text=a", false), "NONEWebBrowserEvent");
  // Without a handler a script address is not even taken apart: it gets the same answer and
  // nothing is posted.
  EXPECT_EQ(Send(kHostEventNavigate, "OnBeforeNavigate2", "URL=tavrin://syncFun/save/1", false), "NONEWebBrowserEvent");
  EXPECT_TRUE(posted_.empty());
}

TEST_F(HostEvents, PlainEventsPassOnAndWriteBack) {
  EXPECT_EQ(Send(1, "OnTitleChange", "Text=a;WebID=5"), "Text=a;WebID=5");
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].type, 1);
  EXPECT_EQ(raised_[0].name, "OnTitleChange");
  EXPECT_EQ(events_.WebId(), 5);
  rewrite_ = true;
  EXPECT_EQ(Send(3, "OnLoadEnd", "WebID=0"), "WebID=0;Answer=42");
  EXPECT_EQ(events_.WebId(), 5) << "a WebID that is not positive changes nothing";
  // "x7" is no number; the event must still pass through and be answered like the others.
  EXPECT_EQ(Send(3, "OnLoadEnd", "WebID=x7"), "WebID=x7;Answer=42");
  // Ordinary navigations and window commands pass on with the host's type.
  Navigate("http://127.0.0.1/next", "http://127.0.0.1/");
  Navigate("tavrin://windowcmd.maxwindow/", "http://127.0.0.1/");
  EXPECT_EQ(raised_.back().type, kHostEventNavigate);
  EXPECT_TRUE(posted_.empty());
}

TEST_F(HostEvents, SyncFunRaisesAtOnceWithItsSegments) {
  // After syncFun comes the name to raise, "save", and what follows, "1", is its segment list. The
  // handler runs inside OnHostEvent, so its call is already recorded when Navigate returns.
  const std::string out = Navigate("tavrin://syncFun/save/1", "http://127.0.0.1/");
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].type, kEventScript);
  EXPECT_EQ(raised_[0].name, "save");
  EXPECT_EQ(brantle::ReadParamValue(out, "Cancel"), "1");
  // The handler gets the list's id in funParams, not the segments; Segments turns the id back into
  // the list.
  const std::string id = brantle::ReadParamValue(raised_[0].params, "funParams");
  EXPECT_EQ(brantle::ReadParamValue(out, "funParams"), id);
  EXPECT_EQ(*events_.Segments(std::stoll(id)), std::vector<std::string>{"1"});
  EXPECT_FALSE(events_.Segments(std::stoll(id) + 1));
  EXPECT_FALSE(events_.Segments(123456789));
  EXPECT_TRUE(posted_.empty());
}

TEST_F(HostEvents, OtherNamesArePostedAndRaisedLater) {
  // Without syncFun the first part is itself the name. The event is only recorded during the
  // host's call and raised when the posted record is run.
  Navigate("tavrin://refresh/a", "http://127.0.0.1/");
  EXPECT_TRUE(raised_.empty());
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0].name, "refresh");
  EXPECT_EQ(posted_[0].segments, std::vector<std::string>{"a"});
  EXPECT_EQ(posted_[0].flag, 0);
  RunPosted();
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].type, kEventScript);
  EXPECT_EQ(raised_[0].name, "refresh");
  EXPECT_TRUE(executed_.empty());
}

TEST_F(HostEvents, PortalFunctionsOnlyForTrustedPagesWithTheRight) {
  struct Case {
    const char* trusted;
    const char* url;
    const char* page;
    bool runs;
    const char* func;
    const char* buffer;
  } cases[] = {
      {"127.0.0.1", "tavrin://OnlineService/a/b", "http://127.0.0.1:8080/x.html", true, "01004-02-02", "a;b;"},
      {"other.example, 127.0.0.1", "tavrin://CallFun/07001/p/q", "http://127.0.0.1/", true, "07001", "p;q;"},
      {"127.0.0.1", "tavrin://CallFun/07001", "https://user@127.0.0.1/", true, "07001", ""},
      {"", "tavrin://OnlineService/a/b", "http://127.0.0.1/", false, "", ""},
      {"127.0.0.1", "tavrin://OnlineService/a/b", "http://127.0.0.1.evil.example/", false, "", ""},
      {"127.0.0.1", "tavrin://OnlineService/a/b", "http://evil.example/?h=127.0.0.1", false, "", ""},
      {"127.0.0.1", "tavrin://OnlineService/a/b", "", false, "", ""},
      {"127.0.0.1", "tavrin://CallFun/99999/a", "http://127.0.0.1/", false, "", ""},  // unknown code
  };
  for (const auto& c : cases) {
    Trust(c.trusted);
    executed_.clear();
    const std::string out = Navigate(c.url, c.page);
    // Refused calls are cancelled too, since the browser cannot load such an address in either
    // case.
    EXPECT_EQ(brantle::ReadParamValue(out, "Cancel"), "1") << c.url;
    RunPosted();
    ASSERT_EQ(executed_.size(), c.runs ? 1u : 0u) << c.url << " from " << c.page;
    if (c.runs) {
      EXPECT_EQ(executed_[0].app, "");
      EXPECT_EQ(executed_[0].func, c.func);
      EXPECT_EQ(executed_[0].buffer, c.buffer);
    }
  }
  EXPECT_TRUE(raised_.empty()) << "portal functions never reach the handler";

  // A code the operator has no right to runs nothing; nor does a text over 5,000 bytes.
  Trust("127.0.0.1");
  executed_.clear();
  // Until here no rights were set and both codes ran. Now only 07001 is granted, so OnlineService
  // is refused although the page's host is listed.
  brantle::SetFunctionRights({"07001"});
  Navigate("tavrin://OnlineService/a/b", "http://127.0.0.1/");
  RunPosted();
  EXPECT_TRUE(executed_.empty());
  Navigate("tavrin://CallFun/07001/" + std::string(4999, 'x'), "http://127.0.0.1/");
  RunPosted();
  EXPECT_EQ(executed_.size(), 1u) << "4,999 bytes and a \";\" fit";
  Navigate("tavrin://CallFun/07001/" + std::string(5000, 'x'), "http://127.0.0.1/");
  RunPosted();
  // The count stays at 1 because executed_ still holds the call before and this one adds nothing.
  EXPECT_EQ(executed_.size(), 1u) << "5,001 bytes are refused";
}

// The host comes out in lower case without user name or port; the brackets of an IPv6 address
// stay, a backslash ends the host like a slash, and text without a scheme has no host.
TEST(CefRecords, UrlHostAndTrustedHosts) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"http://127.0.0.1:8080/x", "127.0.0.1"}, {"https://User:pw@Host.Example/a?b#c", "host.example"},
      {"http://[::1]:80/", "[::1]"},          {"nohost", ""},
      {"http://a.example\\b/", "a.example"},    {"tavrin://app/index.html", "app"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
  EXPECT_TRUE(IsTrustedPage("http://HOST.example/", {"host.example"}));
  // An empty list matches no page, so leaving the setting out switches portal functions off.
  EXPECT_FALSE(IsTrustedPage("http://host.example/", {}));

  platform_test::TempDir dir;
  win::SetInstallDir(dir.path());
  EXPECT_TRUE(TrustedHosts().empty()) << "empty by default";
  // Covers both separators, blanks around entries, upper case and an empty entry: "A.example ;
  // b.example,,c " gives three lower-case hosts.
  WriteText(dir / "AppComs/Main/ZevoStatic.cfg", "[Browser]\nTrustedHosts= A.example ; b.example,,c \n");
  EXPECT_EQ(TrustedHosts(), (std::vector<std::string>{"a.example", "b.example", "c"}));
  win::SetInstallDir("");
}

// ---- the browser program ----

TEST(CefRecords, ProgramArgumentsAndCookies) {
  // A valid escape such as %20 is kept, so an encoded address is not encoded twice, while the % of
  // "%zz" or at the end becomes %25. Characters with a meaning in URLs (?, &, =, #, [ and ]) pass
  // unchanged, and "中" is written as its three UTF-8 bytes.
  struct Case {
    const char* url;
    const char* encoded;
  } cases[] = {
      {"http://h/a b c", "http://h/a%20b%20c"},
      {"http://h/p?q=1&r=[x]#f", "http://h/p?q=1&r=[x]#f"},
      {"http://h/\"'<>", "http://h/%22'%3C%3E"},
      {"http://h/%20%zz%", "http://h/%20%25zz%25"},
      {"http://h/中", "http://h/%E4%B8%AD"},
      {"a\tb\nc", "a%09b%0Ac"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeUrlForArgument(c.url), c.encoded) << c.url;
  // Only the address is encoded; the last argument goes through with its quotes and blanks as
  // given.
  EXPECT_EQ(BrowserProgramArguments(true, "u v", "a=\"b c\""),
            (std::vector<std::string>{"IE", "u%20v", "a=\"b c\""}));
  EXPECT_EQ(BrowserProgramArguments(false, "", "")[0], "CEF");

  using P = std::vector<std::pair<std::string, std::string>>;
  // Each piece is split at its first "=", so "d=e=f" gives the value "e=f". Blanks are trimmed at
  // the ends but kept inside, "c=" keeps an empty value, and pieces without a name or without "="
  // are dropped.
  EXPECT_EQ(ParseCookieText(" a=1; b = two words ;;=x; c=; noequals ; d=e=f"),
            (P{{"a", "1"}, {"b", "two words"}, {"c", ""}, {"d", "e=f"}}));
  EXPECT_TRUE(ParseCookieText("").empty());
}

// Starts a real child process: the small argument-writing program is copied to where the browser
// program is looked for, and its output file shows what it received.
class BrowserProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetCommonRoot(common_.path());
    win::SetInstallDir(install_.path());
    out_ = out_dir_ / "argv.txt";
    // The child inherits the environment, which is how it learns where to write.
    setenv("CEFHOST_ARGV_FILE", out_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("CEFHOST_ARGV_FILE");
    win::SetCommonRoot("");
    win::SetInstallDir("");
  }
  // `dir` must end with a slash, as the file name is appended directly.
  std::string Place(const std::string& dir) {
    fs::create_directories(dir);
    const std::string program = dir + "Wickhost";
    fs::copy_file(CEFHOST_ARGV_CHILD, program, fs::copy_options::overwrite_existing);
    return program;
  }
  std::vector<std::string> Lines(bool wait) {
    if (wait) {
      // Waits at most 600 times 100 ms, one minute. The child renames its finished file into
      // place, so once it exists it can be read whole.
      for (int i = 0; i < 600 && !fs::exists(out_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::ifstream in(out_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  platform_test::TempDir common_, install_, out_dir_;
  std::string out_;
};

TEST_F(BrowserProgram, ArgumentListWithoutShell) {
  const std::string program = Place(install_ / "CefLib/");
  EXPECT_EQ(BrowserProgramFile(), program);
  // A shell would split the text at its blanks, strip the quotes and run $(id); the text must
  // arrive as one unchanged argument.
  ASSERT_TRUE(StartBrowserProgram(false, "http://h/a b c", "Title=x \"quoted\" $(id);OpenMode=2"));
  const auto lines = Lines(true);
  ASSERT_EQ(lines.size(), 4u);
  // The first line is the child's working folder, which must be the program's own. getcwd gives it
  // without a closing slash.
  EXPECT_EQ(lines[0] + "/", install_ / "CefLib/");
  EXPECT_EQ(lines[1], "CEF");
  EXPECT_EQ(lines[2], "http://h/a%20b%20c");
  EXPECT_EQ(lines[3], "Title=x \"quoted\" $(id);OpenMode=2");
}

TEST_F(BrowserProgram, CommonFolderFirstAndWaitProcess) {
  // Both folders now hold a program, so the check below shows that the common one wins.
  Place(install_ / "CefLib/");
  const std::string common = Place(common_ / "TavRin/CommonFiles/Ceflib/Browser/");
  EXPECT_EQ(BrowserProgramFile(), common);
  std::string debugText;
  // The sink writes into a local string, so it is removed at the end of the test, before that
  // string is gone.
  win::SetDebugOutputSink([&](std::string_view line) { debugText += std::string(line); });
  ASSERT_TRUE(StartBrowserProgram(true, "http://h/", "WaitProcess=1")) << debugText;
  EXPECT_EQ(debugText, "");
  // Waited for: the program has written its file before the call returned.
  const auto lines = Lines(false);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "IE");
  EXPECT_EQ(lines[3], "WaitProcess=1");

  // With both copies gone there is nothing to start, and the call must report false with
  // WaitProcess as well as without it.
  fs::remove(common);
  fs::remove(install_ / "CefLib/Wickhost");
  EXPECT_FALSE(StartBrowserProgram(false, "http://h/", "WaitProcess=1"));
  EXPECT_FALSE(StartBrowserProgram(false, "http://h/", ""));
  EXPECT_NE(debugText.find("[2]"), std::string::npos) << "the failure reaches the debugger output: " << debugText;
  win::SetDebugOutputSink({});
}

}  // namespace
