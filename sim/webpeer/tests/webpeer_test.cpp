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
    const std::string port = child.ReadLine(30000);
    ASSERT_FALSE(port.empty());
    brantle::THttpRequest req;
    req.url = std::string(https ? "https" : "http") + "://127.0.0.1:" + port + "/";
    if (https) req.caFile = child.ReadLine(30000);
    const brantle::THttpResult res = brantle::HttpPerform(req);
    EXPECT_TRUE(res.Completed()) << res.errorText;
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "ok");
    EXPECT_FALSE(res.Header("Date").empty());
    child.CloseInput();
    EXPECT_EQ(child.Wait(30000), 0);
  }
}

TEST(WebPeer, HttpDate) {
  EXPECT_EQ(sim::webpeer::TWebPeer::HttpDate(1797324568), "Tue, 15 Dec 2026 08:49:28 GMT");
}

}  // namespace
