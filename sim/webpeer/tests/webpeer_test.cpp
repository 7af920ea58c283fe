// The web peer program: prints its port (and the CA file for https), answers on 127.0.0.1
// and ends when its input closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../platform/tests/child.h"
#include "brantle/httpclient.h"
#include "webpeer/peer.h"

namespace {

TEST(WebPeerProgram, ServesUntilItsInputCloses) {
  for (bool https : {false, true}) {
    SCOPED_TRACE(https);
    std::vector<std::string> args{WEB_PEER};
    if (https) args.push_back("--https");
    platform_test::Child child(args);
    ASSERT_TRUE(child.Started());
    // The program prints the port only once its peer is constructed, so reading this line also
    // waits for the server to listen.
    const std::string port = child.ReadLine(30000);
    ASSERT_FALSE(port.empty());
    brantle::THttpRequest req;
    req.url = std::string(https ? "https" : "http") + "://127.0.0.1:" + port + "/";
    // The second line exists only for https. The certificate is self-signed, so the client needs
    // this file to verify it.
    if (https) req.caFile = child.ReadLine(30000);
    const brantle::THttpResult res = brantle::HttpPerform(req);
    EXPECT_TRUE(res.Completed()) << res.errorText;
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "ok");
    EXPECT_FALSE(res.Header("Date").empty());
    // End of input ends the program's read loop, which leads to exit code 0.
    child.CloseInput();
    EXPECT_EQ(child.Wait(30000), 0);
  }
}

TEST(WebPeer, FileRouteAnswersRangesAndItsSwitches) {
  sim::webpeer::TWebPeer peer;
  sim::webpeer::TFileRoute file;
  file.body = "0123456789";
  file.lastModified = 1797324568;
  peer.SetFileRoute("/f", file);
  // An empty range sends no Range header at all.
  auto ask = [&](const std::string& method, const std::string& range, const std::string& path = "/f") {
    brantle::THttpRequest req;
    req.method = method;
    req.url = peer.BaseUrl() + path;
    if (!range.empty()) req.headers.emplace_back("Range", range);
    return brantle::HttpPerform(req);
  };
  struct TCase {
    const char* method;
    const char* range;
    long status;
    const char* body;
    const char* contentRange;
  };
  // The order of the rows matters: the recorded requests are checked by index at the end.
  const TCase cases[] = {
      {"GET", "", 200, "0123456789", ""},
      {"GET", "bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"GET", "bytes=7-100", 206, "789", "bytes 7-9/10"},
      {"GET", "bytes=8-", 206, "89", "bytes 8-9/10"},
      {"GET", "bytes=10-20", 416, "", "bytes */10"},
      {"HEAD", "", 200, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.range);
    const brantle::THttpResult res = ask(c.method, c.range);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.body, c.body);
    EXPECT_EQ(res.Header("Content-Range"), c.contentRange);
    if (c.status != 416) EXPECT_EQ(res.Header("Last-Modified"), "Tue, 15 Dec 2026 08:49:28 GMT");
  }
  // This is the seventh request to "/f" and is part of the count below.
  EXPECT_EQ(ask("HEAD", "").Header("Content-Length"), "10");

  // "/g" keeps the ten-byte body; the later routes start from an empty one, so each shows a single
  // switch alone.
  file.refuseHead = true;
  file.ignoreRanges = true;
  peer.SetFileRoute("/g", file);
  EXPECT_EQ(ask("HEAD", "", "/g").status, 405);
  EXPECT_EQ(ask("GET", "bytes=2-4", "/g").body, "0123456789");
  file = {};
  file.headWithoutLength = true;
  peer.SetFileRoute("/h", file);
  EXPECT_EQ(ask("HEAD", "", "/h").Header("Content-Length"), "");
  file = {};
  file.failStatus = 404;
  peer.SetFileRoute("/n", file);
  EXPECT_EQ(ask("GET", "", "/n").status, 404);
  file = {};
  file.redirectTo = "/f";
  peer.SetFileRoute("/r", file);
  // Seeing the Location means the client returned the 302 itself. Had it followed the redirect,
  // "/f" would also have counted one request more.
  EXPECT_EQ(ask("GET", "", "/r").Header("Location"), "/f");

  const std::vector<sim::webpeer::TRequestRecord> seen = peer.Requests("/f");
  // Six table rows and the HEAD for Content-Length; requests to the other paths are recorded under
  // their own names.
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[1].method, "GET");
  // Index 1 is the second table row, and index 5 the HEAD row.
  EXPECT_EQ(seen[1].range, "bytes=2-4");
  EXPECT_EQ(seen[5].method, "HEAD");
}

TEST(WebPeer, HttpDate) {
  // The same moment that the file route's Last-Modified shows above, here without a server.
  EXPECT_EQ(sim::webpeer::TWebPeer::HttpDate(1797324568), "Tue, 15 Dec 2026 08:49:28 GMT");
}

}  // namespace
