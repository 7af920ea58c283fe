// Proxy detection over a replaced configuration reader, and the connection tests against
// loopback web peers.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "brantle/strcipher.h"
#include "startup/proxydetect.h"
#include "test_support.h"
#include "webpeer/peer.h"
#include "win/paths.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using sim::webpeer::TRoute;
using sim::webpeer::TRouteBehaviour;
using sim::webpeer::TWebPeer;

// The configuration reader answers a fixed configuration while the object lives.
class ProxyConfig {
 public:
  // The configuration is captured by value, so the caller's object may change or go away
  // afterwards. With readable false the reader still fills it in but reports failure.
  explicit ProxyConfig(TIEProxyConfig config, bool readable = true) {
    GetWinHttpProxyAPI().SetConfigReader([config, readable](TIEProxyConfig& out) {
      out = config;
      return readable;
    });
  }
  // Clearing the reader returns to the default, the environment. It does not restore an earlier
  // reader, so two of these objects must not overlap.
  ~ProxyConfig() { GetWinHttpProxyAPI().SetConfigReader({}); }
};

// A temporary installation with the time limits' settings; no system proxy.
class ConnectionTest : public ::testing::Test {
 protected:
  // The empty configuration keeps a proxy set on the test machine from redirecting requests meant
  // for the loopback peer.
  void SetUp() override {
    dir_ = startup_test::FreshDir("connection");
    win::SetInstallDir(dir_.string());
    config_ = std::make_unique<ProxyConfig>(TIEProxyConfig{});
  }
  // Both settings outlive the fixture, so they are reset here for the tests that follow.
  void TearDown() override {
    config_.reset();
    win::SetInstallDir("");
  }
  // The address ends in "/" and the port comes separately; the tested code has to join them into
  // one URL. The peer must still be running, because its port is read here.
  TServerInfo Server(const TWebPeer& peer, const std::string& path) const {
    TServerInfo s;
    s.address = "http://127.0.0.1/";
    s.port = std::to_string(peer.Port());
    s.path = path;
    return s;
  }
  fs::path dir_;
  std::unique_ptr<ProxyConfig> config_;
};

TEST(ProxyDetect, ManualProxyForTheTestAddress) {
  TIEProxyConfig cfg;
  cfg.proxy = "host:8080";
  cfg.bypass = "localhost";
  ProxyConfig pc(cfg);
  std::string proxy, host, bypass;
  // Starts as the opposite of the expected result, so the check fails if the call never writes it.
  bool automatic = true;
  int port = 0;
  EXPECT_EQ(GetIEProxyForTestUrl(proxy, host, bypass, automatic, port), 0);
  EXPECT_EQ(host, "host");
  EXPECT_EQ(port, 8080);
  EXPECT_FALSE(automatic);
  EXPECT_EQ(proxy, "host:8080");
  EXPECT_EQ(bypass, "localhost");
}

// A missing or non-numeric port becomes 80. A scheme in front and a path behind are cut off, and
// the host keeps its case. With no proxy the result is -1, but the port is still set to 80.
TEST(ProxyDetect, ProxyTextForms) {
  const struct {
    const char* proxy;
    int result;
    const char* host;
    int port;
  } cases[] = {
      {"plainhost", 0, "plainhost", 80},
      {"h:99/x", 0, "h", 99},
      {"h:abc", 0, "h", 80},
      {"http://Proxy.Local:3128", 0, "Proxy.Local", 3128},
      {"", -1, "", 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    TIEProxyConfig cfg;
    cfg.proxy = c.proxy;
    ProxyConfig pc(cfg);
    std::string proxy, host, bypass;
    bool automatic = false;
    int port = 0;
    EXPECT_EQ(GetIEProxyForTestUrl(proxy, host, bypass, automatic, port), c.result);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

// Three cases report an automatic configuration. Detection alone succeeds with no proxy. A script
// address under .invalid, a name reserved never to resolve, gives the detection error, which
// GetIEProxyForTestUrl passes on as an int. A configuration that can't be read is no error and
// also counts as automatic.
TEST(ProxyDetect, AutomaticConfiguration) {
  TProxyInfo info;
  {
    TIEProxyConfig cfg;
    cfg.autoDetect = true;
    ProxyConfig pc(cfg);
    EXPECT_EQ(GetIEProxyForUrl("http://a/", info), 0u);
    EXPECT_EQ(info.proxy, "");
    EXPECT_TRUE(info.automatic);
  }
  {
    TIEProxyConfig cfg;
    cfg.autoConfigUrl = "http://wpad.invalid/proxy.pac";
    ProxyConfig pc(cfg);
    EXPECT_EQ(GetIEProxyForUrl("http://a/", info), ERROR_WINHTTP_AUTODETECTION_FAILED);
    EXPECT_TRUE(info.automatic);
    std::string proxy, host, bypass;
    bool automatic = false;
    int port = 0;
    EXPECT_EQ(GetIEProxyForTestUrl(proxy, host, bypass, automatic, port),
              static_cast<int>(ERROR_WINHTTP_AUTODETECTION_FAILED));
  }
  {
    ProxyConfig pc(TIEProxyConfig{}, /*readable=*/false);
    EXPECT_EQ(GetIEProxyForUrl("http://a/", info), 0u);
    EXPECT_TRUE(info.automatic);
  }
}

TEST(ProxyDetect, EnvironmentIsTheDefaultConfiguration) {
  const char* names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"};
  // Removes variables of the calling shell first, since one of them could win over the values set
  // below.
  for (const char* n : names) ::unsetenv(n);
  ::setenv("HTTP_PROXY", "envhost:3128", 1);
  ::setenv("no_proxy", ".corp,localhost", 1);
  TIEProxyConfig cfg;
  EXPECT_TRUE(ReadEnvironmentProxyConfig(cfg));
  EXPECT_EQ(cfg.proxy, "envhost:3128");
  EXPECT_EQ(cfg.bypass, ".corp,localhost");
  EXPECT_FALSE(cfg.autoDetect);
  EXPECT_EQ(GetProxyOverride(), ".corp,localhost");
  ::setenv("https_proxy", "secure:8443", 1);
  // With both variables set, https_proxy wins over HTTP_PROXY.
  EXPECT_TRUE(ReadEnvironmentProxyConfig(cfg));
  EXPECT_EQ(cfg.proxy, "secure:8443");
  for (const char* n : names) ::unsetenv(n);
  // No reader is installed in this test, so GetProxyOverride reads the environment directly and is
  // empty once the variables are gone.
  EXPECT_EQ(GetProxyOverride(), "");
}

TEST(ProxyDetect, CrackUrlUsesLibcurl) {
  std::string host;
  int port = 0;
  ASSERT_TRUE(CrackUrl("https://h.example/x", host, port));
  EXPECT_EQ(host, "h.example");
  // The URL names no port, so 443 follows from the https scheme.
  EXPECT_EQ(port, 443);
  EXPECT_FALSE(CrackUrl("::", host, port));
}

// The scheme and host come out in lower case, a missing scheme means http, and one "/" stands
// before the path whether or not the caller gave it. The port "abc" falls back to 80 for the http
// address.
TEST(ProbeUrl, Table) {
  const struct {
    const char *address, *port, *path, *url;
    bool https;
  } cases[] = {
      {"HTTPS://Server/", "443", "x", "https://server:443/x", true},
      {"http://a", "abc", "/p", "http://a:80/p", false},
      {"host", "81", "", "http://host:81/", false},
  };
  for (const auto& c : cases) {
    TServerInfo s;
    s.address = c.address;
    s.port = c.port;
    s.path = c.path;
    std::string url;
    // Set to the wrong value first, so the check proves that BuildProbeUrl writes it.
    bool https = !c.https;
    ASSERT_TRUE(BuildProbeUrl(s, url, https)) << c.address;
    EXPECT_EQ(url, c.url);
    EXPECT_EQ(https, c.https);
  }
  // Without a host there is nothing to probe, whether the address is empty or is just a scheme.
  TServerInfo empty;
  std::string url;
  bool https = false;
  EXPECT_FALSE(BuildProbeUrl(empty, url, https));
  empty.address = "https://";
  EXPECT_FALSE(BuildProbeUrl(empty, url, https));
}

// Of the statuses tried, 200 alone counts as reachable. 404 and 407 have their own messages, while
// 418 shows the general one with its number in front. A stalled answer is reported as a time-out
// after the 1000 ms limit.
TEST_F(ConnectionTest, ProbeStatusesAndFailures) {
  TWebPeer peer;
  for (int status : {200, 404, 407, 418}) {
    TRoute r;
    r.status = status;
    peer.SetRoute("/s" + std::to_string(status), r);
  }
  TRoute stall;
  stall.behaviour = TRouteBehaviour::Stall;
  peer.SetRoute("/stall", stall);
  const struct {
    const char* path;
    bool ok;
    const char* message;
  } cases[] = {
      {"s200", true, ""},
      {"s404", false, "目标地址无法到达"},
      {"s407", false, "代理用户名或口令验证失败"},
      {"s418", false, "418:网络连接异常"},
      {"/stall", false, "网络连接超时"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string message;
    EXPECT_EQ(ProbeServer(Server(peer, c.path), message, 1000), c.ok);
    EXPECT_EQ(message, c.message);
  }
  // One probe sends one request, with no repeat after success.
  EXPECT_EQ(peer.RequestCount("/s200"), 1);
  peer.Release();

  // The server data must be built before Stop, because it needs the peer's port. Afterwards
  // nothing answers there, and the message is the general one without a number, distinct from the
  // time-out text.
  TServerInfo gone = Server(peer, "");
  peer.Stop();
  std::string message;
  EXPECT_FALSE(ProbeServer(gone, message, 1000));
  EXPECT_EQ(message, "网络连接异常");
}

TEST_F(ConnectionTest, ProbeGoesThroughTheServersProxy) {
  TWebPeer proxy;
  TRoute r;
  // A client sends the full URL to an HTTP proxy, so the route is registered under the full URL
  // and not under "/p". The host cannot be resolved, which means a successful probe must have gone
  // through the proxy.
  proxy.SetRoute("http://far.invalid/p", r);
  TServerInfo s;
  s.address = "http://far.invalid";
  s.port = "80";
  s.path = "p";
  s.proxy.useProxy = true;
  s.proxy.host = "127.0.0.1";
  s.proxy.port = proxy.Port();
  s.proxy.user = "u";
  s.proxy.password = "p";
  std::string message;
  EXPECT_TRUE(ProbeServer(s, message, 2000)) << message;
  // A user and password alone are not sent; needAuth has to be set as well. The header then
  // carries "u:p" in Base64, which is "dTpw".
  EXPECT_EQ(proxy.LastRequestHeaders("http://far.invalid/p").count("proxy-authorization"), 0u);
  s.proxy.needAuth = true;
  EXPECT_TRUE(ProbeServer(s, message, 2000));
  EXPECT_EQ(proxy.LastRequestHeaders("http://far.invalid/p").at("proxy-authorization"), "Basic dTpw");
}

TEST_F(ConnectionTest, HttpsAddressesAreTestedThroughSpeedTest) {
  sim::webpeer::TWebPeerConfig cfg;
  cfg.https = true;
  TWebPeer peer(cfg);
  // The peer's CA file has to be in the settings before the first probe, so that its certificate
  // can be verified.
  startup_test::WriteFile(dir_ / "SysConfig.ini", "[SysCofig]\nCAFile=" + peer.CaFile() + "\n");
  TRoute r;
  r.body = "fast";
  peer.SetRoute("/x", r);
  TServerInfo s;
  s.address = "HTTPS://127.0.0.1/";
  s.port = std::to_string(peer.Port());
  s.path = "x";
  std::string message;
  EXPECT_TRUE(ProbeServer(s, message, 4000)) << message;
  EXPECT_EQ(peer.RequestCount("/x"), 1);
  s.path = "missing";
  EXPECT_FALSE(ProbeServer(s, message, 4000));
  // No connection entry may remain, neither after the success nor after the failed request for
  // "missing".
  EXPECT_EQ(GetConnectStatus().Count(), 0u);
  EXPECT_TRUE(SpeedTest(peer.BaseUrl() + "/x", 4000));
}

// Only a lower bound is checked on the time, so a slow machine can't fail the test. The message is
// the general one here, whereas ProbeServer names the time-out for the same stalled route.
TEST_F(ConnectionTest, ConnectionTestWaitsAtMostTheTimeOut) {
  TWebPeer peer;
  TRoute ok;
  peer.SetRoute("/ok", ok);
  TRoute stall;
  stall.behaviour = TRouteBehaviour::Stall;
  peer.SetRoute("/stall", stall);
  std::string message;
  EXPECT_TRUE(TestServerConnection(Server(peer, "ok"), message, 4000));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(TestServerConnection(Server(peer, "stall"), message, 1000));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(message, "网络连接异常");
  peer.Release();
}

TEST_F(ConnectionTest, ChooseFasterUrl) {
  // The two addresses are reached through the proxy of the network settings: the peer.
  TWebPeer proxy;
  startup_test::WriteFile(dir_ / "AppComs/Main/UserConfig.ini",
                          "[NetWork]\nProxyEnable=1\nProxyServer=127.0.0.1\nProxyPort=" +
                              std::to_string(proxy.Port()) + "\n");
  // Gives the host a route that answers after the delay and replaces its earlier one. The key ends
  // in "/" because that is the path requested when the address has none.
  auto route = [&](const std::string& host, int delayMs) {
    TRoute r;
    r.delayMs = delayMs;
    proxy.SetRoute("http://" + host + "/", r);
  };
  std::string url;
  // Neither host has a route yet, so both get 404 and the first address is the fallback. It is
  // both returned and stored in url.
  EXPECT_EQ(ChooseFasterUrl("http://first.invalid", "http://second.invalid", url), "http://first.invalid");
  EXPECT_EQ(url, "http://first.invalid");
  EXPECT_EQ(proxy.RequestCount("http://second.invalid/"), 1);  // asked, not answered (404)

  // From here the outcome depends on the answers: second wins while first still gives 404, and
  // again when first answers after 1500 ms. With the delays swapped first wins, so the choice
  // doesn't simply favour one position.
  route("second.invalid", 0);
  EXPECT_EQ(ChooseFasterUrl("http://first.invalid", "http://second.invalid", url), "http://second.invalid");
  route("first.invalid", 1500);
  EXPECT_EQ(ChooseFasterUrl("http://first.invalid", "http://second.invalid", url), "http://second.invalid");
  route("first.invalid", 0);
  route("second.invalid", 1500);
  EXPECT_EQ(ChooseFasterUrl("http://first.invalid", "http://second.invalid", url), "http://first.invalid");
}

}  // namespace
}  // namespace corvell
