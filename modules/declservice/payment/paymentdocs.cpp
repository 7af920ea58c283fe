// The readers and small steps of the payment manager's documents: the certificate reply
// ("0030"), the sealed voucher of a seal reply ("0032"), running numbers, the payment
// method texts and the opener that shows a workbook in the desktop's spreadsheet program.
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>
#include <unistd.h>

#include "baseservice/base64.h"
#include "declservice/paymentmgrimpl.h"
#include "declservice/sbbase.h"
#include "win/process.h"
#include "win/stringlist.h"
#include "win/text.h"
#include "win/values.h"

namespace declservice::payment {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kCertificateTexts[] = {"yzpzxh",  "zsswjgDm", "zsswjgMc", "zgswsDm", "zgswsMc",
                                             "sbjbjgDm", "sbjbjgMc", "grsbbm",   "zsxmDm",  "zspmDm",
                                             "zszmDm",  "fkssqq",   "fkssqz",   "rtkrq"};

// The length must be a multiple of four and at most two '=' may close it: "QUI=" passes, "QU=I"
// and "QUI" do not. An empty text passes too, so ReadSealedPdf tests for that itself.
bool IsBase64Text(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  for (size_t i = 0; i + padding < text.size(); ++i) {
    const char c = text[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!ok) return false;
  }
  return true;
}

// A missing child gives "", because pugixml answers with null nodes whose text is empty;
// ReadCertificates therefore needs no test for each element.
std::string ChildText(const pugi::xml_node& node, const char* name) { return node.child(name).text().get(); }

// Null stands for OpenWithDesktop. The atomic lets SetPreviewOpener swap the function while
// another thread is reading it.
std::atomic<TPreviewOpener> g_opener{nullptr};

}  // namespace

// Broken XML throws, while a refusal or a missing list comes back as flags in the reply, so the
// caller can give each case its own message. The code and message are filled in before the first
// early return.
TCertificateReply ReadCertificates(std::string_view data) {
  const std::string xml = baseservice::DecodeBase64Text(win::Trim(std::string(data)));
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
  if (!parsed) throw std::runtime_error(std::string("XML: ") + parsed.description());
  const pugi::xml_node root = document.document_element();
  if (!root) throw std::runtime_error("XML: no document element");

  TCertificateReply reply;
  reply.code = ChildText(root, "code");
  reply.message = ChildText(root, "message");
  reply.succeeded = win::SameTextAscii(reply.code, "00000");
  if (!reply.succeeded) return reply;
  const pugi::xml_node list = root.child("grsbfjfqdList");
  if (!list) return reply;
  reply.hasList = true;
  win::TStringList values;
  for (pugi::xml_node item = list.first_child(); item; item = item.next_sibling()) {
    // Comments and white space between the items are nodes as well and must not become lines.
    if (item.type() != pugi::node_element) continue;
    XmlChildrenToList(item, values);
    Json line = Json::object();
    for (const char* key : kCertificateTexts) line[key] = values.Values(key);
    // An amount that cannot be read becomes 0.0 and the line is kept.
    const std::optional<win::Currency> amount = win::Currency::Parse(win::Trim(values.Values("sjtfe")));
    line["sjtfe"] = amount ? amount->ToDouble() : 0.0;
    line["dwsbbm"] = values.Values("dwsbbm");
    reply.lines.push_back(std::move(line));
  }
  return reply;
}

// The text is checked before decoding and the bytes after it, so an error text sent in place of a
// document fails at one of the two and does not reach the file the caller overwrites.
std::string ReadSealedPdf(std::string_view data) {
  const std::string text = win::Trim(std::string(data));
  if (text.empty() || !IsBase64Text(text)) throw std::runtime_error("服务端返回的电子缴款凭证不是Base64文本");
  std::string bytes = baseservice::DecodeBase64Text(text);
  if (bytes.compare(0, 5, "%PDF-") != 0) throw std::runtime_error("服务端返回的电子缴款凭证不是PDF文件");
  return bytes;
}

// Pads with zeros to the width of the count: index 4 of 120 gives "005", index 4 of 9 gives "5".
std::string RunningNumber(size_t index, size_t count) {
  const std::string number = std::to_string(index + 1);
  const size_t width = std::to_string(count).size();
  return number.size() < width ? std::string(width - number.size(), '0') + number : number;
}

std::string PaymentMethodText(int32_t jkfs) {
  switch (jkfs) {
    case 1: return "三方协议支付";
    case 2: return "银联支付";
    case 3: return "银行端缴款凭证缴款";
    default: return {};
  }
}

// Searches the PATH folders in order and takes the first xdg-open that may be executed. The file
// name is passed as one argument of its own, so blanks in it need no quoting.
bool OpenWithDesktop(const std::string& fileName) {
  const char* path = std::getenv("PATH");
  std::string program;
  std::string_view folders = path ? path : "";
  while (program.empty()) {
    const size_t colon = folders.find(':');
    const std::string folder(folders.substr(0, colon));
    // An empty PATH entry is skipped, so the current folder is not searched on its account.
    if (!folder.empty()) {
      const std::string candidate = folder + "/xdg-open";
      if (::access(candidate.c_str(), X_OK) == 0) program = candidate;
    }
    // The last folder has no colon after it; without this exit the search would not end when no
    // program is found.
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  if (program.empty()) return false;
  // Not waited for: the platform reaps the child when it ends.
  return win::CreateProcess(program, {fileName}) != 0;
}

TPreviewOpener SetPreviewOpener(TPreviewOpener opener) { return g_opener.exchange(opener); }

// Reads the pointer once, so the value tested is the value returned even if another thread swaps
// it in between.
TPreviewOpener PreviewOpener() {
  const TPreviewOpener opener = g_opener.load();
  return opener ? opener : &OpenWithDesktop;
}

}  // namespace declservice::payment
