#pragma once
// The payment manager's class record (TPaymentMgr, registered under iid::IPaymentMgr) and
// the pure steps it is built from, open to tests.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sorrel/intf.h"

namespace declservice {

extern const sorrel::ServiceClass PaymentMgrServiceClass;

namespace payment {

// The groups of a payment ("0012": details "yzpzmxxhGridlb") or voucher ("0016":
// "yzpzmxxhlb") body: groups in the order of each levy voucher's first line; within a group
// the first line, then the others of that voucher from the last to the first. Each detail
// is {yzpzmxxh, zsuuid, kkje = qfje}, all texts.
nlohmann::ordered_json GroupLines(const nlohmann::ordered_json& lines, const char* detailsKey);

// Exchange sort by the text of the key, ignoring ASCII case.
void SortByKey(nlohmann::ordered_json& lines, const char* key);
// Stable grouping of equal keys (ignoring ASCII case) behind the first of each.
void GroupByKey(nlohmann::ordered_json& lines, const char* key);

// A member as text: a text as it is, a number or other value as its JSON, "" when missing
// or null.
std::string TextOf(const nlohmann::ordered_json& object, const char* key);

// ---- Documents ----

// What the data part of a certificate reply ("0030": Base64 of an XML document) holds:
// the document's code and message and, when the code is "00000" (ignoring case) and the
// document has grsbfjfqdList, one certificate line per child element of it (every key of
// the certificate line a text, except sjtfe, a number: 0 when its text is not one).
// Throws std::runtime_error when the data is no Base64 text of an XML document.
struct TCertificateReply {
  std::string code;
  std::string message;
  bool succeeded = false;  // code "00000"
  bool hasList = false;    // succeeded and grsbfjfqdList present
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
};
TCertificateReply ReadCertificates(std::string_view data);

// The sealed voucher of a seal reply ("0032"): the bytes of the data part's Base64 text.
// Throws std::runtime_error with the reason (for the user) when the text is not Base64 or
// its bytes are no PDF document (they do not begin with "%PDF-").
std::string ReadSealedPdf(std::string_view data);

// The running number of line index (from 0) among count lines, from 1 and zero-padded to
// as many digits as count has: (0, 12) gives "01", (0, 9) "1".
std::string RunningNumber(size_t index, size_t count);

// The payment method's text: 1 "三方协议支付", 2 "银联支付", 3 "银行端缴款凭证缴款", else "".
std::string PaymentMethodText(int32_t jkfs);

// Opens a workbook in the desktop's spreadsheet program without waiting for it; false when
// no program could be started. The default starts "xdg-open" (found on PATH) with the file
// as its one argument. SetPreviewOpener replaces it (null puts the default back) and
// answers the previous one; tests record the calls with it.
using TPreviewOpener = bool (*)(const std::string& fileName);
bool OpenWithDesktop(const std::string& fileName);
TPreviewOpener SetPreviewOpener(TPreviewOpener opener);
TPreviewOpener PreviewOpener();

}  // namespace payment
}  // namespace declservice
