// The application-centre client against the application-centre peer: the location code,
// the query it sends, the product cache, each failing answer and LastError, the second
// address and the refusal of plain http, and the splash text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

#include "appcentre/peer.h"
#include "brantle/log.h"
#include "brantle/splash.h"
#include "deploy_fixture.h"
#include "webpeer/peer.h"

namespace corvell::deploy_test {
namespace {

using sim::appcentre::TAnswerKind;
using sim::appcentre::TAppAnswer;
using sim::appcentre::TAppCentrePeer;

// Stands in for the real splash presenter and turns each call into one string, so that a test can
// check the texts and their order in a single list.
class TRecordingSplash : public brantle::ISplashPresenter {
 public:
  void ShowStatus(const std::string& text) override { events.push_back("show:" + text); }
  void Close() override { events.push_back("close"); }
  std::vector<std::string> events;
};

// Each entry serves a different case. P01 carries the values "old", "0" and "x", which a
// successful answer must replace. P02 has its own centre id, so it can fail independently of P01.
// The third has an empty id although its centre id is the one the peer answers for.
const char* const kList = R"({"appUrls":[
  {"id":"P01","appcode":"AB","desc":"申报应用","url":"old","ver":"0","md5":"x","AppCenterID":"CENTER1"},
  {"id":"P02","appcode":"CD","desc":"Second","AppCenterID":"center2"},
  {"id":"","appcode":"EM","desc":"No id","AppCenterID":"CENTER1"}]})";

class AppCenterTest : public DeployTest {
 protected:
  // The base set-up has to run first: it clears the company record and drops the process-wide
  // helpers, so company values set before it would be lost. The former splash presenter is kept
  // because the setting outlives the test.
  void SetUp() override {
    DeployTest::SetUp();
    splash_ = std::make_shared<TRecordingSplash>();
    previous_ = brantle::SetSplashPresenter(splash_);
    WriteList(kList);
    Company("44", "91440300MA5TEST01X");
  }
  // The splash is closed while the recorder is still installed, and only then does the former
  // presenter come back. The base tear-down goes last because it removes the installation folder.
  void TearDown() override {
    brantle::CloseSplash();
    brantle::SetSplashPresenter(previous_);
    DeployTest::TearDown();
  }

  // Fills the two values that the query's userInfo is built from: XZQHDM becomes locationCode and
  // QYSBH becomes nsrsbh. The record is cleared first, so nothing from an earlier call remains.
  static void Company(const std::string& area, const std::string& taxId) {
    auto& company = brantle::GetCompanyInfoVO();
    company.clear();
    company.setStringParameter("XZQHDM", area);
    company.setStringParameter("QYSBH", taxId);
  }
  // The two address settings and the peer's CA file.
  void Configure(const std::string& first, const std::string& second, const std::string& caFile) const {
    WriteSysConfig("[SysCofig]\nCAFile=" + caFile + "\nAppCenterURL=" + first + "\nAppCenterURL2=" + second + "\n");
  }
  // Both settings name the same peer, so a lookup that fails at the first address reaches this
  // peer a second time. The request counts of 2 and 4 further down depend on that.
  void Configure(const TAppCentrePeer& peer) const { Configure(peer.UrlTemplate(), peer.UrlTemplate(), peer.CaFile()); }

  // Leaves the answer kind at its default, which the peer serves as a success. Tests for failures
  // take this complete answer and change the kind, so that the kind alone causes the failure.
  static TAppAnswer Package(const std::string& url) {
    TAppAnswer a;
    a.appUrl = url;
    a.appVersion = "2.1.0";
    a.md5Code = "0123456789ABCDEF0123456789ABCDEF";
    return a;
  }

  std::shared_ptr<TRecordingSplash> splash_;
  std::shared_ptr<brantle::ISplashPresenter> previous_;
};

// Short codes are filled with zeros on the right and long ones lose their tail: "44" becomes
// "440000" and "4403001" becomes "440300". The empty code stays empty instead of becoming
// "000000", which keeps a missing area code recognisable.
TEST(AppCenterLocationCode, CutOrPaddedToSix) {
  struct {
    const char* area;
    const char* code;
  } const cases[] = {{"", ""}, {"4", "400000"}, {"44", "440000"}, {"440300", "440300"}, {"4403001", "440300"},
                     {"44030012", "440300"}};
  for (const auto& c : cases) EXPECT_EQ(LocationCodeOf(c.area), c.code) << c.area;
}

TEST(AppCenterPercentEncode, KeepsUnreservedOnly) {
  EXPECT_EQ(PercentEncode("aZ09-._~"), "aZ09-._~");
  // A space must come out as %20 and not as "+", and the JSON punctuation must be escaped too,
  // because a bare "&" or "=" in the value would split the query.
  EXPECT_EQ(PercentEncode("{\"a\":\"b c&d=e\"}"), "%7B%22a%22%3A%22b%20c%26d%3De%22%7D");
  // Encoding works on UTF-8 bytes, so this one character gives three escapes.
  EXPECT_EQ(PercentEncode("税"), "%E7%A8%8E");
}

// Parse succeeds only when head and body are both objects. A readable head stays available after a
// failed parse, as in the "body null" case, while the body is present only on success.
TEST(AppCenterResponse, Parse) {
  struct {
    const char* name;
    const char* text;
    bool ok;
    bool head;
  } const cases[] = {
      {"complete", R"({"head":{"code":"00000000","msg":"","time":"t"},"body":{"appUrl":"u","appSize":12}})", true, true},
      {"body null", R"({"head":{"code":"1","msg":"m"},"body":null})", false, true},
      {"body missing", R"({"head":{"code":"1","msg":"m"}})", false, true},
      {"body not an object", R"({"head":{"code":"1"},"body":"x"})", false, true},
      {"head missing", R"({"body":{}})", false, false},
      {"head null", R"({"head":null,"body":{}})", false, false},
      {"not JSON", "<html>", false, false},
      {"array", "[]", false, false},
      {"empty", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAppCenterResponse r(c.text);
    EXPECT_EQ(r.Parse(), c.ok);
    EXPECT_EQ(r.Head().has_value(), c.head);
    EXPECT_EQ(r.Body().has_value(), c.ok);
  }
  // The size is 2^53 + 1, which a double cannot hold, so the exact comparison fails if the number
  // ever passes through floating point. The numeric handle must read as the text "5" and the null
  // extension as an empty string.
  TAppCenterResponse r(
      R"({"head":{"code":"00000000","msg":"ok","time":"2026"},"body":{"appId":"I","appVersion":"1.2","appUrl":"https://x/p.zip",)"
      R"("md5Code":"AB","appSize":9007199254740993,"handle":5,"extension":null}})");
  ASSERT_TRUE(r.Parse());
  EXPECT_EQ(r.Head()->msg, "ok");
  EXPECT_EQ(r.Head()->time, "2026");
  EXPECT_EQ(r.Body()->appId, "I");
  EXPECT_EQ(r.Body()->appVersion, "1.2");
  EXPECT_EQ(r.Body()->appUrl, "https://x/p.zip");
  EXPECT_EQ(r.Body()->md5Code, "AB");
  EXPECT_EQ(r.Body()->appSize, 9007199254740993LL);
  EXPECT_EQ(r.Body()->handle, "5");
  EXPECT_EQ(r.Body()->extension, "");
  // Only the quoted whole number converts. A fraction, other text, an array and 2^64 - 1, which is
  // beyond the signed 64-bit range, all give 0. None of them makes Parse fail, and neither does
  // the empty head.
  for (const char* size : {R"("123")", "1.5", R"("x")", "18446744073709551615", "[1]"}) {
    TAppCenterResponse s(std::string(R"({"head":{},"body":{"appSize":)") + size + "}}");
    ASSERT_TRUE(s.Parse()) << size;
    EXPECT_EQ(s.Body()->appSize, std::string(size) == R"("123")" ? 123 : 0) << size;
  }
}

TEST_F(AppCenterTest, SuccessCompletesTheEntryAndIsAskedOnce) {
  TAppCentrePeer peer;
  peer.SetAnswer("CENTER1", Package("https://downloads.invalid/ab-2.1.0.zip"));
  Configure(peer);
  TAppUrlCenterHelper& helper = GetAppUrlCenterHelper();
  std::string id;
  // The list has the code as "AB", so this lookup also depends on codes being compared without
  // regard to case.
  auto entry = helper.FindByAppCode("ab", id);
  ASSERT_TRUE(entry) << helper.LastError();
  EXPECT_EQ(id, "P01");
  EXPECT_EQ(entry->Get_url(), "https://downloads.invalid/ab-2.1.0.zip");
  EXPECT_EQ(entry->Get_ver(), "2.1.0");
  EXPECT_EQ(entry->Get_md5(), "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(helper.LastError(), "");
  EXPECT_EQ(peer.RequestCount(), 1);
  ASSERT_EQ(helper.Products().Count(), 1u);

  // The query carries the code and the company's JSON text, percent-encoded.
  const auto queries = peer.Queries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].appCode, "CENTER1");
  // The area code "44" from SetUp appears here already padded to six digits.
  EXPECT_EQ(queries[0].userInfo, R"({"locationCode":"440000","nsrsbh":"91440300MA5TEST01X"})");
  EXPECT_EQ(queries[0].rawQuery,
            "appCode=CENTER1&userInfo=" + PercentEncode(R"({"locationCode":"440000","nsrsbh":"91440300MA5TEST01X"})"));
  EXPECT_EQ(peer.Web().LastRequestHeaders(TAppCentrePeer::kDetailsPath)["user-agent"], kAppCenterUserAgent);

  // Later lookups of the same product (ids compared ignoring case) send nothing, even
  // when the centre's answer has changed.
  peer.SetAnswer("CENTER1", Package("https://downloads.invalid/ab-9.zip"));
  auto again = helper.FindById("p01");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Get_url(), "https://downloads.invalid/ab-2.1.0.zip");
  EXPECT_EQ(peer.RequestCount(), 1);
  // The shared plain loader keeps the file's values.
  EXPECT_EQ(GetAppUrlsHelper().FindById("P01")->Get_url(), "old");

  // The splash showed the entry's name and was closed.
  ASSERT_EQ(splash_->events.size(), 2u);
  EXPECT_EQ(splash_->events[0], "show:正在获取「申报应用」相关信息，请稍候。");
  EXPECT_EQ(splash_->events[1], "close");
}

TEST_F(AppCenterTest, SevenCharacterAreaCodeLosesItsLastCharacter) {
  TAppCentrePeer peer;
  peer.SetAnswer("CENTER1", Package("https://downloads.invalid/ab.zip"));
  Configure(peer);
  // Replaces the company from SetUp before the first lookup, since the query is built from the
  // record as it stands at that time.
  Company("4403001", "TAX");
  ASSERT_TRUE(GetAppUrlCenterHelper().FindById("P01"));
  ASSERT_EQ(peer.Queries().size(), 1u);
  EXPECT_EQ(peer.Queries()[0].userInfo, R"({"locationCode":"440300","nsrsbh":"TAX"})");
}

TEST_F(AppCenterTest, EmptyAreaCodeOrTaxpayerNumberSendsNothing) {
  TAppCentrePeer peer;
  peer.SetAnswer("CENTER1", Package("https://downloads.invalid/ab.zip"));
  Configure(peer);
  for (auto [area, tax] : {std::pair{"", "TAX"}, std::pair{"44", ""}}) {
    SCOPED_TRACE(std::string(area) + "/" + tax);
    // Drops the process-wide helper, so that neither LastError nor a cached product of the
    // previous case can decide this one.
    FreeAppUrlCenterHelper();
    Company(area, tax);
    TAppUrlCenterHelper& helper = GetAppUrlCenterHelper();
    EXPECT_FALSE(helper.FindById("P01"));
    EXPECT_EQ(helper.LastError(), "获取应用详情请求url失败：地区代码或税号为空");
    EXPECT_EQ(helper.Products().Count(), 0u);
  }
  // Checked after the loop, so it covers both cases: the empty value is noticed before any
  // connection is made.
  EXPECT_EQ(peer.RequestCount(), 0);
}

TEST_F(AppCenterTest, FailingAnswersAndLastError) {
  TAppCentrePeer peer;
  Configure(peer);
  // Only a head error passes the centre's own message on to LastError. A missing, null or
  // unreadable body gives the fixed parsing text even though the peer sends a message as well, and
  // a closed connection gives the network text.
  struct {
    const char* name;
    TAnswerKind kind;
    const char* error;
  } const cases[] = {
      {"head error", TAnswerKind::HeadError, "应用已下架"},
      {"body null", TAnswerKind::BodyNull, "解析反馈报文失败！"},
      {"body missing", TAnswerKind::BodyMissing, "解析反馈报文失败！"},
      {"not JSON", TAnswerKind::NotJson, "解析反馈报文失败！"},
      {"closed", TAnswerKind::Close, "网络不通，请您确认网络连接正常后重试！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreeAppUrlCenterHelper();
    TAppAnswer answer = Package("https://downloads.invalid/ab.zip");
    answer.kind = c.kind;
    answer.code = "20000001";
    answer.msg = "应用已下架";  // sent also with the "body" faults
    peer.SetAnswer("CENTER1", answer);
    // The peer counts over its whole life, so each case works with the difference from here.
    const int before = peer.RequestCount();
    TAppUrlCenterHelper& helper = GetAppUrlCenterHelper();
    EXPECT_FALSE(helper.FindById("P01"));
    EXPECT_EQ(helper.LastError(), c.error);
    EXPECT_EQ(helper.Products().Count(), 0u);
    EXPECT_EQ(peer.RequestCount() - before, 2);  // both addresses were asked
    // A failed product is asked again at the next lookup.
    EXPECT_FALSE(helper.FindById("P01"));
    // Two lookups at two addresses each make four requests. A count of 2 would mean that the
    // failure had been cached.
    EXPECT_EQ(peer.RequestCount() - before, 4);
  }
}

TEST_F(AppCenterTest, SuccessWithoutAddressCachesNothingAndKeepsLastError) {
  TAppCentrePeer peer;
  Configure(peer);
  // P02 fails first, only to leave a known text in LastError for the second lookup to preserve.
  TAppAnswer failing;
  failing.kind = TAnswerKind::HeadError;
  failing.code = "3";
  failing.msg = "earlier failure";
  peer.SetAnswer("center2", failing);
  TAppAnswer empty;
  empty.kind = TAnswerKind::EmptyUrl;
  peer.SetAnswer("CENTER1", empty);
  TAppUrlCenterHelper& helper = GetAppUrlCenterHelper();
  EXPECT_FALSE(helper.FindById("P02"));
  EXPECT_EQ(helper.LastError(), "earlier failure");
  const int before = peer.RequestCount();
  EXPECT_FALSE(helper.FindById("P01"));
  // An answer that parses ends the search even when its address is empty, so the second address is
  // not tried. The failing kinds above cost two requests for the same lookup.
  EXPECT_EQ(peer.RequestCount() - before, 1);  // the first address answered
  EXPECT_EQ(helper.LastError(), "earlier failure");
  EXPECT_EQ(helper.Products().Count(), 0u);
}

TEST_F(AppCenterTest, SecondHttpsAddressAnswersWhenTheFirstIsDown) {
  TAppCentrePeer peer;
  peer.SetAnswer("CENTER1", Package("https://downloads.invalid/ab.zip"));
  std::string downTemplate;
  {
    // This peer lives only inside the block. Its destruction leaves a well-formed address with
    // nobody listening, which makes the first attempt fail at the connection.
    sim::webpeer::TWebPeer down(sim::webpeer::TWebPeerConfig{true, 0});
    downTemplate = down.BaseUrl() + TAppCentrePeer::kDetailsPath + "?appCode=%s&userInfo=%s";
  }
  Configure(downTemplate, peer.UrlTemplate(), peer.CaFile());
  TAppUrlCenterHelper& helper = GetAppUrlCenterHelper();
  auto entry = helper.FindById("P01");
  ASSERT_TRUE(entry) << helper.LastError();
  EXPECT_EQ(entry->Get_url(), "https://downloads.invalid/ab.zip");
  // Once the second address has answered, the failure of the first must not show in LastError.
  EXPECT_EQ(helper.LastError(), "");
  EXPECT_EQ(helper.Products().Count(), 1u);
  EXPECT_EQ(peer.RequestCount(), 1);
}

TEST_F(AppCenterTest, PlainHttpAddressIsNeverAsked) {
  // The false makes this centre speak plain http. It is given a complete, successful answer, so a
  // request sent to it by mistake would produce an entry and not just another failure.
  sim::appcentre::TAppCentrePeer plainCentre(sim::appcentre::TAppCentreConfig{false, 0});
  plainCentre.SetAnswer("CENTER1", Package("http://evil.invalid/ab.zip"));
  TAppCentrePeer peer;  // the https centre fails
  TAppAnswer failing;
  failing.kind = TAnswerKind::HeadError;
  failing.code = "9";
  failing.msg = "first failed";
  peer.SetAnswer("CENTER1", failing);
  Configure(peer.UrlTemplate(), plainCentre.UrlTemplate(), peer.CaFile());
  TAppUrlCenterHelper& helper = GetAppUrlCenterHelper();
  EXPECT_FALSE(helper.FindById("P01"));
  EXPECT_EQ(plainCentre.RequestCount(), 0);
  EXPECT_EQ(peer.RequestCount(), 1);
  // The text belongs to the address tried last. The https centre said "first failed", but the
  // refusal of the second address replaces that with the network error.
  EXPECT_EQ(helper.LastError(), kAppCenterNetworkError);
  EXPECT_EQ(helper.Products().Count(), 0u);
  // The log says why.
  std::ifstream log(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
  const std::string logText((std::istreambuf_iterator<char>(log)), {});
  // The search text stops before the port because the port differs from run to run.
  EXPECT_NE(logText.find("not requested, the address is not https:[http://127.0.0.1:"), std::string::npos);

  // A plain first address is refused as well.
  FreeAppUrlCenterHelper();
  Configure(plainCentre.UrlTemplate(), plainCentre.UrlTemplate(), "");
  EXPECT_FALSE(GetAppUrlCenterHelper().FindById("P01"));
  EXPECT_EQ(plainCentre.RequestCount(), 0);
  EXPECT_EQ(GetAppUrlCenterHelper().LastError(), kAppCenterNetworkError);
}

TEST_F(AppCenterTest, CertificateIsChecked) {
  TAppCentrePeer peer;
  peer.SetAnswer("CENTER1", Package("https://downloads.invalid/ab.zip"));
  Configure(peer.UrlTemplate(), peer.UrlTemplate(), "");  // the system store knows no test certificate
  TAppUrlCenterHelper& helper = GetAppUrlCenterHelper();
  EXPECT_FALSE(helper.FindById("P01"));
  // A certificate that cannot be verified is reported with the same text as an unreachable
  // network, so LastError alone does not tell the two apart.
  EXPECT_EQ(helper.LastError(), kAppCenterNetworkError);
}

TEST_F(AppCenterTest, ProxyOfThePortalNetworkIsUsed) {
  TAppCentrePeer peer;
  peer.SetAnswer("CENTER1", Package("https://downloads.invalid/ab.zip"));
  Configure(peer);
  int refusedPort = 0;
  {
    // Borrows a port from a peer that is gone at the end of the block. A client that really uses
    // the proxy settings therefore cannot connect, and one that ignores them still reaches the
    // centre.
    sim::webpeer::TWebPeer gone;
    refusedPort = gone.Port();
  }
  struct {
    const char* name;
    const char* enable;
    int mode;
    bool answered;  // a proxy that is used cannot be reached
  } const cases[] = {
      {"HTTP proxy", "1", 0, false}, {"SOCKS 4", "1", 1, false}, {"SOCKS 5", "1", 2, false},
      {"unknown type", "1", 3, true}, {"switched off", "0", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("AppComs/Main/UserConfig.ini", std::string("[NetWork]\nProxyEnable=") + c.enable +
                                             "\nProxyMode=" + std::to_string(c.mode) +
                                             "\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(refusedPort) +
                                             "\n");
    // Without this the product cached by the "unknown type" case would answer the "switched off"
    // case, and its count would be 0 instead of 1.
    FreeAppUrlCenterHelper();
    const int before = peer.RequestCount();
    EXPECT_EQ(static_cast<bool>(GetAppUrlCenterHelper().FindById("P01")), c.answered);
    EXPECT_EQ(peer.RequestCount() - before, c.answered ? 1 : 0);
  }
}

TEST_F(AppCenterTest, EntryWithEmptyIdIsNotCompleted) {
  TAppCentrePeer peer;
  peer.SetAnswer("CENTER1", Package("https://downloads.invalid/ab.zip"));
  Configure(peer);
  std::string id;
  // The entry's centre id is CENTER1, for which the peer has a good answer, so the zero requests
  // below come from the empty id alone. The entry is returned as the file has it.
  auto entry = GetAppUrlCenterHelper().FindByAppCode("EM", id);
  ASSERT_TRUE(entry);
  EXPECT_EQ(id, "");
  EXPECT_EQ(entry->Get_url(), "");
  EXPECT_EQ(peer.RequestCount(), 0);
  // An unknown code returns no entry at all, unlike the entry with an empty id above.
  EXPECT_FALSE(GetAppUrlCenterHelper().FindByAppCode("ZZ", id));
  EXPECT_EQ(peer.RequestCount(), 0);
}

TEST_F(AppCenterTest, DefaultAddressesAreHttpsAndTheReservedHost) {
  TGetAppDetails details("440000", "TAX");
  std::string url, error;
  // No SysConfig.ini is written in this test, so both calls fall back to the built-in addresses;
  // true asks for the first and false for the second.
  ASSERT_TRUE(details.BuildRequestUrl(true, url, error));
  // rfind with position 0 returns 0 only when the text starts with the prefix. No code was set, so
  // appCode is empty, and %7B is the encoded opening brace of userInfo. Names under .invalid are
  // reserved and never resolve, so an unconfigured client reaches no real host.
  EXPECT_EQ(url.rfind("https://appcenter.invalid/mrwy-basic-web/basic/app/details?appCode=&userInfo=%7B", 0), 0u)
      << url;
  ASSERT_TRUE(details.BuildRequestUrl(false, url, error));
  EXPECT_EQ(url.rfind("https://appcenter.invalid/", 0), 0u);
}

}  // namespace
}  // namespace corvell::deploy_test
