// The application-centre peer: answers per application code from its table over https,
// records the decoded queries, and runs as a program until its input closes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "../../../platform/tests/child.h"
#include "appcentre/peer.h"
#include "brantle/httpclient.h"

namespace {

using sim::appcentre::TAnswerKind;
using sim::appcentre::TAppAnswer;
using sim::appcentre::TAppCentrePeer;

// Tests the peer from the outside: Ask() sends a details query with the HTTP client, trusting the
// given CA file, and the tests parse what comes back. They cover table lookups and recorded
// queries, the text of single answer kinds, a closed connection, and the stand-alone program from
// its printed lines to its exit code.
brantle::THttpResult Ask(const std::string& base, const std::string& caFile, const std::string& query) {
  brantle::THttpRequest req;
  req.url = base + TAppCentrePeer::kDetailsPath + "?" + query;
  req.caFile = caFile;
  return brantle::HttpPerform(req);
}

TEST(AppCentrePeer, AnswersFromItsTableAndRecordsQueries) {
  TAppCentrePeer peer;
  TAppAnswer ok;
  ok.appUrl = "https://example.invalid/a.zip";
  ok.appVersion = "2.0";
  ok.md5Code = "ABC";
  peer.SetAnswer("APP1", ok);
  // An entry whose head differs from the defaults while its body is null.
  TAppAnswer bodyNull;
  bodyNull.kind = TAnswerKind::BodyNull;
  bodyNull.code = "1";
  bodyNull.msg = "m";
  peer.SetAnswer("APP2", bodyNull);

  // The userInfo is percent-encoded, so the decoded and the raw form of the recorded query differ
  // and can be told apart below.
  brantle::THttpResult r = Ask(peer.BaseUrl(), peer.CaFile(), "appCode=APP1&userInfo=%7B%22a%22%3A1%7D");
  ASSERT_TRUE(r.Completed()) << r.errorText;
  auto answer = nlohmann::json::parse(r.body);
  EXPECT_EQ(answer["head"]["code"], "00000000");
  EXPECT_EQ(answer["body"]["appUrl"], "https://example.invalid/a.zip");
  EXPECT_EQ(answer["body"]["appVersion"], "2.0");
  EXPECT_EQ(answer["body"]["md5Code"], "ABC");

  r = Ask(peer.BaseUrl(), peer.CaFile(), "appCode=APP2&userInfo=x");
  ASSERT_TRUE(r.Completed());
  answer = nlohmann::json::parse(r.body);
  EXPECT_TRUE(answer["body"].is_null());

  // NOPE was never put in the table, so the peer's fallback head code is expected.
  r = Ask(peer.BaseUrl(), peer.CaFile(), "appCode=NOPE&userInfo=x");
  ASSERT_TRUE(r.Completed());
  EXPECT_EQ(nlohmann::json::parse(r.body)["head"]["code"], TAppCentrePeer::kUnknownCode);

  // The request for the unknown code counts and is recorded like the other two.
  EXPECT_EQ(peer.RequestCount(), 3);
  const auto queries = peer.Queries();
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_EQ(queries[0].appCode, "APP1");
  // %7B, %22, %3A and %7D decode to {, ", : and }, which gives {"a":1}.
  EXPECT_EQ(queries[0].userInfo, "{\"a\":1}");
  EXPECT_EQ(queries[0].rawQuery, "appCode=APP1&userInfo=%7B%22a%22%3A1%7D");
}

TEST(AppCentrePeer, AnswerKindsShapeTheText) {
  // One entry serves all three checks; only its kind changes, and AnswerText() is static, so no
  // peer has to listen.
  TAppAnswer a;
  a.kind = TAnswerKind::EmptyUrl;
  EXPECT_FALSE(nlohmann::json::parse(TAppCentrePeer::AnswerText("X", a))["body"].contains("appUrl"));
  a.kind = TAnswerKind::BodyMissing;
  EXPECT_FALSE(nlohmann::json::parse(TAppCentrePeer::AnswerText("X", a)).contains("body"));
  a.kind = TAnswerKind::NotJson;
  EXPECT_FALSE(nlohmann::json::accept(TAppCentrePeer::AnswerText("X", a)));
}

TEST(AppCentrePeer, ClosedConnectionLeavesTheTransferIncomplete) {
  TAppCentrePeer peer;
  TAppAnswer closed;
  closed.kind = TAnswerKind::Close;
  peer.SetAnswer("C", closed);
  const brantle::THttpResult r = Ask(peer.BaseUrl(), peer.CaFile(), "appCode=C&userInfo=x");
  // The peer closes before the body, so the client must report a failed transfer, not an empty
  // answer.
  EXPECT_FALSE(r.Completed());
}

TEST(AppCentrePeerProgram, ServesUntilItsInputCloses) {
  platform_test::Child child({APPCENTRE_PEER, "--answer", "APP9=https://x.invalid/p.zip,1.2.3,FF00"});
  ASSERT_TRUE(child.Started());
  // The reads follow the program's print order: port, CA file, address template. Leaving one out
  // would shift the later values.
  const std::string port = child.ReadLine(30000);
  ASSERT_FALSE(port.empty());
  const std::string caFile = child.ReadLine(30000);
  const std::string pattern = child.ReadLine(30000);
  // The two %s stay literal, since the template is meant to be filled in by a client.
  EXPECT_EQ(pattern, "https://127.0.0.1:" + port + TAppCentrePeer::kDetailsPath + "?appCode=%s&userInfo=%s");
  const brantle::THttpResult r = Ask("https://127.0.0.1:" + port, caFile, "appCode=APP9&userInfo=x");
  ASSERT_TRUE(r.Completed()) << r.errorText;
  const auto answer = nlohmann::json::parse(r.body);
  // The "--answer" argument is split at the first "=" and then at two commas, which yields these
  // three values.
  EXPECT_EQ(answer["body"]["appUrl"], "https://x.invalid/p.zip");
  EXPECT_EQ(answer["body"]["appVersion"], "1.2.3");
  EXPECT_EQ(answer["body"]["md5Code"], "FF00");
  // End of input ends the program's getline loop, after which main returns 0.
  child.CloseInput();
  EXPECT_EQ(child.Wait(30000), 0);
}

}  // namespace
