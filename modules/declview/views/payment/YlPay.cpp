/*
 * Starts an online payment by opening a signed address. The request values are gathered once,
 * signed together with the merchant key, and the same values are then written into the address, so
 * the signature matches what is sent. RunYlPay drives these steps and records the click only after
 * the address has opened.
 */
#include "views/payment/YlPay.h"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

#include "win/text.h"

namespace dunmere::payment {

// This order defines the signed text; moving an entry changes every signature.
std::vector<std::string> TYlPayValues::InOrder() const {
  return {payerRegistrationCode, payableVoucherNo, taxAuthorityCode, merId,  reqMsgId,
          payPlatformId,         payPlatformCode,  payWay,           timestamp};
}

// The values are joined without separators, the key goes last, and the hash is taken over the GBK
// bytes, so the same text in UTF-8 would give another result once it holds Chinese characters.
std::string MakeYlSign(const std::vector<std::string>& values, std::string_view key) {
  std::string text;
  for (const std::string& v : values) text += v;
  text += key;
  std::optional<std::string> bytes = win::Utf8ToGbk(text);
  if (!bytes) throw std::runtime_error("签名数据含有无法转换为GBK的字符");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes->data(), bytes->size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1 || length != 20)
    throw std::runtime_error("SHA-1摘要计算失败");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(40);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA5 becomes "a5", and 20 bytes give 40 lower-case characters.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

std::string MakeYlPayUrl(std::string_view yldz, const TYlPayValues& v, std::string_view sign) {
  std::string url(yldz);
  // A base address already ending in "?" is not given a second one.
  if (url.empty() || url.back() != '?') url += '?';
  url += "payerRegistrationCode=" + v.payerRegistrationCode;
  url += "&payableVoucherNo=" + v.payableVoucherNo;
  url += "&taxAuthorityCode=" + v.taxAuthorityCode;
  url += "&merId=" + v.merId;
  url += "&reqMsgId=" + v.reqMsgId;
  url += "&payPlatformId=" + v.payPlatformId;
  url += "&payPlatformCode=" + v.payPlatformCode;
  url += "&payWay=" + v.payWay;
  url += "&timestamp=" + v.timestamp;
  url += "&sign=" + std::string(sign);
  return url;
}

TYlPayValues GatherYlPayValues(IYlPayEnv& env) {
  TYlPayValues v;
  v.payerRegistrationCode = env.PayerCode();
  v.payableVoucherNo = env.GlobalText("dzsphm", "");
  v.taxAuthorityCode = env.TaxOffice();
  v.merId = env.SysDiffer("merId");
  // Serial and time are drawn here once; drawing them again for the address would break the
  // signature. The platform and pay-way fields are not assigned here and keep their initial
  // values.
  v.reqMsgId = env.NewSerial();
  v.timestamp = env.NowText();
  return v;
}

bool RunYlPay(IYlPayEnv& env) {
  TYlPayValues values;
  std::string sign;
  try {
    values = GatherYlPayValues(env);
    // Without a merchant number the key lookup is skipped, and both cases end in the same
    // missing-key error.
    const std::string key = values.merId.empty() ? std::string() : env.MerKey(values.merId);
    if (key.empty()) throw std::runtime_error("商户号[" + values.merId + "]没有商户密钥");
    sign = MakeYlSign(values.InOrder(), key);
  } catch (const std::exception& e) {
    env.ShowError(kSignFailed);
    env.Log(std::string(kPayLogPrefix) + e.what());
    return false;
  }
  if (!env.OpenUrl(MakeYlPayUrl(env.SysDiffer("yldz"), values, sign))) {
    env.ShowError(kOpenFailed);
    return false;
  }
  env.SetGlobalBoolean("clickYljk", true);
  return true;
}

}  // namespace dunmere::payment
