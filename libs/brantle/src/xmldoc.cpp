/*
 * Parses XML text into a pugixml document. Text that declares GBK or GB2312 is converted to UTF-8
 * first; other text is handed over as it is. Failed conversion or parsing raises a runtime_error
 * that gives the offset.
 */
#include "brantle/xmldoc.h"

#include <stdexcept>

#include "win/text.h"

namespace brantle {
namespace {

// The encoding named by the XML declaration, upper case ("" without one).
std::string DeclaredEncoding(std::string_view text) {
  std::size_t start = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  // The declaration counts only at the very start, after an optional byte order mark.
  if (text.substr(start, 5) != "<?xml") return {};
  const std::size_t end = text.find("?>", start);
  if (end == std::string_view::npos) return {};
  const std::string_view decl = text.substr(start, end - start);
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  // The value may stand in either kind of quotes, and the same kind must close it: encoding='gbk'
  // gives "GBK". A missing quote counts as no encoding.
  std::size_t q = decl.find_first_of("\"'", at);
  if (q == std::string_view::npos) return {};
  const char quote = decl[q];
  const std::size_t qe = decl.find(quote, q + 1);
  if (qe == std::string_view::npos) return {};
  std::string enc(decl.substr(q + 1, qe - q - 1));
  for (char& c : enc)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return enc;
}

}  // namespace

std::unique_ptr<pugi::xml_document> LoadXmlDocumentFromXML(std::string_view text) {
  std::string utf8;
  const std::string enc = DeclaredEncoding(text);
  if (enc == "GBK" || enc == "GB2312") {
    win::ConvError err{};
    auto converted = win::GbkToUtf8(text, &err);
    if (!converted)
      throw std::runtime_error("XML text is not valid " + enc + " at byte " + std::to_string(err.offset));
    utf8 = std::move(*converted);
  } else {
    // Whatever other encoding is declared, the bytes are taken unchanged and must already be
    // UTF-8.
    utf8.assign(text.data(), text.size());
  }
  // load_buffer makes its own copy of the text, so the document stays valid after utf8 is gone.
  auto doc = std::make_unique<pugi::xml_document>();
  // The declaration's encoding has been dealt with: parse as UTF-8 whatever it says.
  const pugi::xml_parse_result r =
      doc->load_buffer(utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
  // For converted text this offset counts bytes of the UTF-8 form, not of the text passed in,
  // unlike the offset in the conversion error above.
  if (!r) throw std::runtime_error(std::string("XML parse error: ") + r.description() + " at offset " +
                                   std::to_string(r.offset));
  return doc;
}

}  // namespace brantle
