// The network helpers: adapter address and computer identifier, public address lookup
// against local endpoints, content types, Base64.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "baseservice/netutils.h"
#include "win/ini.h"
#include "win/paths.h"

namespace {

using namespace baseservice;
namespace fs = std::filesystem;

TAdapterAddress Adapter(std::vector<uint8_t> bytes, bool loopback = false) { return {std::move(bytes), loopback}; }

// Runs GetMacAddress against made-up adapters and a scratch folder, so the results depend neither
// on the machine's network cards nor on an identifier file it already has.
class MacAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("ashmeld_net_" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left by an aborted run may carry the same name. An
    // identifier file in it would break the checks that expect none.
    fs::remove_all(root);
    fs::create_directories(root);
    win::SetCommonRoot(root.string());
  }
  void TearDown() override {
    // The adapter source and the common root are set through free functions and outlive the
    // fixture object. Handing back empty values keeps later tests from seeing this fixture's
    // adapters or its deleted folder.
    SetAdapterSource({});
    win::SetCommonRoot("");
    fs::remove_all(root);
  }
  void Use(std::vector<TAdapterAddress> adapters) {
    // The lambda holds its own copy of the list, because the parameter is gone by the time
    // GetMacAddress asks for the adapters.
    SetAdapterSource([adapters] { return adapters; });
  }
  fs::path root;
};

TEST_F(MacAddressTest, AddressesAreUpperCaseSortedAndFiltered) {
  Use({Adapter({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e})});
  EXPECT_EQ(GetMacAddress('|'), "00-1A-2B-3C-4D-5E");

  // A virtual adapter after it: both, the smaller text first.
  Use({Adapter({0x52, 0x54, 0x00, 0x12, 0x34, 0x56}), Adapter({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e})});
  const std::string both = GetMacAddress('|');
  EXPECT_EQ(both, "00-1A-2B-3C-4D-5E|52-54-00-12-34-56");
  EXPECT_EQ(both.substr(0, both.find('|')), "00-1A-2B-3C-4D-5E");

  // Loopback, all-zero and addresses that are not 6 bytes are left out.
  Use({Adapter({0, 0, 0, 0, 0, 0}), Adapter({1, 2, 3, 4, 5, 6}, true), Adapter({0xab, 0xcd, 0xef, 1, 2, 3, 4, 5}),
       Adapter({0xab, 0xcd, 0xef, 0x01, 0x02, 0x03})});
  // Four adapters go in and one comes out: the first is all zero, the second has usable bytes but
  // is flagged as loopback, the third has 8 bytes.
  EXPECT_EQ(GetMacAddress(','), "AB-CD-EF-01-02-03");
  // One usable address is enough to keep the fallback identifier from being created.
  EXPECT_FALSE(fs::exists(ComputerIdFileName()));
}

TEST_F(MacAddressTest, NoAdapterWritesOneComputerIdentifierAndKeepsIt) {
  // Neither adapter passes the filter, one for its zeros and one for its loopback flag, which
  // forces the fallback to an identifier.
  Use({Adapter({0, 0, 0, 0, 0, 0}), Adapter({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, true)});
  const std::string file = ComputerIdFileName();
  EXPECT_EQ(file, (root / "Tavrin/Common/TvCommon.ini").string());
  // The file has to be absent here, or the read further down would not prove that GetMacAddress
  // wrote it.
  ASSERT_FALSE(fs::exists(file));

  const std::string id = GetMacAddress('|');
  // 32 hexadecimal digits plus 4 hyphens make 36.
  ASSERT_EQ(id.size(), 36u);
  for (size_t i = 0; i < id.size(); ++i) {
    // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, then every fifth place: 13, 18 and
    // 23.
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(id[i], '-');
    else
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'A' && id[i] <= 'F')) << id;
  }
  EXPECT_EQ(win::GetPrivateProfileString("Computer", "COMPGUID", "", file), id);
  // The second call has to return the stored text; a freshly generated identifier would differ.
  EXPECT_EQ(GetMacAddress('|'), id);
}

// ---- Public address ----
class Endpoint {
 public:
  // Serves one handler under /ip on a port picked by the system. The constructor returns once the
  // server is running, so a test can use Url() at once.
  explicit Endpoint(std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    server_.Get("/ip", std::move(handler));
    // Binding happens before the thread starts, so port_ is settled before anything reads it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Endpoint() {
    // stop() makes listen_after_bind return, which lets the join finish. Without the join,
    // destroying a running std::thread would end the process.
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ip"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(PublicIPTest, ParsersReadTheirForms) {
  // Call takes the JSON between the parentheses and ignores what stands around it, Json takes the
  // whole answer, Bracket takes the trimmed text between square brackets. Whatever does not fit
  // the form gives an empty string, not an error.
  struct Case {
    TIpParser parser;
    const char* answer;
    const char* ip;
  } cases[] = {
      {TIpParser::Call, "cb({\"ip\":\"10.1.2.3\"})", "10.1.2.3"},
      {TIpParser::Call, "var x = cb( {\"ip\": \"10.1.2.4\", \"c\":1} );", "10.1.2.4"},
      {TIpParser::Call, "cb()", ""},
      {TIpParser::Call, "no call here", ""},
      {TIpParser::Call, "cb(not json)", ""},
      {TIpParser::Json, "{\"ip\":\"10.9.8.7\"}", "10.9.8.7"},
      {TIpParser::Json, "{\"addr\":\"10.9.8.7\"}", ""},
      {TIpParser::Json, "<html>", ""},
      {TIpParser::Bracket, "<p>Your address: [ 10.0.0.5 ] from</p>", "10.0.0.5"},
      {TIpParser::Bracket, "no brackets", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIpAnswer(c.parser, c.answer), c.ip) << c.answer;
}

TEST(PublicIPTest, FirstReadableAnswerWinsAndTheUserAgentIsSent) {
  std::string agent;
  std::mutex mutex;
  Endpoint call([&](const httplib::Request& request, httplib::Response& response) {
    // The handler runs on a server thread while the test thread reads agent later, so both sides
    // take the mutex.
    std::lock_guard<std::mutex> lock(mutex);
    agent = request.get_header_value("User-Agent");
    response.set_content("cb({\"ip\":\"10.1.2.3\"})", "text/javascript");
  });
  Endpoint json([](const httplib::Request&, httplib::Response& response) {
    response.set_content("{\"ip\":\"10.2.2.2\"}", "application/json");
  });
  EXPECT_EQ(GetPublicIPFrom({call.Url(), json.Url(), "", "", ""}), "10.1.2.3");
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(agent, PublicIPUserAgent);
  }

  // An unreadable answer on endpoint 1 moves on to endpoint 2; empty addresses are skipped.
  Endpoint garbage([](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html>busy</html>", "text/html");
  });
  EXPECT_EQ(GetPublicIPFrom({garbage.Url(), "", json.Url(), "", ""}), "10.2.2.2");
  EXPECT_EQ(GetPublicIPFrom({"", "", "", "", ""}), "");
}

TEST(PublicIPTest, ASlowEndpointIsGivenUpAfterTheTimeOut) {
  // The slow endpoint answers only when the test lets it (or after half a minute), so the
  // bound below tells "given up" from "waited for the answer" however loaded the machine is.
  std::atomic<bool> release{false};
  // release is declared before the endpoint and so destroyed after it; the handler reads it by
  // reference until the endpoint's destructor has joined the thread.
  Endpoint slow([&release](const httplib::Request&, httplib::Response& response) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!release && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    response.set_content("cb({\"ip\":\"10.1.2.3\"})", "text/javascript");
  });
  Endpoint bracket([](const httplib::Request&, httplib::Response& response) {
    response.set_content("[10.4.4.4]", "text/html");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(GetPublicIPFrom({slow.Url(), "", "", bracket.Url(), ""}), "10.4.4.4");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // An endpoint that was skipped or refused would be passed over at once, so the lower bound shows
  // that the lookup really waited for it.
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  // 20 seconds lies below the 30 for which the handler can hold its answer, so waiting for that
  // answer would break the bound.
  EXPECT_LT(elapsed, std::chrono::seconds(20));
  // Needed before the scope ends: the destructor of slow waits for the handler, which would
  // otherwise sit out the rest of its 30 seconds.
  release = true;
}

TEST(PublicIPTest, WithoutFactoryOrSettingsTheAddressIsEmpty) { EXPECT_EQ(GetPublicIP(), ""); }

// ---- Content types ----
TEST(MimeTypeTest, ExtensionFormsAgreeAndUnknownIsOctetStream) {
  const fs::path file = fs::temp_directory_path() / ("ashmeld_mime_" + std::to_string(::getpid()));
  {
    std::ofstream out(file);
    out << "# comment line\n"
           "text/plain\t\t\t\t\ttxt text conf\n"
           "Text/X-Other\t\t\t\t\tTXT log\n"
           "image/png png # trailing comment\n"
           "application/x-empty\n";
  }
  // The table is held in memory, so the file can go before the lookups.
  const TMimeTable table = ReadMimeTypes(file.string());
  fs::remove(file);
  // The second line of the file claims TXT as well, but the first type given for an extension
  // stays. Lookup ignores case, blanks and the leading dot.
  for (const char* form : {"TXT", ".txt", " .Txt ", "txt"}) EXPECT_EQ(GetMimeType(form, table), "text/plain") << form;
  // The file spells it Text/X-Other; types come back in lower case.
  EXPECT_EQ(GetMimeType("log", table), "text/x-other");
  EXPECT_EQ(GetMimeType("PNG", table), "image/png");
  EXPECT_EQ(GetMimeType("zzz", table), "application/octet-stream");
  EXPECT_EQ(GetMimeType("", table), "application/octet-stream");
  EXPECT_TRUE(ReadMimeTypes("/nonexistent/mime.types").empty());
  // The system's table.
  EXPECT_EQ(GetMimeType("TXT"), GetMimeType(" .Txt "));
  EXPECT_EQ(GetMimeType(".no-such-extension"), "application/octet-stream");
}

// ---- Base64 ----
TEST(Base64Test, DecodeTakesTheLengthRule) {
  // Text whose length is not a multiple of 4 gives nothing at all, not even its complete bytes:
  // QUJ has 3 characters and yields an empty string.
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {{"QUJD", "ABC"}, {"QUJ", ""}, {"", ""}, {"QUI=", "AB"}, {"QQ==", "A"}, {"QUJDRA==", "ABCD"}};
  for (const Case& c : cases) EXPECT_EQ(DecodeBase64Text(c.text), c.bytes) << c.text;
  EXPECT_EQ(EncodeBase64Text("ABC"), "QUJD");
  EXPECT_EQ(EncodeBase64Text("AB"), "QUI=");
  EXPECT_EQ(EncodeBase64Text("A"), "QQ==");
  EXPECT_EQ(EncodeBase64Text(""), "");
}

TEST(Base64Test, AllByteValuesRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // The three lengths cover each padding form: 256 is 3 * 85 + 1 and ends in two signs, 255
  // divides by 3 and needs none, 254 is 3 * 84 + 2 and ends in one.
  for (size_t cut : {256u, 255u, 254u}) {
    const std::string bytes = all.substr(0, cut);
    const std::string text = EncodeBase64Text(bytes);
    // 256 bytes become 344 characters and still have to stay on one line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(DecodeBase64Text(text), bytes);
    std::string checked;
    EXPECT_EQ(TBase64().Decode(text, checked), TBase64::Ok);
    EXPECT_EQ(checked, bytes);
  }
}

TEST(Base64Test, CheckingDecoderResultCodes) {
  // Line breaks are skipped before the groups of four are counted. Code 2 is padding in the first
  // two places of a group, 3 an incomplete group, 4 data after a padded group, 5 a data character
  // following padding inside a group.
  struct Case {
    const char* text;
    int32_t code;
    std::string bytes;
  } cases[] = {
      {"", 0, ""},         {"QUJD\n", 0, "ABC"}, {"QU\r\nJD", 0, "ABC"}, {"QUJ", 3, ""},  {"=QJD", 2, ""},
      {"Q=JD", 2, ""},     {"QU==QUJD", 4, ""},  {"QUJ=QUJD", 4, ""},    {"QU=D", 5, ""}, {"QUI=", 0, "AB"},
      {"QQ==", 0, "A"},
  };
  for (const Case& c : cases) {
    // The preset text shows that a failing decode clears its output instead of leaving the
    // caller's old content.
    std::string bytes = "stale";
    EXPECT_EQ(TBase64().Decode(c.text, bytes), c.code) << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;
  }
}

// ---- INI helpers ----
TEST(IniTextTest, ReadGivesTheDefaultWithoutFileAndWriteCreatesIt) {
  const fs::path dir = fs::temp_directory_path() / ("ashmeld_ini_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::string file = (dir / "sub" / "a.ini").string();
  EXPECT_EQ(ReadIniText(file, "S", "K", "dflt"), "dflt");
  // Neither dir nor sub exists yet, so the write has to create both folders before the file.
  EXPECT_TRUE(WriteIniText(file, "S", "K", "值"));
  EXPECT_EQ(ReadIniText(file, "S", "K", "dflt"), "值");
  // The file and the section exist now, but a missing key still gives the default.
  EXPECT_EQ(ReadIniText(file, "S", "Other", "dflt"), "dflt");
  fs::remove_all(dir);
}

}  // namespace
