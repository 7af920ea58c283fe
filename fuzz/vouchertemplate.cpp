// The bank-side voucher template on arbitrary text: parsed, expanded to three vouchers'
// pages and read back by the report engine.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <pugixml.hpp>

#include "report/ReportCore.h"
#include "views/payment/YhjkdPrint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pugi::xml_document doc;
  if (!doc.load_buffer(data, size)) return 0;
  try {
    dunmere::payment::ExpandVoucherTemplate(doc, 3);
  } catch (const std::runtime_error&) {
    return 0;
  }
  std::ostringstream out;
  doc.save(out);
  dunmere::TfrxReport report;
  report.LoadFromText(out.str());
  return 0;
}
