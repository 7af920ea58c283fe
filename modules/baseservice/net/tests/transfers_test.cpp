// The HTTP client's downloads (with and without resume), progress and abort, the
// connection test, plain and file posts and the multipart post against the web test peer
// on 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../../../platform/tests/tempdir.h"
#include "baseservice/httpcore.h"
#include "baseservice/multipart.h"
#include "baseservice/netutils.h"
#include "webpeer/peer.h"

namespace {

using namespace baseservice;
using sim::webpeer::TFileRoute;
using sim::webpeer::TRoute;
using sim::webpeer::TWebPeer;
namespace fs = std::filesystem;

// HTTP ranges include both ends, so bytes=0-1000 covers 1001 bytes and the next range starts at
// 1001.
constexpr int64_t kRange = 1000;  // each range asks kRange + 1 bytes
constexpr long long kModified = 1797324568;
// One day (86400 seconds) after kModified.
constexpr long long kModifiedLater = 1797410968;

// Repeatable bytes without a pattern, so a piece written at the wrong offset shows up in a
// comparison. With the same seed a shorter source is the beginning of a longer one, which the
// tests use to build partial files.
std::string Source(size_t size, unsigned seed = 7) {
  std::string bytes(size, '\0');
  unsigned x = seed;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the byte is taken from
    // higher up.
    c = static_cast<char>(x >> 16);
  }
  return bytes;
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& file) { return fs::exists(file); }

// Port 0 in the zeroed address lets the system pick a free port. The socket is closed without ever
// listening, so a connection to that port is refused.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// One progress report; step is 0 at the begin, 1 while working and 2 at the end.
struct TWork {
  int32_t step, total, position;
};

// Gives each test a fresh client, web peer and folder. The client's surroundings are callbacks
// into the fixture, so a test can read the logs, foresee the serials and change the department
// while the client exists.
class TransfersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    THttpEnvironment env;
    env.moduleFolder = tmp.path();
    env.errorLog = [this](std::string_view line) { log.emplace_back(line); };
    env.debugLog = [this](std::string_view line) { debug.emplace_back(line); };
    // Counted serials make the generated sequence id predictable: the first one is SERIAL1.
    env.newSerial = [this] { return "SERIAL" + std::to_string(++serials); };
    // Looks at department on each call, so a value set after the client was built still counts.
    env.configValue = [this](std::string_view name) { return name == "MultDepartment" ? department : std::string(); };
    core = std::make_unique<THttpCore>(std::move(env), kRange);
    target = tmp / "dl/pack.zip";
    // The companion has the target's name with the extension .cfg; the client keeps its resume
    // data there.
    companion = tmp / "dl/pack.cfg";
    fs::create_directories(tmp / "dl");
  }

  // Keeps the body in source for the later comparison and replaces whatever /f served before.
  void Serve(const std::string& body, long long modified = kModified) {
    source = body;
    TFileRoute f;
    f.body = body;
    f.lastModified = modified;
    peer.SetFileRoute("/f", f);
  }
  // Writes the companion as an earlier download would have left it. Status 1 stands for an
  // unfinished download and 2 for a complete one.
  void Companion(int64_t size, long long modified, const std::string& status) {
    WriteIniText(companion, DownloadInfoSection, "FileSize", std::to_string(size));
    // The client compares this text with the date the server sends, so it is made by the same
    // conversion from the same header form.
    WriteIniText(companion, DownloadInfoSection, "LastModTime",
                 HttpDateToLocalText(TWebPeer::HttpDate(modified)));
    WriteIniText(companion, DownloadInfoSection, "Status", status);
  }
  void Target(const std::string& bytes) { std::ofstream(target, std::ios::binary) << bytes; }
  std::string Url(const std::string& path = "/f") const { return peer.BaseUrl() + path; }
  // Range headers of the GET requests in order of arrival, with an empty text for a GET that asked
  // for the whole file. HEAD requests are left out.
  std::vector<std::string> Gets(const std::string& path = "/f") const {
    std::vector<std::string> ranges;
    for (const auto& r : peer.Requests(path))
      if (r.method == "GET") ranges.push_back(r.range);
    return ranges;
  }
  int Heads(const std::string& path = "/f") const {
    int n = 0;
    for (const auto& r : peer.Requests(path)) n += r.method == "HEAD";
    return n;
  }
  void Record() {
    core->onWork = [this](int32_t step, int32_t total, int32_t position) { work.push_back({step, total, position}); };
  }

  // Declared first and therefore destroyed last, after the peer and the client that work with
  // files in it.
  const platform_test::TempDir tmp;
  TWebPeer peer;
  std::unique_ptr<THttpCore> core;
  std::string source, target, companion, department;
  std::vector<std::string> log, debug;
  std::vector<TWork> work;
  int serials = 0;
};

// ---- Downloads ----
TEST_F(TransfersTest, WithoutResumeOneGetFetchesTheWholeFile) {
  Serve(Source(5000));
  Target("old content");
  ASSERT_TRUE(core->Get(Url(), target)) << core->s.LastErrorText;
  EXPECT_EQ(ReadAll(target), source);
  // One entry with an empty text: a single GET, and no Range header in it.
  EXPECT_EQ(Gets(), std::vector<std::string>{""});
  // Without resume the size and date are not asked for beforehand.
  EXPECT_EQ(Heads(), 0);
  EXPECT_EQ(core->s.ResponseCode, 200);
  EXPECT_EQ(core->s.ResponseText, "OK");
  EXPECT_FALSE(Exists(companion));
}

TEST_F(TransfersTest, ResumedDownloads) {
  // Each row sets up what an earlier download left behind and names the range the client has to
  // begin with. That first range tells a resumed download from a fresh one, because the finished
  // file looks the same in both.
  struct TCase {
    const char* name;
    size_t sourceSize;
    long long served;
    std::string target;       // "" none
    int64_t companionSize;    // -1 none
    long long companionModified;
    std::string status;
    std::string firstRange;   // of the first GET; "-" when none is expected
  };
  // A target of 5000 bytes resumes with bytes=5000-6000. The end of a range is limited to the
  // total, so the 700-byte file is asked for as bytes=0-700.
  const std::string src = Source(10000);
  const TCase cases[] = {
      {"fresh download", 10000, kModified, "", -1, 0, "", "bytes=0-1000"},
      {"half-size target resumes at its size", 10000, kModified, src.substr(0, 5000), 10000, kModified, "1",
       "bytes=5000-6000"},
      {"half-size target without companion", 10000, kModified, src.substr(0, 5000), -1, 0, "", "bytes=5000-6000"},
      {"changed Last-Modified fetches afresh", 10000, kModifiedLater, src.substr(0, 5000), 10000, kModified, "1",
       "bytes=0-1000"},
      {"changed Last-Modified and size", 10000, kModifiedLater, src.substr(0, 3000), 8000, kModified, "1",
       "bytes=0-1000"},
      {"complete target with Status 1 fetches afresh", 10000, kModified, src, 10000, kModified, "1",
       "bytes=0-1000"},
      {"target longer than the total fetches afresh", 10000, kModified, src + "xx", 10000, kModified, "1",
       "bytes=0-1000"},
      {"stale companion without target", 10000, kModified, "", 8000, kModifiedLater, "1", "bytes=0-1000"},
      {"short file in one range", 700, kModified, "", -1, 0, "", "bytes=0-700"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/f" + std::to_string(++n);  // one path per case
    // The cases share one target and companion, so leftovers of the previous case would change the
    // start of this one.
    fs::remove(target);
    fs::remove(companion);
    const std::string body = src.substr(0, c.sourceSize);
    TFileRoute f;
    f.body = body;
    f.lastModified = c.served;
    peer.SetFileRoute(path, f);
    if (!c.target.empty()) Target(c.target);
    if (c.companionSize >= 0) Companion(c.companionSize, c.companionModified, c.status);
    core->s.Resume = true;
    ASSERT_TRUE(core->Get(Url(path), target)) << core->s.LastErrorText;
    EXPECT_EQ(ReadAll(target), body);
    // The companion is needed only while a download is unfinished and goes away on success.
    EXPECT_FALSE(Exists(companion));
    // Even the file that fits into one range is answered as partial content, since the request
    // carried a range.
    EXPECT_EQ(core->s.ResponseCode, 206);
    const std::vector<std::string> gets = Gets(path);
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(gets.front(), c.firstRange);
  }
}

TEST_F(TransfersTest, CompleteTargetIsNotFetchedAgain) {
  Serve(Source(4000));
  Target(source);
  // Size, date and Status 2 together mark the target as complete. With Status 1 the same target
  // would be fetched again.
  Companion(4000, kModified, "2");
  core->s.Resume = true;
  EXPECT_TRUE(core->Get(Url(), target)) << core->s.LastErrorText;
  EXPECT_TRUE(Gets().empty());
  // A single HEAD is enough to find that size and date still match.
  EXPECT_EQ(Heads(), 1);
  EXPECT_EQ(ReadAll(target), source);
}

TEST_F(TransfersTest, ServersThatDoNotResumeStillGiveTheFile) {
  // Each route lacks something that resuming relies on. The client then has to fall back to a
  // whole GET or get the missing fact from the companion, and the file must be right either way.
  struct TCase {
    const char* name;
    TFileRoute route;
    const char* path;
    bool partial;  // an earlier download left part of the file and its companion
    size_t gets;
  };
  const std::string src = Source(6000);
  TFileRoute refuseHead{src, kModified};
  refuseHead.refuseHead = true;
  TFileRoute ignoreRanges{src, kModified};
  // The server answers a range request with 200 and the whole body. Those 6000 bytes must replace
  // the 2500 already there, since appending them would give 8500.
  ignoreRanges.ignoreRanges = true;
  TFileRoute noLength{src, kModified};
  noLength.headWithoutLength = true;
  TFileRoute redirect;
  redirect.redirectTo = "(set per case)";
  // Four GETs follow from the 3500 missing bytes at 1001 per range: 2500-3500, 3501-4501,
  // 4502-5502, and the rest from 5503.
  const TCase cases[] = {
      {"HEAD refused: one whole GET", refuseHead, "/f", true, 1},
      {"ranges ignored: the 200 body alone", ignoreRanges, "/f", true, 1},
      {"no Content-Length: one whole GET", noLength, "/f", false, 1},
      {"no Content-Length, the companion's size", noLength, "/f", true, 4},
      {"redirect to the file", redirect, "/r", true, 4},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One file path per case; the redirect leads to it.
    const std::string file = "/s" + std::to_string(++n);
    // For the redirect case the requested path is /r5, which leads to the file at /s5; in the
    // other cases both paths are the same.
    const std::string path = std::string(c.path) == "/f" ? file : c.path + std::to_string(n);
    TFileRoute route = c.route;
    // The preset text just marks the redirect case; the real destination depends on the case
    // number and is filled in here.
    if (!route.redirectTo.empty()) {
      route.redirectTo = file;
      peer.SetFileRoute(file, TFileRoute{src, kModified});
    }
    peer.SetFileRoute(path, route);
    fs::remove(target);
    fs::remove(companion);
    if (c.partial) {
      Target(src.substr(0, 2500));
      Companion(6000, kModified, "1");
    }
    core->s.Resume = true;
    ASSERT_TRUE(core->Get(Url(path), target)) << core->s.LastErrorText;
    EXPECT_EQ(ReadAll(target), src);
    // Counted at the file's own path, so a redirecting answer does not add to the number.
    EXPECT_EQ(Gets(file).size(), c.gets);
  }
}

TEST_F(TransfersTest, FailedDownloads) {
  // A 404 has its own message about the missing package, with and without resume; the 500 gets the
  // general connection message.
  struct TCase {
    const char* name;
    int status;
    int32_t code;
    const char* text;
    bool resume;
  };
  const TCase cases[] = {
      {"404 Not Found", 404, 404, "升级网络路径URL下升级包文件不存在，请与服务商联系。", true},
      {"404 without resume", 404, 404, "升级网络路径URL下升级包文件不存在，请与服务商联系。", false},
      {"500", 500, 500, "网络连接失败，请检查服务器信息配置及网络通信状况。", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFileRoute f;
    f.failStatus = c.status;
    peer.SetFileRoute("/f", f);
    core->s.Resume = c.resume;
    EXPECT_FALSE(core->Get(Url(), target));
    EXPECT_EQ(core->s.LastErrorCode, c.code);
    EXPECT_EQ(core->s.LastErrorText, c.text);
    EXPECT_EQ(core->s.ResponseCode, c.status);
  }
  ASSERT_FALSE(log.empty());
  // The log line names the method and the URL it was called with; what follows is not fixed here.
  EXPECT_EQ(log.back().rfind("[TIdHttpObj.Get:" + Url() + "]", 0), 0u) << log.back();

  // No status line at all: the transport's own text.
  core->s.Resume = false;
  EXPECT_FALSE(core->Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/f", target));
  // Code 1 stands for a failure without an HTTP answer. ResponseCode must drop back to 0 and not
  // keep the 500 of the case before.
  EXPECT_EQ(core->s.LastErrorCode, 1);
  EXPECT_FALSE(core->s.LastErrorText.empty());
  EXPECT_EQ(core->s.ResponseCode, 0);
}

TEST_F(TransfersTest, UnsatisfiableRangeRemovesTargetAndCompanion) {
  Serve(Source(3000));
  // The 4000 bytes look resumable: they are fewer than the 6000 in the companion, and the date
  // matches. The request then starts at 4000, beyond the 3000 bytes served, and the server answers
  // 416.
  Target(Source(5000).substr(0, 4000));  // longer than the file now is, date unchanged
  Companion(6000, kModified, "1");
  core->s.Resume = true;
  EXPECT_FALSE(core->Get(Url(), target));
  EXPECT_EQ(core->s.LastErrorCode, 416);
  EXPECT_EQ(core->s.LastErrorText, "下载文件临时文件被破坏，请重新下载。");
  // Keeping either file would lead the next attempt to the same offset and the same 416.
  EXPECT_FALSE(Exists(target));
  EXPECT_FALSE(Exists(companion));
}

TEST_F(TransfersTest, ProgressReportsBeginWorkingEnd) {
  for (bool resume : {true, false}) {
    SCOPED_TRACE(resume);
    Serve(Source(4500));
    fs::remove(target);
    work.clear();
    Record();
    core->s.Resume = resume;
    ASSERT_TRUE(core->Get(Url(), target)) << core->s.LastErrorText;
    // The begin, at least one working report and the end.
    ASSERT_GE(work.size(), 3u);
    EXPECT_EQ(work.front().step, 0);
    EXPECT_EQ(work.front().total, 4500);
    EXPECT_EQ(work.front().position, 0);
    EXPECT_EQ(work.back().step, 2);
    EXPECT_EQ(work.back().position, 4500);
    int32_t last = 0;
    // Leaves out the first and the last report, which are checked above; the positions between
    // them may stand still but not go back.
    for (size_t i = 1; i + 1 < work.size(); ++i) {
      EXPECT_EQ(work[i].step, 1);
      EXPECT_GE(work[i].position, last);
      last = work[i].position;
    }
    // Four ranges bring 4004 bytes and the fifth the remaining 496, with one working report per
    // range plus begin and end. Without resume the number of working reports is left open.
    if (resume) EXPECT_EQ(work.size(), 2u + 5u);  // five ranges of 1001 bytes
  }
}

TEST_F(TransfersTest, AbortStopsTheRangeLoop) {
  for (bool deleteFile : {true, false}) {
    SCOPED_TRACE(deleteFile);
    // A path per pass keeps the requests of the first pass out of the second one's count.
    const std::string path = deleteFile ? "/a1" : "/a2";
    const std::string src = Source(8000);
    peer.SetFileRoute(path, TFileRoute{src, kModified});
    fs::remove(target);
    fs::remove(companion);
    core->s.Resume = true;
    std::string abortError;
    core->onWork = [&](int32_t step, int32_t, int32_t) {
      // Abort throws when called at step 0. The handler catches that itself, so the download goes
      // on to step 1, where the same call is accepted.
      try {
        if (step == 1) core->Abort(deleteFile);
        if (step == 0) core->Abort(deleteFile);
      } catch (const std::exception& e) {
        abortError = e.what();
      }
    };
    EXPECT_FALSE(core->Get(Url(path), target));
    EXPECT_EQ(core->s.LastErrorText, "下载已被中断。");
    EXPECT_EQ(abortError, "只能在THttpWorkNotify事件函数中，且AWorkStep为hwsWorking时才可以使用中断功能。");
    EXPECT_EQ(Gets(path).size(), 1u);  // stopped after the first range
    // With deleteFile the partial target and its companion both go; without it both stay, ready
    // for resuming.
    EXPECT_EQ(Exists(target), !deleteFile);
    EXPECT_EQ(Exists(companion), !deleteFile);
    if (!deleteFile) EXPECT_EQ(ReadAll(target), src.substr(0, 1001));

    // The next download completes the file (from its start after a deletion).
    core->onWork = nullptr;
    // The handler has been removed, or it would abort this download too.
    ASSERT_TRUE(core->Get(Url(path), target)) << core->s.LastErrorText;
    EXPECT_EQ(ReadAll(target), src);
    const std::vector<std::string> ranges = Gets(path);
    ASSERT_GE(ranges.size(), 2u);
    // Entry 0 belongs to the aborted download. The kept file holds bytes 0 to 1000, so the next
    // range starts at 1001.
    EXPECT_EQ(ranges[1], deleteFile ? "bytes=0-1000" : "bytes=1001-2001");
  }
}

// Two different refusals: without Resume there is nothing to interrupt, and with it the call still
// has to come from the working event.
TEST_F(TransfersTest, AbortOutsideTheEventRaises) {
  try {
    core->Abort(true);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "当前不知道断点续传的中断功能。");
  }
  core->s.Resume = true;
  try {
    core->Abort(false);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "只能在THttpWorkNotify事件函数中，且AWorkStep为hwsWorking时才可以使用中断功能。");
  }
}

// ---- Connection test ----
TEST_F(TransfersTest, ConnectionTest) {
  // A text of blanks counts as empty and is refused with its own message.
  for (const char* blank : {"", "  "}) {
    EXPECT_FALSE(core->TestConnection(blank));
    EXPECT_EQ(core->s.LastErrorCode, 1);
    EXPECT_EQ(core->s.LastErrorText, "URL为空！");
  }
  TRoute ok;
  ok.body = "ok";
  peer.SetRoute("/ok", ok);
  TRoute bad;
  bad.status = 500;
  peer.SetRoute("/bad", bad);
  EXPECT_TRUE(core->TestConnection(Url("/ok"))) << core->s.LastErrorText;
  // The answer's body is stored under this name. WorkFolder ends in a separator, so the name is
  // simply appended.
  EXPECT_TRUE(Exists(core->s.WorkFolder + ".~tmp"));
  EXPECT_EQ(core->ReadTimeoutMs(), 120000);  // put back
  // The server was reached, but a 500 still counts as a failed test.
  EXPECT_FALSE(core->TestConnection(Url("/bad")));
}

// ---- Posts ----
TEST_F(TransfersTest, PostFailuresAndSuccess) {
  TRoute bad;
  bad.status = 500;
  bad.body = "server error body";
  peer.SetRoute("/bad", bad);
  TRoute good;
  good.body = "answer";
  good.headers = {{"Set-Cookie", "sid=1; Path=/"}};
  peer.SetRoute("/good", good);

  // The text depends on whether an HTTP answer came: code 0 means none did and reads as a broken
  // connection, while the 500 reads as a broken data exchange.
  const struct {
    std::string url;
    bool ok;
    const char* text;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", false, "网络连接中断，Http错误码为[0]！"},
      {Url("/bad"), false, "数据通讯中断，Http错误码为[500]！"},
      {Url("/good"), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // New streams per case, because posting reads the request to its end.
    std::stringstream request("request bytes");
    std::stringstream answer;
    EXPECT_EQ(core->DoPost(c.url, request, true, answer), c.ok);
    EXPECT_EQ(core->s.LastErrorText, c.text);
    // The 500 came with a body, but a failed post hands nothing on to the caller.
    EXPECT_EQ(answer.str(), c.ok ? "answer" : "");
  }
  // The whole Set-Cookie value is kept, attributes included, and the next post sends it back
  // unchanged.
  EXPECT_EQ(core->s.Cookie, "sid=1; Path=/");
  EXPECT_EQ(peer.Requests("/good").back().body, "request bytes");
  EXPECT_EQ(peer.LastRequestHeaders("/good")["cookie"], "");
  std::stringstream again("second"), answer;
  EXPECT_TRUE(core->DoPost(Url("/good"), again, false, answer));
  EXPECT_EQ(peer.LastRequestHeaders("/good")["cookie"], "sid=1; Path=/");
}

TEST_F(TransfersTest, PostFile) {
  TRoute good;
  good.body = "file answer";
  peer.SetRoute("/p", good);
  const std::string missing = tmp / "missing.req";
  // The missing request file is reported by name instead of being posted as an empty body.
  EXPECT_FALSE(core->PostFile(Url("/p"), missing, tmp / "x.res", false));
  EXPECT_EQ(core->s.LastErrorText, "请求文件[" + missing + "]不存在，请检查！");

  const std::string request = tmp / "a.req";
  const std::string response = tmp / "a.res";
  std::ofstream(request, std::ios::binary) << "posted";
  // Longer than the new answer, so an overwrite without truncation would leave a visible tail.
  std::ofstream(response, std::ios::binary) << "an older and longer answer";
  ASSERT_TRUE(core->PostFile(Url("/p"), request, response, false)) << core->s.LastErrorText;
  EXPECT_EQ(ReadAll(response), "file answer");
  EXPECT_EQ(peer.Requests("/p").back().body, "posted");

  // One file as request and answer on URL; a failure keeps it.
  core->s.URL = Url("/p");
  ASSERT_TRUE(core->PostFileOnURL(request, false)) << core->s.LastErrorText;
  EXPECT_EQ(ReadAll(request), "file answer");
  // The peer received the old content; the answer replaced the file afterwards.
  EXPECT_EQ(peer.Requests("/p").back().body, "posted");
  core->s.URL = Url("/nothing");
  EXPECT_FALSE(core->PostFileOnURL(request, false));
  // The failed post used this file as its request, and its content has to survive so that the call
  // can be repeated.
  EXPECT_EQ(ReadAll(request), "file answer");
  // The side file used during the exchange is cleaned up after a failure too.
  EXPECT_FALSE(Exists(request + ".~post"));
}

TEST_F(TransfersTest, MultipartPost) {
  TRoute answer;
  answer.body = "--S\r\nanswer\r\n--S--\r\n";
  peer.SetRoute("/m", answer);
  auto encoder = sorrel::Ref<TMultiPartFormDataEncoder>(new TMultiPartFormDataEncoder());
  encoder->AddField("ACTION_CODE", "6012");
  encoder->AddField("a", "1");
  auto decoder = sorrel::Ref<TMultiPartFormDataDecoder>(new TMultiPartFormDataDecoder());

  // The rows run in order and build on each other, since the client keeps its sequence ids between
  // posts.
  struct TCase {
    const char* name;
    std::string next;           // NextSequenceId before the post (LastSequenceId is kept)
    std::string action;
    std::string department;
    std::string sentSequence;
    std::string sentDepartment;  // "" none
  };
  // In the second row NextSequenceId is still N1, the id just sent, so the client asks newSerial
  // and gets SERIAL1. The department goes out with action 6012 if it is not empty; action 0001
  // drops it.
  const TCase cases[] = {
      {"a new id is sent", "N1", "6012", "D1", "N1", "D1"},
      {"a used id gives a new serial", "", "6012", "", "SERIAL1", ""},
      {"other action codes send no department", "N2", "0001", "D1", "N2", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.next.empty()) core->s.NextSequenceId = c.next;
    // Adding a field under an existing name replaces its value in place; the check of the parts
    // expects one ACTION_CODE, still in front.
    encoder->AddField("ACTION_CODE", c.action);
    department = c.department;
    // A department header left from an earlier call must be replaced, or removed when none is to
    // be sent.
    core->SetCustomHeadersText("MultDepartment=stale");
    ASSERT_TRUE(core->PostMultipart(Url("/m"), *encoder, decoder.get(), false)) << core->s.LastErrorText;
    auto headers = peer.LastRequestHeaders("/m");
    EXPECT_EQ(headers["sequenceid"], c.sentSequence);
    // Looks with count first, to tell a missing header from one that was sent.
    EXPECT_EQ(headers.count("multdepartment") ? headers["multdepartment"] : "", c.sentDepartment);
    EXPECT_EQ(core->s.LastSequenceId, c.sentSequence);
    EXPECT_EQ(headers["content-type"], encoder->ContentType());
    const auto parts = peer.Requests("/m").back().parts;
    EXPECT_EQ(parts, (std::vector<std::pair<std::string, std::string>>{{"ACTION_CODE", c.action}, {"a", "1"}}));
    EXPECT_EQ(decoder->GetRawText(), "--S\r\nanswer\r\n--S--\r\n");
  }
  for (const char* folder : {"Requset", "Response"})
    EXPECT_TRUE(fs::is_empty(core->s.WorkFolder + folder)) << folder;

  // Kept exchange files are the owner's only: the request file holds the body alone, the
  // response file the answer.
  core->s.DeleteTempFiles = false;
  ASSERT_TRUE(core->PostMultipart(Url("/m"), *encoder, decoder.get(), false));
  std::stringstream body;
  // Writing the encoder out a second time gives the same bytes as the post, boundary included, so
  // the result can be compared with the kept file.
  encoder->WriteToStream(body);
  for (const char* folder : {"Requset", "Response"}) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(core->s.WorkFolder + folder)) {
      ++n;
      EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_EQ(e.path().filename().string().substr(0, 2), std::string(folder) == "Requset" ? ".q" : ".s");
      EXPECT_EQ(ReadAll(e.path().string()), std::string(folder) == "Requset" ? body.str() : answer.body);
    }
    // One file per folder: the posts before this one removed theirs.
    EXPECT_EQ(n, 1u) << folder;
  }

  // An answer the XML reader cannot read fails the post.
  auto gs = sorrel::Ref<TGSHttpResponse>(new TGSHttpResponse());
  // The peer still answers with multipart text, so the transfer itself succeeds and the reading of
  // the answer fails.
  EXPECT_FALSE(core->PostMultipart(Url("/m"), *encoder, gs.get(), false));
  EXPECT_EQ(core->s.LastErrorCode, -1);
  EXPECT_EQ(core->s.LastErrorText.rfind("[TIdHttpObj.Post]", 0), 0u);
}

// ---- Header reading ----
TEST(AnswerHeaders, LastAnswerCounts) {
  // A followed redirect leaves the headers of both answers in one text. Each status line starts
  // afresh, so the Location and the cookie of the 302 must not show up in the result for the 206.
  const TAnswerHeaders h = ParseAnswerHeaders(
      "HTTP/1.1 302 Found\r\nLocation: /b\r\nSet-Cookie: a=1\r\n\r\n"
      "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-19/100\r\nContent-Length: 10\r\n"
      "Last-Modified: Tue, 15 Dec 2026 08:49:28 GMT\r\n\r\n");
  EXPECT_EQ(h.status, 206);
  EXPECT_EQ(h.statusText, "Partial Content");
  EXPECT_EQ(h.location, "");
  EXPECT_EQ(h.setCookie, "");
  EXPECT_EQ(h.rangeFirst, 10);
  EXPECT_EQ(h.rangeLast, 19);
  EXPECT_EQ(h.rangeTotal, 100);
  EXPECT_EQ(h.contentLength, 10);
  EXPECT_EQ(h.lastModified, "Tue, 15 Dec 2026 08:49:28 GMT");
  const TAnswerHeaders bad = ParseAnswerHeaders("HTTP/1.1 416 x\r\nContent-Range: bytes */5\r\nContent-Length: -3\r\n");
  EXPECT_EQ(bad.rangeFirst, -1);
  EXPECT_EQ(bad.rangeTotal, 5);
  EXPECT_EQ(bad.contentLength, -1);
  // A missing or unreadable date gives this fixed text instead of an error, so the stored and the
  // served date can still be compared.
  EXPECT_EQ(HttpDateToLocalText(""), "1899-12-30 00:00:00");
  EXPECT_EQ(HttpDateToLocalText("not a date"), "1899-12-30 00:00:00");
  EXPECT_EQ(ChangeFileExt("a.b/c.zip", ".cfg"), "a.b/c.cfg");
  // The dot in the folder name is not taken for an extension; otherwise the result would be a.cfg.
  EXPECT_EQ(ChangeFileExt("a.b/c", ".cfg"), "a.b/c.cfg");
}

}  // namespace
