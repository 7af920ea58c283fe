// The proxy record, the HTTP client and the thread base, against the loopback web peer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "brantle/httpclient.h"
#include "brantle/proxyinfor.h"
#include "brantle/strcipher.h"
#include "brantle/zevothread.h"
#include "tempinstall.h"
#include "webpeer/peer.h"

namespace brantle {
namespace {

using sim::webpeer::TRoute;
using sim::webpeer::TRouteBehaviour;
using sim::webpeer::TWebPeer;
using testing::TempInstall;

TEST(ProxyInfor, DefaultsWithoutTheFile) {
  TempInstall install;
  // Without a UserConfig.ini the record describes a direct connection, with port 80 already filled
  // in.
  const TProxyInfor p = GetProxyInfor("PortalNetWork");
  EXPECT_FALSE(p.useProxy);
  EXPECT_EQ(p.proxyType, 0);
  EXPECT_EQ(p.host, "");
  EXPECT_EQ(p.port, 80);
  EXPECT_FALSE(p.needAuth);
  EXPECT_EQ(p.user, "");
  EXPECT_EQ(p.password, "");
}

TEST(ProxyInfor, ReadsTheNetWorkSectionAndDeciphersThePassword) {
  TempInstall install;
  // The mark (*) in front of the password says that the rest is the output of EncryptStr and has
  // to be deciphered.
  install.write("AppComs/Main/UserConfig.ini",
                "[NetWork]\nProxyEnable=1\nProxyMode=2\nProxyServer=proxy.local\nProxyPort=3128\n"
                "ProxyAuthor=1\nProxyUser=alice\nProxyPassword=(*)" +
                    EncryptStr("s3cret") + "\n");
  // The name does not choose a section: both names get the values of [NetWork].
  for (const char* name : {"PortalNetWork", "Other"}) {
    const TProxyInfor p = GetProxyInfor(name);
    EXPECT_TRUE(p.useProxy);
    EXPECT_EQ(p.proxyType, 2);
    EXPECT_EQ(p.host, "proxy.local");
    EXPECT_EQ(p.port, 3128);
    EXPECT_TRUE(p.needAuth);
    EXPECT_EQ(p.user, "alice");
    EXPECT_EQ(p.password, "s3cret");
  }
}

TEST(ProxyInfor, OddValues) {
  TempInstall install;
  // The word true switches the proxy on just as 1 does, a port that is no number falls back to 80,
  // and a password without the mark is taken as it stands.
  install.write("AppComs/Main/UserConfig.ini",
                "[NetWork]\nProxyEnable=true\nProxyPort=eighty\nProxyPassword=plain\n");
  const TProxyInfor p = GetProxyInfor("x");
  EXPECT_TRUE(p.useProxy);
  EXPECT_EQ(p.port, 80);
  EXPECT_EQ(p.password, "plain");
  install.write("AppComs/Main/UserConfig.ini", "[NetWork]\nProxyPassword=(*)not-a-cipher\n");
  // A marked password that cannot be deciphered reads as empty, so the cipher text is never passed
  // on as a password.
  EXPECT_EQ(GetProxyInfor("x").password, "");
}

TEST(ProxyUrl, SchemesByType) {
  TProxyInfor p;
  p.host = "h";
  p.port = 81;
  // The host and port are already set here, but useProxy decides.
  EXPECT_EQ(ProxyUrlOf(p), "");  // not in use
  p.useProxy = true;
  const struct {
    int type;
    const char* url;
  } cases[] = {{0, "http://h:81"}, {1, "socks4://h:81"}, {2, "socks5h://h:81"}};
  // With socks5h libcurl leaves resolving the target's host name to the proxy, while socks4
  // resolves it locally.
  for (const auto& c : cases) {
    p.proxyType = c.type;
    EXPECT_EQ(ProxyUrlOf(p), c.url);
  }
  // A host of blanks counts as no host, even with the proxy switched on.
  p.host = " ";
  EXPECT_EQ(ProxyUrlOf(p), "");
}

TEST(HttpClient, StatusHeadersBodyAndHead) {
  TWebPeer peer;
  TRoute r;
  r.status = 203;
  r.headers = {{"X-Test", "yes"}};
  r.body = "hello";
  peer.SetRoute("/a", r);

  THttpRequest get;
  get.url = peer.BaseUrl() + "/a";
  THttpResult res = HttpPerform(get);
  EXPECT_TRUE(res.Completed()) << res.errorText;
  EXPECT_EQ(res.status, 203);
  EXPECT_EQ(res.body, "hello");
  EXPECT_EQ(res.contentLength, 5);
  // Header names are looked up without regard to case; the peer sent X-Test.
  EXPECT_EQ(res.Header("x-test"), "yes");
  EXPECT_FALSE(res.Header("Date").empty());

  THttpRequest head = get;
  // The same route answers HEAD without its body, and the peer counts both requests.
  head.method = "HEAD";
  res = HttpPerform(head);
  EXPECT_TRUE(res.Completed());
  EXPECT_EQ(res.body, "");
  EXPECT_EQ(peer.RequestCount("/a"), 2);

  get.url = peer.BaseUrl() + "/none";
  res = HttpPerform(get);
  // Completed speaks of the transfer, not of the status, so a 404 counts as completed and callers
  // must check status themselves.
  EXPECT_TRUE(res.Completed());
  EXPECT_EQ(res.status, 404);
}

TEST(HttpClient, ChunksAndAbort) {
  TWebPeer peer;
  TRoute r;
  r.body = std::string(200000, 'x');
  peer.SetRoute("/big", r);
  THttpRequest req;
  req.url = peer.BaseUrl() + "/big";
  std::size_t got = 0;
  // With a chunk callback the body goes there piece by piece and res.body stays empty. The pieces
  // must add up to the 200000 bytes of the route.
  req.onChunk = [&](const char*, std::size_t n) {
    got += n;
    return true;
  };
  THttpResult res = HttpPerform(req);
  EXPECT_TRUE(res.Completed());
  EXPECT_EQ(got, r.body.size());
  EXPECT_TRUE(res.body.empty());

  // Returning false from the callback ends the transfer, which is reported under its own code.
  req.onChunk = [](const char*, std::size_t) { return false; };
  res = HttpPerform(req);
  EXPECT_EQ(res.curlCode, kHttpAbortedByCallback);
}

TEST(HttpClient, FailuresCarryLibcurlsNumber) {
  // A port nobody listens on: a peer that has stopped.
  int port = 0;
  {
    // The peer ends with this block, so its port number is known but nobody answers there any
    // more.
    TWebPeer gone;
    port = gone.Port();
  }
  THttpRequest req;
  req.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  THttpResult res = HttpPerform(req);
  EXPECT_EQ(res.curlCode, kHttpCouldntConnect);
  EXPECT_FALSE(res.errorText.empty());

  TWebPeer peer;
  TRoute stall;
  stall.behaviour = TRouteBehaviour::Stall;
  peer.SetRoute("/stall", stall);
  req.url = peer.BaseUrl() + "/stall";
  // Bounds the wait on the stalled route to one second; the request then ends as timed out instead
  // of hanging.
  req.stallTimeoutMs = 1000;
  res = HttpPerform(req);
  EXPECT_TRUE(res.TimedOut()) << res.curlCode;

  TRoute close;
  close.behaviour = TRouteBehaviour::Close;
  close.body = "partial";
  peer.SetRoute("/close", close);
  req.url = peer.BaseUrl() + "/close";
  res = HttpPerform(req);
  // A transfer cut off by the peer is no success, even if part of the body was sent.
  EXPECT_FALSE(res.Completed());
  peer.Release();
}

TEST(HttpClient, HttpsVerifiesAgainstTheConfiguredCaFile) {
  TempInstall install;
  sim::webpeer::TWebPeerConfig cfg;
  cfg.https = true;
  TWebPeer peer(cfg);
  TRoute r;
  r.body = "secure";
  peer.SetRoute("/s", r);
  THttpRequest req;
  req.url = peer.BaseUrl() + "/s";

  // The system store does not know the peer's certificate.
  install.write("SysConfig.ini", "[SysCofig]\nCAFile=\n");
  THttpResult res = HttpPerform(req);
  EXPECT_FALSE(res.Completed());
  // No request arrived: the certificate was refused before anything was sent over the connection.
  EXPECT_EQ(peer.RequestCount("/s"), 0);

  // Only the setting changes and the same request now succeeds, so the CA file is looked up again
  // for each request.
  install.write("SysConfig.ini", "[SysCofig]\nCAFile=" + peer.CaFile() + "\n");
  res = HttpPerform(req);
  EXPECT_TRUE(res.Completed()) << res.errorText;
  EXPECT_EQ(res.body, "secure");

}

TEST(HttpClient, HttpProxyGetsTheRequestAndBasicCredentials) {
  TWebPeer proxy;
  TRoute r;
  r.body = "via proxy";
  // A client asks an HTTP proxy for the full URL, so the route is registered under it. Names
  // ending in .invalid never resolve, which means that an answer can only have come through the
  // proxy.
  proxy.SetRoute("http://target.invalid/x", r);
  THttpRequest req;
  req.url = "http://target.invalid/x";
  TProxyInfor p;
  p.useProxy = true;
  p.host = "127.0.0.1";
  p.port = proxy.Port();
  // needAuth is not set in this test; a user name that is not blank is enough to send the
  // credentials.
  p.user = "alice";
  p.password = "pw";
  req.proxy = p;
  THttpResult res = HttpPerform(req);
  EXPECT_TRUE(res.Completed()) << res.errorText;
  EXPECT_EQ(res.body, "via proxy");
  const auto headers = proxy.LastRequestHeaders("http://target.invalid/x");
  ASSERT_TRUE(headers.count("proxy-authorization"));
  EXPECT_EQ(headers.at("proxy-authorization"), "Basic YWxpY2U6cHc=");

  // A blank user name sends no credentials.
  req.proxy->user = "  ";
  res = HttpPerform(req);
  EXPECT_TRUE(res.Completed());
  EXPECT_EQ(proxy.LastRequestHeaders("http://target.invalid/x").count("proxy-authorization"), 0u);
}

TEST(Url, ParsesWithLibcurl) {
  TUrlParts u;
  // The scheme comes back in lower case, the path with %20 decoded, and the query without its
  // question mark.
  ASSERT_TRUE(ParseUrl("HTTP://Proxy.Example:8080/a%20b?q=1", u));
  EXPECT_EQ(u.scheme, "http");
  EXPECT_EQ(u.port, 8080);
  EXPECT_EQ(u.path, "/a b");
  EXPECT_EQ(u.query, "q=1");
  ASSERT_TRUE(ParseUrl("https://h/", u));
  // The URL names no port, so the default of its scheme is filled in.
  EXPECT_EQ(u.port, 443);
  EXPECT_FALSE(ParseUrl("not a url", u));
}

class TCounting : public TZevoThread {
 public:
  // Holds references to the test's counters, which must outlive the thread, above all when it
  // deletes itself.
  TCounting(std::atomic<int>& runs, std::atomic<bool>& freed, bool fail) : runs_(runs), freed_(freed), fail_(fail) {}
  ~TCounting() override { freed_ = true; }

 protected:
  // An owned thread runs until Terminate is called. With FreeOnTerminate set the loop ends at
  // once, since nobody keeps the object to stop it.
  void Execute() override {
    ++runs_;
    if (fail_) throw std::runtime_error("boom");
    while (!Terminated() && !FreeOnTerminate()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  std::atomic<int>& runs_;
  std::atomic<bool>& freed_;
  bool fail_;
};

TEST(ZevoThread, OwnedThreadsAreStoppedAndWaitedFor) {
  std::atomic<int> runs{0};
  std::atomic<bool> freed{false};
  {
    TCounting t(runs, freed, false);
    EXPECT_FALSE(t.WaitFor());  // never started
    t.Start();
    // The second Start has no effect, and Terminate straight after it does not keep Execute from
    // running: runs is 1 at the end.
    t.Start();
    t.Terminate();
    EXPECT_TRUE(t.WaitFor());
    EXPECT_TRUE(t.Finished());
  }
  EXPECT_EQ(runs.load(), 1);
  TCounting f(runs, freed, true);
  f.Start();
  f.Terminate();
  // The base class catches the exception and keeps its text for FatalError. An exception that left
  // a std::thread's function would end the process.
  f.WaitFor();
  EXPECT_EQ(f.FatalError(), "boom");
}

TEST(ZevoThread, FreeOnTerminateDeletesItself) {
  std::atomic<int> runs{0};
  std::atomic<bool> freed{false};
  auto* t = new TCounting(runs, freed, false);
  // Set before Start so that Execute already sees it. After Start the object may be gone at any
  // moment, so t is not used again and the test watches only its own counters.
  t->SetFreeOnTerminate(true);
  t->Start();
  // Polls for about 30 seconds at the least before giving up, so a thread that never frees itself
  // fails the test instead of blocking it.
  for (int i = 0; i < 30000 && !freed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(freed.load());
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace brantle
