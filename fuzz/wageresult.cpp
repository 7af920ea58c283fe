// The authority's answer to a wage-declaration result query ("0005"): the first byte
// chooses what the rest is. Even: the data part (Base64 of gzip of UTF-8 XML), whose
// document, when read, goes on to the result reader. Odd: a result document itself. The
// data reader never throws; the result reader either throws std::runtime_error or gives a
// list that holds employees only when the document has one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "declservice/jfgzsbjlresult.h"

namespace {

void CheckResult(std::string_view document) {
  declservice::TWageResult result;
  try {
    result = declservice::ReadWageResult(document);
  } catch (const std::runtime_error&) {
    return;
  }
  if (!result.hasList && !result.employees.empty()) std::abort();
  for (const declservice::TWageResultEmployee& employee : result.employees)
    if (!employee.hasItems && !employee.items.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 1) {
    CheckResult(rest);
    return 0;
  }
  const declservice::TWageReply reply = declservice::ReadWageReply(rest);
  if (!reply.read) {
    if (!reply.code.empty() || !reply.message.empty() || !reply.document.empty()) std::abort();
    return 0;
  }
  if (reply.document.empty()) std::abort();
  CheckResult(reply.document);
  return 0;
}
