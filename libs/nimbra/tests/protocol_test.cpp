/*
 * Pins the text forms and the sealing as callers see them, by exact texts where the result is
 * fixed and by round trips where a random nonce changes it. Each test stands alone and needs no
 * service or settings file.
 */
#include "protocol.h"

#include <gtest/gtest.h>

namespace {

using nimbra::TItems;

TEST(NimbraProtocol, ParamTextRoundTrip) {
  const TItems items = {{"userId", "a$b"}, {"password", "x=1;y=2"}, {"empty", ""}};
  const std::string text = nimbra::EncodeParamText(items);
  // Only the separators inside a value are escaped: x=1;y=2 becomes x&eq%1&lim%y&eq%2, while the
  // "$" stays.
  EXPECT_EQ(text, "userId=a$b;password=x&eq%1&lim%y&eq%2;empty=;");
  EXPECT_EQ(nimbra::DecodeParamText(text), items);
  // A last piece without ";", empty pieces and a piece without "=".
  EXPECT_EQ(nimbra::DecodeParamText(";;a=1;;flag;b=2"), (TItems{{"a", "1"}, {"flag", ""}, {"b", "2"}}));
}

TEST(NimbraProtocol, PeerAnswers) {
  auto a = nimbra::ParsePeerAnswer(R"({"code":0,"errorMsg":"","items":{"token":"t1","n":5,"o":{"x":1},"z":null}})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->code, 0);
  EXPECT_EQ(a->items, (TItems{{"token", "t1"}, {"n", "5"}, {"o", R"({"x":1})"}, {"z", ""}}));
  EXPECT_EQ(nimbra::ReplyTextOf(*a), R"(token=t1;n=5;o={"x":1};z=;errorMsg=;)");

  a = nimbra::ParsePeerAnswer(R"({"code":"88880041","errorMsg":"a=b;c"})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->code, 88880041);
  EXPECT_EQ(nimbra::ReplyTextOf(*a), "errorMsg=a&eq%b&lim%c;");

  // Among these, 99999999999 is past the 32-bit range, and "12 " has a blank after its digits.
  for (const char* bad : {"", "[]", "{}", R"({"code":"x"})", R"({"code":1.5})", R"({"code":99999999999})",
                          R"({"code":"12 "})", R"({"code":0,"items":[1]})", R"({"code":0,"errorMsg":3})", "{"})
    EXPECT_FALSE(nimbra::ParsePeerAnswer(bad)) << bad;
}

TEST(NimbraProtocol, SealAndUnseal) {
  const std::string plain = "backup bytes \x01\x02 and more";
  const std::string sealed = nimbra::Seal(plain, "storage-key");
  EXPECT_EQ(sealed.size(), plain.size() + nimbra::kSealNonceSize + nimbra::kSealTagSize);
  EXPECT_EQ(sealed.find("backup"), std::string::npos);
  EXPECT_EQ(nimbra::Unseal(sealed, "storage-key"), plain);
  EXPECT_NE(nimbra::Seal(plain, "storage-key"), sealed);  // a fresh nonce each time
  EXPECT_FALSE(nimbra::Unseal(sealed, "another-key"));
  std::string altered = sealed;
  // Flips one bit of the enciphered bytes, which the tag check must notice.
  altered[nimbra::kSealNonceSize + 3] ^= 1;
  EXPECT_FALSE(nimbra::Unseal(altered, "storage-key"));
  // With one byte gone, the last 16 bytes are no longer the tag that was written.
  EXPECT_FALSE(nimbra::Unseal(sealed.substr(0, sealed.size() - 1), "storage-key"));
  // Five bytes cannot hold the 12-byte nonce and the 16-byte tag.
  EXPECT_FALSE(nimbra::Unseal("short", "storage-key"));
  EXPECT_EQ(nimbra::Unseal(nimbra::Seal("", "k"), "k"), "");

  // Piece by piece as a download arrives.
  nimbra::TUnsealer unsealer("storage-key");
  std::string out;
  // Single bytes make the unsealer gather the nonce and the held-back tag across calls.
  for (char c : sealed) ASSERT_TRUE(unsealer.Feed(std::string(1, c), out));
  ASSERT_TRUE(unsealer.Finish(out));
  EXPECT_EQ(out, plain);
}

TEST(NimbraProtocol, KnownTexts) {
  EXPECT_EQ(nimbra::KnownErrorText(88880006), "用户不存在");
  EXPECT_EQ(nimbra::KnownErrorText(88880041), "密码或用户名错误");
  EXPECT_EQ(nimbra::KnownErrorText(88880042), "短信验证码错误");
  EXPECT_EQ(nimbra::KnownErrorText(905), "签名校验失败");
  EXPECT_EQ(nimbra::KnownErrorText(907), "应答过长");
  EXPECT_EQ(nimbra::KnownErrorText(998), "连接错误");
  EXPECT_FALSE(nimbra::KnownErrorText(12345));
}

TEST(NimbraProtocol, UrlEncoding) {
  // The letter é is two bytes in UTF-8, C3 A9, and each is encoded by itself.
  EXPECT_EQ(nimbra::UrlEncode("/a b/c&d=é"), "%2Fa%20b%2Fc%26d%3D%C3%A9");
}

}  // namespace
