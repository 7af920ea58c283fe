/*
 * Runs the configuration cipher in memory and through files, and checks the process-wide critical
 * section. Encrypted text is the header ZCF1, a 16-byte vector and an AES-128-CBC body. The memory
 * test makes one good text, derives damaged variants from it and expects a result code and an
 * emptied output. The file test takes its key from the installation's settings, so rewriting them
 * changes what can be read. The lock test counts overlapping threads.
 */
#include "brantle/cfgcipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "brantle/absmutex.h"
#include "tempinstall.h"

namespace {

constexpr const char* kKey = "BrimQT73WXKRNP";

// The format with a check value that does not belong to the plain text.
std::string WithWrongCheck(const std::string& plain) {
  std::string iv(16, '\x07');
  std::string key(kKey);
  // AES-128 needs 16 key bytes; the 14 characters are padded with two zero bytes.
  key.resize(16, '\0');
  // Padding and header stay valid, so deciphering succeeds and just the check comparison can fail,
  // giving code 2 instead of 1.
  std::string in(16, '\x55');  // not the MD5
  in += plain;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  // CBC padding adds 1 to 16 bytes, so one extra block is enough room.
  std::string out(in.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                    reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(n1 + n2);
  return "ZCF1" + iv + out;
}

TEST(CfgCipher, RoundTripsAndReportsEachKindOfFailure) {
  const std::string plain = "<APP><SUBAPPCODE>M7</SUBAPPCODE><SUBAPPNAME>申报</SUBAPPNAME></APP>";
  const std::string enc = brantle::GetEncryptCfgMemToMem(plain, kKey);
  EXPECT_EQ(enc.substr(0, 4), "ZCF1");
  EXPECT_NE(enc, brantle::GetEncryptCfgMemToMem(plain, kKey));  // a fresh vector each time
  std::string text;
  EXPECT_EQ(brantle::GetDecryptCfgMemToMem(enc, kKey, text), 0);
  EXPECT_EQ(text, plain);
  EXPECT_EQ(brantle::GetDecryptCfgMemToMem(brantle::GetEncryptCfgMemToMem("", kKey), kKey, text), 0);
  EXPECT_EQ(text, "");

  struct Case {
    const char* what;
    std::string bytes;
    int code;
  };
  std::string badHeader = enc;
  badHeader[0] = 'X';
  // The plain text has 69 bytes; with the 16-byte check that is 85, padded to 96. Cutting 5 bytes
  // leaves a partial block. Cutting 16 leaves whole blocks, but the last one then ends in '<',
  // which is not valid padding.
  const Case cases[] = {
      {"truncated", enc.substr(0, enc.size() - 5), 1},
      {"one block short", enc.substr(0, enc.size() - 16), 1},
      {"header only", "ZCF1", 1},
      {"wrong header", badHeader, 1},
      {"plain text", plain, 1},
      {"empty", "", 1},
      {"wrong check value", WithWrongCheck(plain), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A leftover value shows that a failure empties the output.
    text = "x";
    EXPECT_EQ(brantle::GetDecryptCfgMemToMem(c.bytes, kKey, text), c.code);
    EXPECT_EQ(text, "");
  }
  // Another key never gives the plain text.
  EXPECT_NE(brantle::GetDecryptCfgMemToMem(enc, "OtherKey", text), 0);
  EXPECT_EQ(brantle::GetEncryptDecryptRetMsg(1), "解密失败");
  EXPECT_EQ(brantle::GetEncryptDecryptRetMsg(2), "校验码不一致");
  EXPECT_EQ(brantle::GetEncryptDecryptRetMsg(0), "");
}

TEST(CfgCipher, FilesUseTheFileKeySetting) {
  brantle::testing::TempInstall inst;
  inst.write("plain.txt", "abc");
  EXPECT_EQ(brantle::FileEncrypt(inst.path("plain.txt"), inst.path("enc.bin")), 0);
  EXPECT_EQ(brantle::FileDecrypt(inst.path("enc.bin"), inst.path("back.txt")), 0);
  EXPECT_EQ(brantle::testing::ReadFile(inst.path("back.txt")), "abc");
  // Another key in the installation's settings: the file no longer deciphers.
  inst.write("AppComs/Main/ZevoStatic.cfg", "[Keys]\nFileCipherKey=AnotherKey123456\n");
  // A new target name, so that an existing file could come from this call alone.
  EXPECT_NE(brantle::FileDecrypt(inst.path("enc.bin"), inst.path("again.txt")), 0);
  EXPECT_FALSE(std::filesystem::exists(inst.path("again.txt")));
  EXPECT_EQ(brantle::FileDecrypt(inst.path("missing"), inst.path("x")), brantle::kCfgFileUnreadable);
}

TEST(AbsMutexEvent, OneThreadAtATimeAndReentrant) {
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        brantle::TAbsCriticalSection outer;
        // Would deadlock if the section were not re-entrant.
        brantle::TAbsCriticalSection inner;  // the same thread again
        const int now = ++inside;
        int seen = maxInside.load();
        // Raises the maximum to now; a failed exchange reloads seen, so the loop ends once another
        // thread has stored the same or a higher value.
        while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
        }
        // Invites other threads in while this one is counted; a lock that let them in would show
        // 2.
        std::this_thread::yield();
        --inside;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(maxInside.load(), 1);
  // A leave without an enter is harmless.
  brantle::AbsMutexEvent::LeaveCriticalSectionCode();
  EXPECT_TRUE(brantle::AbsMutexEvent::EnterCriticalSectionCode());
  brantle::AbsMutexEvent::LeaveCriticalSectionCode();
}

}  // namespace
