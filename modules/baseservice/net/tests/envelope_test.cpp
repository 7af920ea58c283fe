// The envelope's pure steps: signature, filing-person header, AES, gzip, header lists, body
// coding and answer undoing, exchange-text masking. Expected values are worked out with the
// crypto and compression libraries directly.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <filesystem>
#include <thread>

#include "../../../../platform/tests/tempdir.h"
#include "baseservice/envelope.h"
#include "baseservice/netutils.h"
#include "sorrel/codec.h"

namespace {

using namespace baseservice;
using namespace baseservice::envelope;
namespace fs = std::filesystem;

// The setting reader hands back the default it is offered, so these are the built-in keys for M7.
TClientKeys Keys() {
  return ClientKeysFor("M7", [](std::string_view, std::string_view def) { return std::string(def); });
}

// Works out the expected signature with OpenSSL alone, so a mistake in the envelope's own HMAC or
// Base64 code cannot hide in both sides. The 32 bytes give 44 characters and a closing NUL, which
// fit the 64-byte buffer.
std::string RawHmacB64(std::string_view key, std::string_view text) {
  unsigned char mac[32];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), mac, &len);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, mac, static_cast<int>(len));
  return std::string(reinterpret_cast<char*>(b64), n);
}

// Both folder texts end in a slash. The two ciphers are the same TransformFile call and differ
// only in the last argument, true to encrypt and false to decrypt.
TWorkFiles Files(const fs::path& dir) {
  fs::create_directories(dir / "Request");
  fs::create_directories(dir / "Response");
  TWorkFiles f;
  f.requestFolder = (dir / "Request").string() + "/";
  f.responseFolder = (dir / "Response").string() + "/";
  f.newFileTag = [] { return sorrel::codec::NewFileTag(); };
  f.encrypt = [](std::string_view s, std::string_view t, std::string_view k, int32_t m) {
    return sorrel::codec::TransformFile(s, t, k, m, true);
  };
  f.decrypt = [](std::string_view s, std::string_view t, std::string_view k, int32_t m) {
    return sorrel::codec::TransformFile(s, t, k, m, false);
  };
  return f;
}

}  // namespace

TEST(Envelope, ClientKeysBySubAppCodeAndSettings) {
  auto defaults = [](std::string_view, std::string_view def) { return std::string(def); };
  // The lower-case code must select the same keys that the other tests get with "M7".
  TClientKeys m7 = ClientKeysFor("m7", defaults);
  EXPECT_EQ(m7.clientId, "hollin_mr_tavrin");
  EXPECT_EQ(m7.signingSecret, "DunlinSecret14");
  EXPECT_EQ(m7.bodyKey, "RHVubGluQm9keUtleTAxNg==");
  EXPECT_EQ(m7.basicKey, "AshBasic");
  TClientKeys other = ClientKeysFor("A01", defaults);
  EXPECT_EQ(other.clientId, "brackwen_mr_tavrin");
  EXPECT_EQ(other.signingSecret, "CalderSecret015");
  EXPECT_EQ(other.bodyKey, "Q2FsZGVyQm9keUtleTAxNg==");
  // The key text has 24 Base64 characters, two of them padding, so it decodes to 5 * 3 + 1 = 16
  // bytes, the length of an AES-128 key.
  EXPECT_EQ(AesKeyOf(m7.bodyKey).size(), 16u);
  // Only the one setting with the code as its suffix is answered; the reader returns the default
  // for all others.
  TClientKeys set = ClientKeysFor("M7", [](std::string_view name, std::string_view def) {
    return name == "SigningSecret_M7" ? std::string("Own") : std::string(def);
  });
  EXPECT_EQ(set.signingSecret, "Own");
}

// The signed path starts at the first "/dkdj/", as the third case shows with two of them. The
// fourth needs the closing slash: "/dkdjx/" does not match, and the whole URL is kept.
TEST(Envelope, SignPathAndCanonicalText) {
  struct Case { const char* url; const char* path; } cases[] = {
      {"https://h/api/x", "https://h/api/x"},
      {"https://h/dkdj/a/b", "/dkdj/a/b"},
      {"https://h/dkdj/a/dkdj/b", "/dkdj/a/dkdj/b"},
      {"https://h/dkdjx/a", "https://h/dkdjx/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(SignPath(c.url), c.path) << c.url;

  const std::string body = "{\"a\":\"\xD6\xD0\"}";  // GBK bytes
  const std::string canonical = CanonicalText("https://h/dkdj/x", body, "1700000000000");
  // The digest is taken over the Base64 text of the raw body bytes, not over the bytes themselves.
  const std::string digest = sorrel::codec::Md5LowerHex(EncodeBase64Text(body));
  EXPECT_EQ(canonical, "POST\n" + digest + "\napplication/json\n1700000000000\n/dkdj/x");
  // A single line feed parts the five fields and none follows the last. A stray carriage return or
  // closing line feed would change the signature.
  EXPECT_EQ(canonical.find('\r'), std::string::npos);
  EXPECT_NE(canonical.back(), '\n');
}

// The digest is taken over the body's Base64 text piece by piece: bodies around the
// pieces' boundaries give the digest of the whole text, and the encoder matches OpenSSL's
// on every remainder.
TEST(Envelope, DigestOfLongBodiesAndEncoderMatchTheEngine) {
  std::string bytes;
  // Computed and not random bytes, so a failing length fails again in the next run.
  for (size_t i = 0; i < 3 * 8192 * 2 + 7; ++i) bytes.push_back(static_cast<char>((i * 2654435761u) >> 13));
  // 3 * 8192 bytes encode to 32768 characters without padding. The lengths just below and above it
  // leave remainders of 2, 1 and 2 when divided by 3, so padding is tested right at the boundary.
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{3 * 8192 - 1}, size_t{3 * 8192},
                   size_t{3 * 8192 + 1}, size_t{3 * 8192 + 2}, size_t{3 * 8192 * 2 + 7}}) {
    SCOPED_TRACE(n);
    const std::string body = bytes.substr(0, n);
    // EVP_EncodeBlock also writes a closing NUL, hence the extra character: n = 1 needs 4 + 1 = 5.
    // The resize to the returned length removes it again.
    std::string engine(4 * ((n + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(engine.data()),
                                       reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(n));
    engine.resize(static_cast<size_t>(length));
    EXPECT_EQ(EncodeBase64Text(body), engine);
    const std::string canonical = CanonicalText("https://h/dkdj/x", body, "1");
    // The digest starts after "POST" and its line feed, 5 characters, and is 32 hex digits long.
    EXPECT_EQ(canonical.substr(5, 32), sorrel::codec::Md5LowerHex(engine));
  }
}

TEST(Envelope, SignatureMatchesRawHmac) {
  const TClientKeys keys = Keys();
  const std::string body = "{\"k\":1}";
  const std::string auth = Sign(keys, "http://h/dkdj/q", body, "1700000000001");
  const std::string expected = RawHmacB64(keys.signingSecret, CanonicalText("http://h/dkdj/q", body, "1700000000001"));
  EXPECT_EQ(auth, "hollin_mr_tavrin:" + expected);
  // 32 bytes of HMAC-SHA256 make 44 Base64 characters, padding included.
  EXPECT_EQ(expected.size(), 44u);

  // Two requests 1 ms apart: different dates, different signatures.
  const std::string d1 = RequestDate();
  // Two milliseconds are enough for a date in milliseconds to change; without the pause both calls
  // could fall into the same one.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const std::string d2 = RequestDate();
  EXPECT_EQ(d1.size(), 13u);
  EXPECT_NE(d1, d2);
  EXPECT_NE(Sign(keys, "u", body, d1), Sign(keys, "u", body, d2));
}

TEST(Envelope, BsryxxEscapesTheName) {
  EXPECT_EQ(BsryxxText("Li"), R"({"dzdah":"000000000","xm":"Li"})");
  // The three UTF-8 bytes of the name come out as two GBK bytes, so the text is no longer UTF-8.
  EXPECT_EQ(BsryxxText("\xE4\xB8\xAD"), "{\"dzdah\":\"000000000\",\"xm\":\"\xD6\xD0\"}");
  // The expected value is a raw string, so its backslashes are real characters: the quote, the
  // backslash and the line feed must each arrive as a two-character escape.
  EXPECT_EQ(BsryxxText("a\"b\\c\n"), R"({"dzdah":"000000000","xm":"a\"b\\c\n"})");
  // The byte 0xFF never occurs in UTF-8, so the conversion has to refuse it.
  EXPECT_THROW(BsryxxText("\xFF"), ECodingError);
  const TClientKeys keys = Keys();
  // The header value is undone in reverse order, first Base64 and then AES, and must give the
  // plain text again.
  EXPECT_EQ(AesDecrypt(DecodeBase64Text(BsryxxValue(keys, "Li")), keys.bodyKey), BsryxxText("Li"));
}

TEST(Envelope, AesPaddingAndFailures) {
  const std::string key = Keys().bodyKey;
  for (size_t len : {0u, 1u, 15u, 16u, 17u, 32u}) {
    const std::string plain(len, 'x');
    const std::string cipher = AesEncrypt(plain, key);
    // Padding is always added: 15 bytes give 16, but 16 bytes give 32 because a full block of
    // padding follows. Empty input gives one block.
    EXPECT_EQ(cipher.size(), (len / 16 + 1) * 16) << len;
    EXPECT_EQ(AesDecrypt(cipher, key), plain) << len;
  }
  // A cipher text must be a whole number of blocks and hold at least one, since even empty input
  // encrypts to 16 bytes.
  EXPECT_THROW(AesDecrypt(std::string(17, 'a'), key), ECodingError);
  EXPECT_THROW(AesDecrypt("", key), ECodingError);
  // A last byte of 0 or above 16, or padding bytes that differ.
  auto rawEncrypt = [&](const std::string& block) {  // without padding
    // A 16-byte block encrypts to 32 bytes, the second half being the added padding. Cutting that
    // off makes the decryption read the end of the test block itself as padding.
    std::string withPad = AesEncrypt(block, key);
    return withPad.substr(0, block.size());
  };
  // Each block is 16 bytes long. The endings are 0, then 17, which exceeds the block size, and
  // then a 3 that calls for three bytes of 3 but finds 2, 3, 3.
  for (std::string block : {std::string(15, 'a') + '\0', std::string(15, 'a') + '\x11',
                            std::string(13, 'a') + "\x02\x03\x03"}) {
    EXPECT_THROW(AesDecrypt(rawEncrypt(block), key), ECodingError);
  }
}

TEST(Envelope, GzipRoundTripAndBadInput) {
  const std::string text(100000, 'z');
  const std::string gz = Gzip(text);
  ASSERT_GE(gz.size(), 2u);
  // 1F 8B are the two bytes that open every gzip stream.
  EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8B);
  EXPECT_EQ(Gunzip(gz), text);
  EXPECT_EQ(Gunzip(Gzip("")), "");
  EXPECT_THROW(Gunzip("not gzip"), ECodingError);
  // A stream that breaks off must throw and not return the part unpacked so far.
  EXPECT_THROW(Gunzip(gz.substr(0, gz.size() / 2)), ECodingError);
}

TEST(Envelope, JsonHeaderOrderAndEmptyValues) {
  // The values are filled in by position, so the order of the fields in THeaderValues matters
  // here. The last of the 16, the token, has no place among the 15 names expected.
  THeaderValues v{"SEQ", "AUTH", "D", "DJ", "NS", "V", "R", "AES", "GZIP", "GZIP", "aes", "SW", "M", "I", "B", "T"};
  std::vector<std::string> names;
  for (const auto& [n, value] : JsonHeaders(v)) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"sequenceid", "Authorization", "Date", "djxh", "nsrsbh", "version",
                                             "reqsource", "REQ-ENCRYPTION", "REQ-ZIP", "Accept-Encoding",
                                             "Accept-Encryption", "swjgdm", "mac", "ip", "bsryxx"}));
  // The four emptied values lose their headers altogether, and the others keep their order.
  v.djxh = v.nsrsbh = v.swjgdm = v.reqZip = "";
  names.clear();
  for (const auto& [n, value] : JsonHeaders(v)) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"sequenceid", "Authorization", "Date", "version", "reqsource",
                                             "REQ-ENCRYPTION", "Accept-Encoding", "Accept-Encryption", "mac",
                                             "ip", "bsryxx"}));
}

TEST(Envelope, WinInetHeaderBlock) {
  // Here an empty mac and ip still get their lines, while the other empty values are left out. The
  // block ends with the token and has no closing line break.
  THeaderValues v{"SEQ", "AUTH", "D", "", "", "V", "R", "", "", "", "", "", "", "", "B", "TOK"};
  EXPECT_EQ(WinInetHeaderBlock(v, "h", 8443),
            "Content-Type: application/json\r\nsequenceid: SEQ\r\nAuthorization: AUTH\r\nDate: D\r\n"
            "version: V\r\nreqsource: R\r\nmac: \r\nip: \r\nbsryxx: B\r\nHost: h:8443\r\n"
            "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\ntoken: TOK");
  // Optional headers have fixed places: djxh directly after Date, and REQ-ZIP between reqsource
  // and mac.
  v.djxh = "1";
  v.reqZip = "GZIP";
  const std::string block = WinInetHeaderBlock(v, "h", 80);
  EXPECT_NE(block.find("Date: D\r\ndjxh: 1\r\n"), std::string::npos);
  EXPECT_NE(block.find("reqsource: R\r\nREQ-ZIP: GZIP\r\nmac: "), std::string::npos);
}

// Runs 3 * 4 = 12 codings of a request and 2 * 3 = 6 of an answer. The request is undone by hand
// with the codec calls, and the answers are built by hand and given to DecodeAnswer, so neither
// direction is tested only against its own counterpart.
TEST(Envelope, BodyCodingAndUndoingRoundTrip) {
  const platform_test::TempDir tmp;
  const fs::path dir = tmp / "envelope_work";
  const TWorkFiles files = Files(dir);
  const TClientKeys keys = Keys();
  const std::string body = "{\"xm\":\"\xD6\xD0\"}";
  for (const char* zip : {"", "GZIP", "gzip"}) {
    for (const char* enc : {"", "AES", "aes", "BASIC"}) {
      TCodingWords words{"", "", enc, zip};
      std::string coded;
      TCodingFailure failure;
      ASSERT_TRUE(EncodeBody(body, words, keys, files, coded, failure)) << failure.text;
      std::string bytes = coded;
      // Undoing goes Base64, cipher, gzip, which fixes the order of EncodeBody: compress first,
      // then encrypt, then Base64. Without encryption there is no Base64 step.
      if (*enc) {
        bytes = DecodeBase64Text(coded);
        if (IsAes(enc)) bytes = AesDecrypt(bytes, keys.bodyKey);
        else {
          std::string key8;
          // The text key is first turned into a DES key. The last argument of the transform is
          // false to decrypt and true, further down, to encrypt.
          sorrel::codec::DesKeyOfText(keys.basicKey, key8);
          sorrel::codec::DesEcbTransform(bytes, key8, false);
        }
      }
      if (*zip) {
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1F);
        bytes = Gunzip(bytes);
      }
      EXPECT_EQ(bytes, body) << zip << "/" << enc;
      if (*zip && !*enc) {
        EXPECT_EQ(static_cast<unsigned char>(coded[0]), 0x1F);  // raw gzip, not Base64
      }
    }
  }
  const std::string answer = "{\"type\":\"SUCCESS\",\"msg\":\"\xE4\xB8\xAD\"}";
  for (const char* ae : {"", "GZIP"}) {
    for (const char* acc : {"", "AES", "BASIC"}) {
      std::string wire = answer;
      // An encrypted answer arrives as Base64 inside double quotes, which DecodeAnswer has to take
      // off.
      if (IsAes(acc)) wire = "\"" + EncodeBase64Text(AesEncrypt(wire, keys.bodyKey)) + "\"";
      if (IsBasic(acc)) {
        std::string key8;
        sorrel::codec::DesKeyOfText(keys.basicKey, key8);
        sorrel::codec::DesEcbTransform(wire, key8, true);
        wire = "\"" + EncodeBase64Text(wire) + "\"";
      }
      // For an answer gzip is the outermost layer, applied after the encryption, the reverse of a
      // request.
      if (*ae) wire = Gzip(wire);
      std::string text;
      TCodingFailure failure;
      ASSERT_TRUE(DecodeAnswer(wire, TCodingWords{ae, acc, "", ""}, keys, files, text, failure)) << failure.text;
      EXPECT_EQ(text, answer);
    }
  }
  // No BASIC work file remains.
  EXPECT_TRUE(fs::is_empty(dir / "Request"));
  EXPECT_TRUE(fs::is_empty(dir / "Response"));
}

TEST(Envelope, AnswerUndoingFailures) {
  const platform_test::TempDir tmp;
  const fs::path dir = tmp / "envelope_fail";
  const TWorkFiles files = Files(dir);
  const TClientKeys keys = Keys();
  // The two AES cases fail for different reasons: 17 bytes are no whole number of blocks, and the
  // other one is a single block whose last byte, the letter a with the value 97, is no valid
  // padding length. The last case has bytes that are not UTF-8.
  struct Case { std::string wire; TCodingWords words; std::string text; } cases[] = {
      {"", {}, "反馈报文为空"},
      {"plain", {"GZIP", "", "", ""}, "反馈报文解压失败！"},
      {"\"" + EncodeBase64Text(std::string(17, 'a')) + "\"", {"", "AES", "", ""}, "[DealResponseStream]异常："},
      {"\"" + EncodeBase64Text(AesEncrypt(std::string(16, 'a'), keys.bodyKey).substr(0, 16)) + "\"",
       {"", "AES", "", ""}, "[DealResponseStream]异常："},
      {"\xFF\xFE", {}, "[DealResponseStream]异常："},
  };
  for (const Case& c : cases) {
    std::string text;
    TCodingFailure failure;
    EXPECT_FALSE(DecodeAnswer(c.wire, c.words, keys, files, text, failure));
    EXPECT_EQ(failure.code, 1);
    // Compares only the beginning, because the texts for exceptions go on with details of the
    // failure.
    EXPECT_EQ(failure.text.rfind(c.text, 0), 0u) << failure.text;
  }
  // A BASIC cipher that fails.
  TWorkFiles broken = files;
  // Stands in for a cipher that fails without throwing; EncodeBody has to notice the false and
  // report it.
  broken.encrypt = [](auto, auto, auto, auto) { return false; };
  std::string coded;
  TCodingFailure failure;
  EXPECT_FALSE(EncodeBody("{}", TCodingWords{"", "", "BASIC", ""}, keys, broken, coded, failure));
  EXPECT_EQ(failure.text, "请求报文加密失败！");
  EXPECT_EQ(failure.logLine, "[TIdHttpObj.Post] 请求报文加密失败。");
  // The failed path must clean up too, so that no work file of the request stays behind.
  EXPECT_TRUE(fs::is_empty(dir / "Request"));
}

// A value is masked when its member name is on the word list, in any letter case. It becomes the
// string "***" whatever its type, and the text around it, spaces included, stays as it was. An
// escaped quote, as in t\"q, must not end the value early, and empty values are masked as well.
TEST(Envelope, MaskExchangeText) {
  struct TCase {
    const char* in;
    const char* out;
  };
  const TCase cases[] = {
      {R"({"sbmm":"abc","x":"sbmm","y":{"token" : "t\"q"},"password":1,"oldsbmm":"")"
       R"(,"newsbmm":"n","name":"v"})",
       R"({"sbmm":"***","x":"sbmm","y":{"token" : "***"},"password":"***","oldsbmm":"***","newsbmm":"***","name":"v"})"},
      // Any letter case, the log's word list, every value type.
      {R"({"etaxPassword":"p1","Token":"t1","PWD":"p2","Password":"p3","data":"c1","password": 12345678})",
       R"({"etaxPassword":"***","Token":"***","PWD":"***","Password":"***","data":"***","password": "***"})"},
      {R"({"DATA":{"a":[1,"]"],"b":"}"},"apiKey":true,"cookie":null,"list":[{"pwd":-1.5e3}],"n":2})",
       R"({"DATA":"***","apiKey":"***","cookie":"***","list":[{"pwd":"***"}],"n":2})"},
      {R"([{"x":{"y":{"z":{"TOKEN":"deep"}}}}])", R"([{"x":{"y":{"z":{"TOKEN":"***"}}}}])"},
      // A JSON text held in a string value.
      {R"({"param":"{\"PWD\":\"abc\",\"n\":7,\"Token\":99}"})", R"({"param":"{\"PWD\":\"***\",\"n\":7,\"Token\":\"***\"}"})"},
      // Names that are values, and names that only look like the words, stay.
      {R"({"name":"token","metadata":"m","database":"d","dataPath":"p"})",
       R"({"name":"token","metadata":"m","database":"d","dataPath":"p"})"},
      {"not json \"sbmm", "not json \"sbmm"},
      {R"({"pwd":)", R"({"pwd":)"},
      {"", ""},
  };
  // In the nested case the mask's quotes carry the same backslashes as the text around them, so
  // the number 99 becomes \"***\" and the outer JSON stays valid. Text that is no JSON, or that
  // breaks off before the value, comes back unchanged.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MaskExchangeText(c.in), c.out);
  }
}
