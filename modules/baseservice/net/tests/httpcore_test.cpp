// The HTTP client's signed JSON exchanges over both transports against the authority test
// peer on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "../../../../platform/tests/tempdir.h"
#include "authority/peer.h"
#include "baseservice/envelope.h"
#include "baseservice/httpcore.h"
#include "sorrel/codec.h"
#include "win/text.h"

namespace {

using namespace baseservice;
using sim::authority::TAuthorityPeer;
using sim::authority::TBehaviour;
using sim::authority::TTransportKind;
namespace fs = std::filesystem;

// Runs the HTTP client against local servers and checks what goes over the wire, what comes back
// and what is left on disk. TFixture gives a test its own folder, payer record, log and THttpCore;
// the test then adjusts the settings, sends through Post or a direct call, and compares the result
// with what the peer recorded. The authority peer judges signatures and codings, while TLimitPeer
// serves plain routes for oversized answers. The fixture's callbacks hold its address, so it must
// stay where it was built. Tests of classification, URL splitting and settings need no peer.
struct TFixture {
  const platform_test::TempDir tmp;  // of this run alone
  fs::path dir;
  std::array<std::string, 4> payer{"10111", "91330000X", "13300000000", "\xE5\xBC\xA0\xE4\xB8\x89"};  // 张三
  std::vector<std::string> log;
  // Declared last so that it is destroyed first: its callbacks read payer and write log through
  // the fixture, and the folder has to outlast it too.
  std::unique_ptr<THttpCore> core;

  explicit TFixture(const std::string& name) {
    dir = tmp / name;
    fs::create_directories(dir);
    THttpEnvironment env;
    // The trailing slash matters, because the client appends its TEMP/HTTPTEMP/ folder to this
    // text directly.
    env.moduleFolder = dir.string() + "/";
    env.subAppVersion = [] { return std::string("1.0.0"); };
    // Reads the member at the time of the call, so a test can replace payer after construction and
    // the next exchange uses the new record.
    env.payer = [this] { return payer; };
    env.newFileTag = [] { return sorrel::codec::NewFileTag(); };
    // Encryption and decryption share one routine; the last argument picks the direction, true
    // here and false in decryptFile.
    env.encryptFile = [](std::string_view s, std::string_view t, std::string_view k, int32_t m) {
      return sorrel::codec::TransformFile(s, t, k, m, true);
    };
    env.decryptFile = [](std::string_view s, std::string_view t, std::string_view k, int32_t m) {
      return sorrel::codec::TransformFile(s, t, k, m, false);
    };
    env.errorLog = [this](std::string_view line) { log.emplace_back(line); };
    core = std::make_unique<THttpCore>(std::move(env));
    // The lookup ignores the setting name and hands back the default it was offered, so the keys
    // are the built-in ones, with nothing read from a configuration.
    const envelope::TClientKeys keys =
        envelope::ClientKeysFor("M7", [](std::string_view, std::string_view d) { return std::string(d); });
    core->s.ClientId = keys.clientId;
    core->s.SigningSecret = keys.signingSecret;
    core->s.BodyKey = keys.bodyKey;
    core->s.BasicKey = keys.basicKey;
    // These three are filled because the JSON transport leaves out the matching headers when they
    // are empty, and the header order check expects mac and ip on both transports.
    core->s.MachineId = "00-1A-2B-3C-4D-5E";
    core->s.PublicAddress = "203.0.113.7";
    core->s.Token = "tok";
  }

  // Gives both transports one call shape so that tests can loop over them. The JSON path passes
  // true as its last argument here, whereas the tests that call PostByJson directly pass false.
  bool Post(bool wininet, const std::string& url, const std::string& body, std::string& response) {
    return wininet ? core->PostByWinInet(url, body, response) : core->PostByJson(url, body, response, true);
  }
  // rfind with position 0 can match just at the start of a line, so this is a prefix test and not
  // a search inside the line.
  bool Logged(std::string_view prefix) const {
    for (const std::string& l : log)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

// The sbmm value is what the masking check looks for in the exchange files. The Chinese name has
// different bytes in UTF-8 and GBK (six against four), so comparing bodies shows whether the
// conversion took place.
const std::string kBody = "{\"sbmm\":\"secret\",\"xm\":\"\xE5\xBC\xA0\xE4\xB8\x89\",\"n\":1}";
// Holds Chinese text as well, so an answer decoded with the wrong character set would fail the
// equality check.
const std::string kAnswer = "{\"type\":\"SUCCESS\",\"data\":{\"msg\":\"\xE6\x88\x90\xE5\x8A\x9F\"}}";

// Finds a port on which a connection is refused: binding to port 0 lets the kernel pick a free
// one, getsockname reads it back, and closing the socket leaves nobody listening there.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  // The kernel reports the port in network byte order, while the URL needs it in host order.
  return ntohs(a.sin_port);
}

}  // namespace

// Walks 3 request compressions, 3 request encryptions, 2 answer compressions and 3 answer
// encryptions over 2 transports. The names come in both cases, as in GZIP and gzip, because they
// have to work regardless of case.
TEST(HttpCore, EveryCodingOverBothTransports) {
  TAuthorityPeer peer;
  TFixture f("codings");
  const std::string path = "/dkdj/api/query";
  peer.SetAnswer(path, kAnswer);
  // The dereference needs a conversion that succeeded, which holds because every character of
  // kBody has a GBK form.
  const std::string gbkBody = *win::Utf8ToGbk(kBody);
  for (bool wininet : {false, true}) {
    peer.ExpectTransport(wininet ? TTransportKind::WinInet : TTransportKind::Json);
    for (const char* zip : {"", "GZIP", "gzip"})
      for (const char* enc : {"", "AES", "BASIC"})
        for (const char* ae : {"", "GZIP"})
          for (const char* acc : {"", "aes", "BASIC"}) {
            SCOPED_TRACE(std::string(wininet ? "wininet " : "json ") + zip + "/" + enc + "/" + ae + "/" + acc);
            // Forgets the previous exchange, so that the count of one below proves this call sent
            // exactly one request.
            peer.ClearReceived();
            // The first two arguments concern the answer (compression, then encryption), the last
            // two the request body (encryption, then compression). The order is easy to mix up
            // because the loops nest differently.
            f.core->SetTaskCoding(ae, acc, enc, zip);
            std::string response;
            ASSERT_TRUE(f.Post(wininet, peer.BaseUrl() + path, kBody, response)) << f.core->s.LastErrorText;
            EXPECT_EQ(response, kAnswer);
            const auto got = peer.Received();
            // Must be an ASSERT, since the lines after it index got[0].
            ASSERT_EQ(got.size(), 1u);
            // The streamed front() is evaluated just when the check fails, and then the list has
            // an element, so an empty list is not touched.
            EXPECT_TRUE(got[0].problems.empty()) << got[0].problems.front();
            // plainBody is the body after the peer has undone the coding, so one expected text
            // serves for every combination.
            EXPECT_EQ(got[0].plainBody, gbkBody);
            // The envelope headers go out in their order.
            std::vector<std::string> order;
            // Keeps the envelope names and drops other headers, such as those an HTTP library adds
            // itself. A header sent twice would appear twice here and break the comparison.
            for (const std::string& n : got[0].headerOrder)
              for (const char* e : {"sequenceid", "authorization", "date", "djxh", "nsrsbh", "reqsource", "swjgdm",
                                    "mac", "ip", "bsryxx"})
                if (n == e) order.push_back(n);
            EXPECT_EQ(order, (std::vector<std::string>{"sequenceid", "authorization", "date", "djxh", "nsrsbh",
                                                       "reqsource", "swjgdm", "mac", "ip", "bsryxx"}));
            if (*zip && !*enc) {  // compressed only: raw gzip bytes, not Base64
              ASSERT_GE(got[0].rawBody.size(), 2u);
              // A gzip stream starts with 1F 8B. The cast is needed where char is signed: 0x8B
              // would otherwise read as -117 and not equal 139.
              EXPECT_EQ(static_cast<unsigned char>(got[0].rawBody[0]), 0x1F);
              EXPECT_EQ(static_cast<unsigned char>(got[0].rawBody[1]), 0x8B);
            }
          }
  }
  // The BASIC work files are gone; the exchange files stay, private and masked.
  size_t requests = 0, responses = 0;
  for (const auto& e : fs::recursive_directory_iterator(f.dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".dat"), std::string::npos) << name;
    EXPECT_EQ(name.find(".gzip"), std::string::npos) << name;
    // The word struct is required because stat also names the function called on the next line.
    struct stat st{};
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions, which must be read and write
    // for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    const std::string parent = e.path().parent_path().filename().string();
    if (parent == "Request") {
      ++requests;
      // A 32-character identifier, the two characters .q and 14 more make 48. The size is checked
      // before substr, which throws if the name is shorter than 32.
      EXPECT_EQ(name.size(), 32u + 2 + 14) << name;
      EXPECT_EQ(name.substr(32, 2), ".q");
      std::ifstream in(e.path(), std::ios::binary);
      const std::string text(std::istreambuf_iterator<char>(in), {});
      EXPECT_NE(text.find("\"sbmm\":\"***\""), std::string::npos) << text;
      EXPECT_EQ(text.find("secret"), std::string::npos);
    } else if (parent == "Response") {
      ++responses;
      EXPECT_EQ(name.substr(32, 2), ".s");
    }
  }
  // 2 x 3 x 3 x 2 x 3 = 108 exchanges, each leaving one file of either kind. If two exchanges
  // shared a file name, one would overwrite the other and the count would fall short.
  EXPECT_EQ(requests, 108u);
  EXPECT_EQ(responses, 108u);
}

TEST(HttpCore, EmptyPayerRecordAndUrlWithoutMarker) {
  TAuthorityPeer peer;
  TFixture f("emptypayer");
  // Works although the client already exists, because the payer callback reads this member afresh.
  f.payer = {"", "", "", ""};
  f.core->s.MachineId.clear();
  f.core->s.PublicAddress.clear();
  f.core->s.Token.clear();
  for (bool wininet : {false, true}) {
    peer.ClearReceived();
    peer.ExpectTransport(wininet ? TTransportKind::WinInet : TTransportKind::Json);
    std::string response;
    // This path lacks the /dkdj/ part that the other requests to the authority peer carry, and the
    // peer must still find nothing wrong.
    ASSERT_TRUE(f.Post(wininet, peer.BaseUrl() + "/api/plain", kBody, response)) << f.core->s.LastErrorText;
    const auto got = peer.Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].problems.empty()) << got[0].problems.front();
    // Empty payer fields are left out on both transports instead of being sent as empty headers.
    for (const char* name : {"djxh", "nsrsbh", "swjgdm"}) EXPECT_EQ(got[0].headers.count(name), 0u) << name;
    // Here the transports differ: WinInet sends these three headers even when the value is empty,
    // the JSON transport omits them.
    for (const char* name : {"mac", "ip", "token"}) EXPECT_EQ(got[0].headers.count(name), wininet ? 1u : 0u) << name;
  }
}

TEST(HttpCore, PeerNoticesAWrongSecretOrKey) {
  TAuthorityPeer peer;
  TFixture f("wrongkeys");
  f.core->s.SigningSecret = "DunlinSecret15";
  std::string response;
  // The call itself succeeds: the peer notes the bad signature in problems and answers all the
  // same, so the fault shows in its record and not in the result.
  ASSERT_TRUE(f.core->PostByJson(peer.BaseUrl() + "/dkdj/x", kBody, response, false));
  auto got = peer.Received();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].problems.size(), 1u);
  EXPECT_EQ(got[0].problems[0], "signature does not verify");

  peer.ClearReceived();
  // Puts the matching secret back first, so that whatever the peer now reports stems from the body
  // key alone.
  f.core->s.SigningSecret = "DunlinSecret14";
  f.core->s.BodyKey = "Q2FsZGVyQm9keUtleTAxNg==";
  // The body key plays a part once the body is encrypted, hence the AES request coding for this
  // half.
  f.core->SetTaskCoding("", "", "AES", "");
  // The result is ignored because the subject is what the peer noticed, which the lines below
  // check.
  f.core->PostByJson(peer.BaseUrl() + "/dkdj/x", kBody, response, false);
  got = peer.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].problems.empty());
}

TEST(HttpCore, BadAesAnswerFails) {
  TAuthorityPeer peer;
  TFixture f("badaes");
  peer.SetBreakAesAnswer(true);
  // Asks for an AES answer through the second argument; the peer then sends one that does not
  // decode.
  f.core->SetTaskCoding("", "AES", "", "");
  std::string response;
  EXPECT_FALSE(f.core->PostByJson(peer.BaseUrl() + "/dkdj/x", kBody, response, false));
  EXPECT_TRUE(f.Logged("[DealResponseStream]异常："));
  EXPECT_EQ(response, "");
}

// One client goes through all failures in turn, so each step has to replace the error text of the
// step before. The peer's behaviour is switched between calls.
TEST(HttpCore, TransportFailures) {
  TAuthorityPeer peer;
  TFixture f("failures");
  std::string response;

  peer.SetBehaviour(TBehaviour::Unauthorized);
  EXPECT_FALSE(f.core->PostByJson(peer.BaseUrl() + "/dkdj/x", kBody, response, false));
  EXPECT_EQ(f.core->s.LastErrorText, "用户名或口令验证失败。");
  // The client's own error code is a plain 1 for a failure; the HTTP status is kept apart in
  // ResponseCode.
  EXPECT_EQ(f.core->s.LastErrorCode, 1);
  EXPECT_EQ(f.core->s.ResponseCode, 401);
  EXPECT_TRUE(f.Logged("[TIdHttpObj.PostByJson]异常，错误码：[401]"));

  peer.SetBehaviour(TBehaviour::Close);
  EXPECT_FALSE(f.core->PostByJson(peer.BaseUrl() + "/dkdj/x", kBody, response, false));
  EXPECT_EQ(f.core->s.LastErrorText, "服务端忙，请稍后重试。");

  // The port was closed a moment ago, so the connection is refused, unlike the case above, where
  // the peer accepts it and then hangs up.
  EXPECT_FALSE(f.core->PostByJson("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/dkdj/x", kBody, response, false));
  EXPECT_EQ(f.core->s.LastErrorText, "连接服务器发生异常。");

  peer.SetBehaviour(TBehaviour::Stall);
  // Timeout counts in seconds: 120 gives 120000 ms in the settings test, so 1 means 1000 ms.
  // UseConfiguredTimeout is called after the change to switch to it.
  f.core->s.Timeout = 1;
  f.core->UseConfiguredTimeout();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(f.core->PostByJson(peer.BaseUrl() + "/dkdj/x", kBody, response, false));
  EXPECT_EQ(f.core->s.LastErrorText, "读取数据超时。");
  // Four seconds of slack over the one-second timeout allow for a slow machine, yet a client still
  // waiting for the default 120 seconds would fail. A steady clock is not moved by time changes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // The second transport: nothing read is a failure with the send text.
  peer.SetBehaviour(TBehaviour::Close);
  // Clears the timeout text, so that the one checked next can come from this call alone.
  f.core->ClearError();
  EXPECT_FALSE(f.core->PostByWinInet(peer.BaseUrl() + "/dkdj/x", kBody, response));
  // Compares the start of the text because an error number follows it.
  EXPECT_EQ(f.core->s.LastErrorText.rfind("服务器连接异常，请检查网络配置，错误代码：", 0), 0u) << f.core->s.LastErrorText;
  // A body with no GBK form is refused before sending.
  EXPECT_FALSE(f.core->PostByJson(peer.BaseUrl() + "/dkdj/x", "{\"a\":\"\xF0\x9F\x98\x80\"}", response, false));
  EXPECT_EQ(f.core->s.LastErrorCode, 1);
}

TEST(HttpCore, ClassificationTable) {
  // The rows show which input decides. Code 28 is a read timeout when connected and a connect
  // timeout when not; code 97 is split by the proxy code; the HTTP status decides when the code is
  // 0. The timedOut flag is false in all rows, so none depends on it.
  struct Case { int code; int proxy; bool connected, timedOut; long status; TTransportFailure kind; } cases[] = {
      {52, 0, true, false, 0, TTransportFailure::ClosedInOrder},
      {28, 0, true, false, 0, TTransportFailure::ReadTimeout},
      {28, 0, false, false, 0, TTransportFailure::ConnectTimeout},
      {7, 0, false, false, 0, TTransportFailure::ConnectFailure},
      {97, 19, false, false, 0, TTransportFailure::SocksRefused},    // CURLPX_REPLY_CONNECTION_REFUSED
      {97, 27, false, false, 0, TTransportFailure::AddressError},    // CURLPX_RESOLVE_HOST
      {6, 0, false, false, 0, TTransportFailure::AddressError},
      {56, 0, true, false, 0, TTransportFailure::SocketError},
      {0, 0, true, false, 401, TTransportFailure::Http401},
      {0, 0, true, false, 500, TTransportFailure::HttpError},
      {0, 0, true, false, 200, TTransportFailure::None},
      {3, 0, false, false, 0, TTransportFailure::Other},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyTransfer(c.code, c.proxy, c.connected, c.timedOut, c.status), c.kind) << c.code << "/" << c.proxy;
}

TEST(HttpCore, WinInetUrlSplit) {
  // The rows cover a scheme in capitals, a missing port (80 or 443 by scheme), a missing path,
  // which becomes "/", and a port that is no number, which falls back to 80 while host and path
  // are kept.
  struct Case { const char* url; bool secure; const char* host; int port; const char* path; } cases[] = {
      {"HTTPS://h.example:8443/a/b", true, "h.example", 8443, "/a/b"},
      {"http://h", false, "h", 80, "/"},
      {"https://h/x", true, "h", 443, "/x"},
      {"http://h:abc/x", false, "h", 80, "/x"},
  };
  for (const Case& c : cases) {
    const TUrlParts p = SplitWinInetUrl(c.url);
    EXPECT_EQ(p.secure, c.secure) << c.url;
    EXPECT_EQ(p.host, c.host) << c.url;
    EXPECT_EQ(p.port, c.port) << c.url;
    EXPECT_EQ(p.path, c.path) << c.url;
  }
}

TEST(HttpCore, SettingsDefaultsAndSetters) {
  TFixture f("settings");
  THttpCore& c = *f.core;
  EXPECT_EQ(c.s.Port, 80);
  EXPECT_EQ(c.s.ProxyPort, 8080);
  EXPECT_EQ(c.s.Timeout, 120);
  EXPECT_EQ(c.ReadTimeoutMs(), 120000);
  EXPECT_EQ(c.s.WorkFolder, f.dir.string() + "/TEMP/HTTPTEMP/");
  // The fixture made the parent folder alone, so setting up the client has to create this one.
  EXPECT_TRUE(fs::is_directory(c.s.WorkFolder));
  // The blanks around the texts are there to be trimmed, as they are in SetServer below.
  c.SetProxy(2, " proxy ", 1080, " u ", " p ");
  EXPECT_TRUE(c.s.UseProxy);
  EXPECT_EQ(c.s.ProxyServer, "proxy");
  EXPECT_EQ(c.s.ProxyUser, "u");
  c.SetServer(" host ", " http://x/ ", 8080, " user ", " pw ");
  EXPECT_EQ(c.s.Host, "host");
  EXPECT_EQ(c.s.URL, "http://x/");
  c.UseShortTimeout();
  EXPECT_EQ(c.ReadTimeoutMs(), 15000);
  // A value unlike the default of 120 shows that ResetConfig keeps the timeout while it clears the
  // proxy switch and the host.
  c.s.Timeout = 7;
  c.ResetConfig();
  EXPECT_EQ(c.s.Timeout, 7);
  EXPECT_FALSE(c.s.UseProxy);
  EXPECT_EQ(c.s.Host, "");
  // Lines are taken in order: A is set, B is set, A= with an empty value removes A again, and a
  // line with an empty name ends the reading, so C is not reached. B alone remains.
  c.SetCustomHeadersText("A = 1\r\nB=2\r\nA=\r\n=stop\r\nC=3");
  EXPECT_EQ(c.CustomHeadersText(), "B=2\r\n");
  EXPECT_EQ(c.MakeExchangePath("Request", ".q1", "SEQ"), c.s.WorkFolder + "Request/SEQ.q1");
}

// ---- Answers beyond the limits of an answer held in memory ----
namespace {

// A gzip stream of `total` zero bytes made piece by piece: after a full flush the deflate
// state starts afresh, so every later MiB of zeros compresses to the same bytes and the
// stream is sent without ever being held whole.
struct TZeroBomb {
  static constexpr size_t kPiece = size_t{1} << 20;
  // first carries the gzip header in front of its data, repeat is sent for each later piece, and
  // trailer closes the stream.
  std::string first, repeat, trailer;
  size_t pieces = 0;

  // total should be a whole number of pieces and at least one, since the division drops a
  // remainder and WireSize subtracts one. 3 GiB gives 3072 pieces.
  explicit TZeroBomb(size_t total) {
    pieces = total / kPiece;
    z_stream z{};
    // Window bits of 15 plus 16 tell zlib to write a gzip header instead of a zlib one.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string zeros(kPiece, '\0');
    // Compresses one MiB of zeros in a single deflate call. An output buffer of the same size is
    // ample for zeros, and the avail_in check confirms that the input was used up.
    auto piece = [&] {
      std::string out(kPiece, '\0');
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      z.avail_in = static_cast<uInt>(zeros.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      // The full flush also ends the output on a byte boundary, which is why the pieces can simply
      // be joined.
      EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
      EXPECT_EQ(z.avail_in, 0u);
      out.resize(out.size() - z.avail_out);
      return out;
    };
    first = piece();
    repeat = piece();
    EXPECT_EQ(piece(), repeat);  // the pieces after the first are alike
    // The stream is ended without Z_FINISH, so zlib writes no closing block or checksum; both are
    // made by hand below.
    deflateEnd(&z);
    // The last (empty, fixed) block, then the CRC and length of the whole.
    const uLong crcPiece = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
    // Starts from the CRC of nothing and joins the CRC of one piece on for each piece, which gives
    // the checksum of 3 GiB without running over 3 GiB.
    uLong crc = 0;
    for (size_t i = 0; i < pieces; ++i) crc = crc32_combine(crc, crcPiece, static_cast<z_off_t>(kPiece));
    // The length is stated because the text contains a zero byte, at which a plain C string would
    // end.
    trailer = std::string("\x03\x00", 2);
    const uint32_t size = static_cast<uint32_t>(pieces * kPiece);
    // Both numbers go out lowest byte first: a size of 3 GiB, 0xC0000000, becomes 00 00 00 C0.
    for (uint32_t v : {static_cast<uint32_t>(crc), size})
      for (int b = 0; b < 4; ++b) trailer.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
  }
  size_t WireSize() const { return first.size() + (pieces - 1) * repeat.size() + trailer.size(); }
};

// The peak resident size of this process (each test runs in a process of its own).
size_t PeakResidentBytes() {
  // The VmHWM line gives a high-water mark in kB, hence the factor 1024. stoull skips the blanks
  // before the number and stops at the unit.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// A small peer answering POST /<name> with a fixed or streamed body.
struct TLimitPeer {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  TLimitPeer() {
    // Binding comes before the thread starts, so port is known as soon as the constructor returns.
    // Tests add their routes afterwards, before their first request.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // The socket listens from bind on; the loop is waited for so that stop() meets it.
    while (!server.is_running()) std::this_thread::yield();
  }
  ~TLimitPeer() {
    // stop() makes the loop return, so that join() can finish; destroying a thread that is still
    // joinable would end the process.
    server.stop();
    thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

std::string GzipOf(const std::string& text) { return envelope::Gzip(text); }

}  // namespace

TEST(HttpCoreLimits, AGzipBombFailsAsADamagedAnswerWithoutHoldingIt) {
  // Declared before the peer because the route refers to it: the peer is destroyed first, and its
  // thread is gone before the bomb is.
  const TZeroBomb bomb(size_t{3} << 30);
  ASSERT_LT(bomb.WireSize(), size_t{8} << 20);  // a few MiB on the wire
  TLimitPeer peer;
  peer.server.Post("/bomb", [&bomb](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&bomb](size_t offset, httplib::DataSink& sink) {
      // offset counts bytes already sent.
      size_t i = offset == 0 ? 0 : 1 + (offset - bomb.first.size()) / bomb.repeat.size();
      // Each call sends one whole part, so offset lands on part borders: 0 gives the first piece,
      // first.size() gives i = 1, and i = 3072 gives the trailer. A write that fails because the
      // client hung up returns false and ends the stream.
      if (i == 0) return sink.write(bomb.first.data(), bomb.first.size());
      if (i < bomb.pieces) return sink.write(bomb.repeat.data(), bomb.repeat.size());
      sink.write(bomb.trailer.data(), bomb.trailer.size());
      sink.done();
      return true;
    });
  });
  for (bool wininet : {false, true}) {
    SCOPED_TRACE(wininet ? "wininet" : "json");
    TFixture f(wininet ? "bomb-wininet" : "bomb-json");
    f.core->SetTaskCoding("GZIP", "", "", "");
    // Starts with old text to show that a failed call empties the caller's string.
    std::string response = "stale";
    EXPECT_FALSE(f.Post(wininet, peer.Url("/bomb"), kBody, response));
    EXPECT_EQ(f.core->s.LastErrorCode, 1);
    EXPECT_EQ(f.core->s.LastErrorText, "反馈报文解压失败！");
    EXPECT_TRUE(response.empty());
    // No answer was kept as an exchange file.
    EXPECT_FALSE(fs::exists(f.dir / "TEMP/HTTPTEMP/Response") && !fs::is_empty(f.dir / "TEMP/HTTPTEMP/Response"));
  }
  // The mark covers both rounds and also the test's own buffers. Holding the inflated 3 GiB even
  // once would go far beyond it.
  EXPECT_LT(PeakResidentBytes(), size_t{400} << 20);
}

TEST(HttpCoreLimits, AnswersUpToTheLimitsDecodeAndLongerOnesFail) {
  constexpr size_t kMaxAnswer = size_t{1} << 20, kMaxInflated = size_t{4} << 20;
  auto jsonOf = [](size_t size) {  // a JSON text of exactly `size` bytes
    std::string t = "{\"v\":\"";
    // The opening takes 6 bytes and the closing 2, so a size of 1048576 gets 1048568 letters
    // between them.
    t.append(size - t.size() - 2, 'a');
    return t + "\"}";
  };
  const std::string inflatedFull = jsonOf(kMaxInflated), inflatedOver = jsonOf(kMaxInflated + 1);
  const std::string plainFull = jsonOf(kMaxAnswer), plainOver = jsonOf(kMaxAnswer + 1);
  // Runs of one letter shrink to a few KiB, far below the answer limit, so the gzip cases test the
  // inflated limit alone.
  const std::string gzFull = GzipOf(inflatedFull), gzOver = GzipOf(inflatedOver);
  TLimitPeer peer;
  // Keeps a pointer to the body, not a copy. The strings are declared before the peer and so
  // outlive its thread.
  auto serve = [&peer](const std::string& path, const std::string* body, bool chunked) {
    peer.server.Post(path, [body, chunked](const httplib::Request&, httplib::Response& res) {
      // set_content announces the length in advance; a chunked answer does not, so the client has
      // to count the bytes as they arrive.
      if (!chunked) {
        res.set_content(*body, "application/json");
        return;
      }
      res.set_chunked_content_provider("application/json", [body](size_t offset, httplib::DataSink& sink) {
        // Sends slices of 64 KiB: the full body takes 16 of them, and the body one byte over takes
        // a 17th slice of 1 byte.
        const size_t n = std::min<size_t>(65536, body->size() - offset);
        if (n > 0) sink.write(body->data() + offset, n);
        if (offset + n == body->size()) sink.done();
        return true;
      });
    });
  };
  struct TCase {
    const char* path;
    const std::string* body;
    bool chunked, gzip;
    const std::string* expected;  // nullptr: fails
    const char* error;
  };
  // The number in the text is kMaxAnswer written out, so the two have to change together.
  const std::string tooLong = "[DealResponseStream]异常：the answer is longer than 1048576 bytes";
  const TCase cases[] = {
      {"/plain-full", &plainFull, false, false, &plainFull, ""},
      {"/plain-full-chunked", &plainFull, true, false, &plainFull, ""},
      {"/plain-over", &plainOver, false, false, nullptr, tooLong.c_str()},
      {"/plain-over-chunked", &plainOver, true, false, nullptr, tooLong.c_str()},
      {"/gz-full", &gzFull, true, true, &inflatedFull, ""},
      {"/gz-over", &gzOver, true, true, nullptr, "反馈报文解压失败！"},
  };
  for (const TCase& c : cases) serve(c.path, c.body, c.chunked);
  for (bool wininet : {false, true})
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(wininet ? "wininet " : "json ") + c.path);
      // A fresh client for each case, so no error text or answer of an earlier case can satisfy a
      // check.
      TFixture f("limits");
      f.core->s.MaxAnswerBytes = kMaxAnswer;
      f.core->s.MaxInflatedBytes = kMaxInflated;
      f.core->SetTaskCoding(c.gzip ? "GZIP" : "", "", "", "");
      std::string response;
      const bool ok = f.Post(wininet, peer.Url(c.path), kBody, response);
      if (c.expected) {
        EXPECT_TRUE(ok) << f.core->s.LastErrorText;
        EXPECT_EQ(response.size(), c.expected->size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text; the
        // size check above gives a readable hint.
        EXPECT_TRUE(response == *c.expected);
      } else {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(response.empty());
        EXPECT_EQ(f.core->s.LastErrorCode, 1);
        EXPECT_EQ(f.core->s.LastErrorText, c.error);
      }
    }
}

TEST(HttpCoreLimits, SettingsOfTheServiceLibrary) {
  struct TCase {
    const char* answer;
    const char* inflated;
    size_t wantAnswer, wantInflated;
  };
  // Blanks around a number are accepted. Zero, a negative number, a number with letters after it
  // and an empty text all give the default, as an absent setting does.
  const TCase cases[] = {
      {nullptr, nullptr, size_t{64} << 20, size_t{256} << 20},  // defaults
      {"1000", " 2000 ", 1000, 2000},
      {"0", "-5", size_t{64} << 20, size_t{256} << 20},
      {"12abc", "", size_t{64} << 20, size_t{256} << 20},
  };
  for (const TCase& c : cases) {
    const envelope::TAnswerLimits l = envelope::AnswerLimitsFor([&c](std::string_view name, std::string_view def) {
      // A null pointer stands for an absent setting, in which case the offered default is
      // returned, as a real lookup would do.
      const char* v = name == "MaxAnswerBytes" ? c.answer : name == "MaxInflatedBytes" ? c.inflated : nullptr;
      return v ? std::string(v) : std::string(def);
    });
    EXPECT_EQ(l.maxAnswerBytes, c.wantAnswer);
    EXPECT_EQ(l.maxInflatedBytes, c.wantInflated);
  }
  // Gunzip alone: exactly at the limit decodes, one byte under it fails.
  const std::string text(1000, 'x');
  EXPECT_EQ(envelope::Gunzip(GzipOf(text), 1000), text);
  EXPECT_THROW(envelope::Gunzip(GzipOf(text), 999), envelope::ECodingError);
}

TEST(HttpCore, ExchangeFilesHoldNoSecretOfAnyNameCaseOrType) {
  TAuthorityPeer peer;
  TFixture f("secrets");
  const std::string path = "/dkdj/api/query";
  peer.SetAnswer(path, R"({"type":"SUCCESS","Token":"AnsTok9","data":{"PWD":"AnsPwd8"}})");
  // The values to hide sit under names in mixed case, as a bare number, inside a list, and in JSON
  // text that is itself a string value. Each is unique, so a leak names its source.
  const std::string body =
      R"({"etaxPassword":"ReqEtax1","TOKEN":"ReqTok2","Password":"ReqPass3","pwd":"ReqPwd4","Data":"ReqData5",)"
      R"("inner":{"password": 12345678,"list":[{"SBMM":"ReqSbmm6"}]},"param":"{\"Token\":\"ReqNested7\"}","xm":"v"})";
  for (bool wininet : {false, true}) {
    peer.ExpectTransport(wininet ? TTransportKind::WinInet : TTransportKind::Json);
    std::string response;
    ASSERT_TRUE(f.Post(wininet, peer.BaseUrl() + path, body, response)) << f.core->s.LastErrorText;
  }
  std::vector<std::string> files, leaks;
  for (const auto& e : fs::recursive_directory_iterator(f.dir)) {
    if (!e.is_regular_file()) continue;
    files.push_back(e.path().string());
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (const char* v : {"ReqEtax1", "ReqTok2", "ReqPass3", "ReqPwd4", "ReqData5", "12345678", "ReqSbmm6",
                          "ReqNested7", "AnsTok9", "AnsPwd8"})
      if (bytes.find(v) != std::string::npos) leaks.push_back(e.path().string() + ": " + v);
  }
  EXPECT_GE(files.size(), 4u);  // a request and an answer file of each transport
  // Comparing with an empty list makes a failure print every file and value that leaked, not just
  // the first.
  EXPECT_EQ(leaks, std::vector<std::string>{});
}
