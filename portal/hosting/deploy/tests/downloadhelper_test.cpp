// The download engine against the web peer's routes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "deploy/downloadhelper.h"
#include "deploy/httptexts.h"
#include "startup/fileutil.h"
#include "webpeer/peer.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Drives the download engine against a local web server and checks its result code, its queue, the
// texts of its model and the files it writes. A test sets routes on the peer, queues addresses
// with AddFile and calls Download, which returns 0 for success, 1 for a cancelled run and 3 for a
// failure. The progress handler is called from within Download, with status 0 while waiting and 1
// while data arrives, so a handler can read the model or cancel in mid-run. Files that were not
// finished stay in the queue for a later run.
class DownloadEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("dlengine_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Fixes the separator, so size texts do not depend on the locale of the machine.
    engine_.Strings().SetDecimalSeparator(".");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Target(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Url(const std::string& path) const { return peer_.BaseUrl() + path; }

  fs::path dir_;
  sim::webpeer::TWebPeer peer_;
  // Members are destroyed in reverse order, so the engine goes away before the server it talks to.
  TISDownloadHelper engine_;
};

TEST_F(DownloadEngineTest, EmptyQueueFinishesAtOnce) {
  auto& model = engine_.EnsureModel();
  EXPECT_EQ(engine_.Download(), 0);
  EXPECT_EQ(model.status.value.Text(), "下载完成！");
}

TEST_F(DownloadEngineTest, SuccessStatusesAndFailures) {
  struct Case {
    int status;
    int result;
    std::string text;
  };
  // 206 counts as a failure although it is a 2xx status, because a partial body is not the whole
  // file. It has no text of its own and is shown by number.
  const std::vector<Case> cases = {
      {200, 0, "下载完成！"}, {202, 0, "下载完成！"}, {204, 0, "下载完成！"},
      {206, 3, "下载失败[HTTP错误[206]]"}, {404, 3, "下载失败[" + HttpStatusText(404) + "]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // A failed file stays in its engine's queue and would be retried first, so each case gets a
    // fresh engine.
    TISDownloadHelper engine;
    auto& model = engine.EnsureModel();
    sim::webpeer::TRoute route;
    route.status = c.status;
    route.body = c.status == 204 ? "" : "body";
    peer_.SetRoute("/s" + std::to_string(c.status), route);
    // The size 4 is the length of "body". The 204 answer has no body and still succeeds, so a size
    // that does not match is no error here.
    engine.AddFile(Url("/s" + std::to_string(c.status)), Target("s" + std::to_string(c.status)), 4);
    EXPECT_EQ(engine.Download(), c.result);
    EXPECT_EQ(model.status.value.Text(), c.text);
    EXPECT_EQ(engine.Queue().size(), c.result == 0 ? 0u : 1u);
  }
}

TEST_F(DownloadEngineTest, RefusedPortFailsWithTheNetworkText) {
  int port = 0;
  {
    sim::webpeer::TWebPeer gone;
    // The port number is kept while the server is closed at the end of the block, so the address
    // is valid but nothing listens on it.
    port = gone.Port();
  }
  auto& model = engine_.EnsureModel();
  engine_.AddFile("http://127.0.0.1:" + std::to_string(port) + "/f", Target("f"), 0);
  EXPECT_EQ(engine_.Download(), 3);
  EXPECT_EQ(model.status.value.Text(), "下载失败[无法连接[12029]]");
  EXPECT_FALSE(model.totalText.visible);
}

TEST_F(DownloadEngineTest, HeadWithoutLengthLeavesTotalUnknownUntilGetReportsOne) {
  for (bool getLength : {false, true}) {
    SCOPED_TRACE(getLength);
    TISDownloadHelper engine;
    auto& model = engine.EnsureModel();
    sim::webpeer::TFileRoute route;
    route.body = std::string(300000, 'x');
    route.headWithoutLength = true;
    // The first round gives no length in either answer, so the total can never be known. In the
    // second the GET answer supplies what HEAD left out.
    route.getWithoutLength = !getLength;
    peer_.SetFileRoute("/nolen", route);
    std::vector<std::string> totals, remaining;
    engine.OnProgress = [&](void*, int status) {
      // Only the first event with data is kept. By then the GET headers have arrived, so a length
      // they report must already show.
      if (status == 1 && totals.empty()) {
        totals.push_back(model.totalText.Text());
        remaining.push_back(model.remaining.value.Text());
      }
    };
    engine.AddFile(Url("/nolen"), Target(getLength ? "a" : "b"), 0);
    ASSERT_EQ(engine.Download(), 0);
    ASSERT_EQ(totals.size(), 1u);
    if (getLength) {
      EXPECT_EQ(totals[0].find("未知"), std::string::npos) << totals[0];
    } else {
      EXPECT_NE(totals[0].find("of 未知"), std::string::npos) << totals[0];
      EXPECT_EQ(remaining[0], "未知");
    }
    EXPECT_EQ(Read(Target(getLength ? "a" : "b")), route.body);
  }
}

TEST_F(DownloadEngineTest, AddressThatAnswersHeadMovesToTheFront) {
  sim::webpeer::TFileRoute bad;
  bad.failStatus = 500;
  peer_.SetFileRoute("/bad", bad);
  sim::webpeer::TFileRoute good;
  good.body = "the file";
  peer_.SetFileRoute("/good", good);
  engine_.EnsureModel();
  engine_.AddFile(Url("/bad"), Target("f"), 0);
  // AddFile takes one address, so the second is added to the queued entry directly. The queue is
  // read-only from outside, hence the cast, and this must happen before Download.
  const_cast<TDLFile&>(*engine_.Queue()[0]).urls.push_back(Url("/good"));
  EXPECT_EQ(engine_.Download(), 0);
  const auto badRequests = peer_.Requests("/bad");
  // The failing address gets its HEAD and nothing more. The GET goes straight to the address whose
  // HEAD succeeded, so that one sees two requests.
  ASSERT_EQ(badRequests.size(), 1u);
  EXPECT_EQ(badRequests[0].method, "HEAD");
  const auto goodRequests = peer_.Requests("/good");
  ASSERT_EQ(goodRequests.size(), 2u);
  EXPECT_EQ(goodRequests[1].method, "GET");
  EXPECT_EQ(Read(Target("f")), "the file");
}

TEST_F(DownloadEngineTest, BrokenTransferFromOneAddressLeavesNoTailBehindTheNext) {
  sim::webpeer::TFileRoute broken;
  broken.body = std::string(200 * 1024, 'A');
  // The connection breaks after 100 KiB, so part of the first file may already be on disk when the
  // engine turns to the next address.
  broken.dropAfterBytes = 100 * 1024;
  peer_.SetFileRoute("/broken", broken);
  sim::webpeer::TFileRoute small;
  small.body = std::string(10 * 1024, 'b');
  peer_.SetFileRoute("/small", small);
  engine_.AddFile(Url("/broken"), Target("f"), 1);  // a size: no HEAD
  const_cast<TDLFile&>(*engine_.Queue()[0]).urls.push_back(Url("/small"));
  EXPECT_EQ(engine_.Download(), 0);
  // The second file has only 10 KiB. Without emptying the target before the new attempt, bytes of
  // the broken transfer would remain after them.
  EXPECT_EQ(Read(Target("f")), small.body);
}

TEST_F(DownloadEngineTest, CancelFromTheHandlerGivesOne) {
  sim::webpeer::TFileRoute file;
  file.body = std::string(200000, 'c');
  peer_.SetFileRoute("/c", file);
  engine_.EnsureModel();
  engine_.OnProgress = [&](void*, int status) {
    if (status == 1) engine_.Cancel();
  };
  engine_.AddFile(Url("/c"), Target("c"), 0);
  EXPECT_EQ(engine_.Download(), 1);
  // A cancelled file is not dropped, so a later run can take it up again.
  EXPECT_EQ(engine_.Queue().size(), 1u);
}

TEST_F(DownloadEngineTest, QuitWhileWaitingCancelsThisRunAndTheNext) {
  sim::webpeer::TFileRoute file;
  file.body = std::string(200000, 'q');
  peer_.SetFileRoute("/q", file);
  engine_.EnsureModel();
  engine_.OnProgress = [&](void*, int status) {
    // Raised at status 0, before any data has arrived, so the request must end the run during the
    // wait.
    if (status == 0) NotifyQuitRequested();
  };
  engine_.AddFile(Url("/q"), Target("q"), 0);
  EXPECT_EQ(engine_.Download(), 1);
  EXPECT_TRUE(DownloadQuitRequested());
  // Without the handler nobody raises the request again. The second cancelled run therefore comes
  // from the request that is still set.
  engine_.OnProgress = nullptr;
  EXPECT_EQ(engine_.Download(), 1);
}

TEST_F(DownloadEngineTest, RunAfterAFailedRunRetriesTheFailedFileFirst) {
  sim::webpeer::TFileRoute failing;
  failing.failStatus = 500;
  peer_.SetFileRoute("/first", failing);
  sim::webpeer::TFileRoute second;
  second.body = "second";
  peer_.SetFileRoute("/second", second);
  engine_.EnsureModel();
  engine_.AddFile(Url("/first"), Target("first"), 0);
  engine_.AddFile(Url("/second"), Target("second"), 0);
  EXPECT_EQ(engine_.Download(), 3);
  ASSERT_EQ(engine_.Queue().size(), 2u);
  // The first failure ends the run, so the second file was not even started. Both entries stay
  // queued in their old order.
  EXPECT_FALSE(fs::exists(Target("second")));
  sim::webpeer::TFileRoute now;
  now.body = "first";
  // The same address now answers properly. Nothing is added to the queue again, so the next run
  // has to work from the entries left over.
  peer_.SetFileRoute("/first", now);
  EXPECT_EQ(engine_.Download(), 0);
  EXPECT_TRUE(engine_.Queue().empty());
  EXPECT_EQ(Read(Target("first")), "first");
  EXPECT_EQ(Read(Target("second")), "second");
}

TEST_F(DownloadEngineTest, LargeBodyArrivesIntactWithThrottledTexts) {
  sim::webpeer::TFileRoute big;
  big.body.resize(50u * 1024 * 1024);
  // Neighbouring bytes differ, so a lost or doubled byte shows up in the comparison: index 1 gives
  // 247, index 2 gives 494, stored as 238.
  for (std::size_t i = 0; i < big.body.size(); ++i) big.body[i] = static_cast<char>((i * 7919) >> 5);
  peer_.SetFileRoute("/big", big);
  auto& model = engine_.EnsureModel();
  int chunks = 0;
  std::string lastText;
  std::vector<std::chrono::steady_clock::time_point> changes;
  // The time the engine's handler read for the event being raised.
  std::chrono::steady_clock::time_point lastNow;
  // Passes the real clock through and keeps each reading. The gaps are then measured with the very
  // times the engine used, so delays between its reading and the handler cannot shorten them.
  engine_.now = [&] { return lastNow = std::chrono::steady_clock::now(); };
  engine_.OnProgress = [&](void*, int status) {
    if (status != 1) return;
    ++chunks;
    // The elapsed text stands for the throttled texts: events arrive for every chunk, but only a
    // changed text adds a time. The first event is recorded in any case.
    if (model.elapsed.value.Text() != lastText || changes.empty()) {
      lastText = model.elapsed.value.Text();
      changes.push_back(lastNow);
    }
  };
  engine_.AddFile(Url("/big"), Target("big"), 0);
  ASSERT_EQ(engine_.Download(), 0);
  // 50 MiB divided by 64 KiB is 800, so at least that many events must arrive. Throttling applies
  // to the texts and not to the events.
  EXPECT_GE(chunks, static_cast<int>(big.body.size() / (64 * 1024)));
  for (std::size_t i = 1; i < changes.size(); ++i)
    EXPECT_GE(changes[i] - changes[i - 1], std::chrono::milliseconds(500));
  ASSERT_EQ(fs::file_size(Target("big")), big.body.size());
  // A plain comparison inside EXPECT_TRUE keeps a failure from printing both 50 MiB strings.
  EXPECT_TRUE(Read(Target("big")) == big.body);
}

TEST(DownloadModelTest, VisibilityFollowsDetailsModeAndFileCount) {
  TITDStrings strings;
  TDownloadUIModel model(strings);
  EXPECT_FALSE(model.file.value.visible);
  EXPECT_FALSE(model.currentBar.visible);
  model.SetDetailsMode(true);
  EXPECT_TRUE(model.file.value.visible);
  EXPECT_TRUE(model.remaining.caption.visible);
  // Details mode alone does not show the bar for the current file. It also needs more than one
  // file, which SetSingleFile(false) states below.
  EXPECT_FALSE(model.currentBar.visible);
  EXPECT_EQ(model.headline.Text(), "总进度:");
  model.SetSingleFile(false);
  EXPECT_TRUE(model.currentBar.visible);
  EXPECT_TRUE(model.currentFile.value.visible);
  model.SetStatusText("x");
  EXPECT_EQ(model.headline.Text(), "总进度:");  // details mode keeps its headline
  model.SetDetailsMode(false);
  model.SetStatusText("y");
  EXPECT_EQ(model.headline.Text(), "y");
  EXPECT_EQ(model.file.caption.Text(), "文件:");
}

}  // namespace
}  // namespace corvell
