// The authority's employee lines of a daily-declaration line: "0010" (gzip and Base64 of
// UTF-8 XML) and "0022" (Base64 of UTF-8 XML). The first byte chooses the reply (bit 0:
// "0022"), whether the rest is the XML to encode (bit 1 clear) or the data part as it came
// (bit 1 set), and whether the envelope refused (bit 2). The readers must answer without
// throwing; on success the lines are objects of the 18 members, no two of one "0010"
// reply with the same name, document type and number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>

#include "baseservice/base64.h"
#include "baseservice/netcommobj.h"
#include "declservice/commutils.h"
#include "declservice/rcsbmx.h"

namespace {

class TProbeLine : public declservice::TRcsbMx {
 public:
  bool Parse(baseservice::IRequest& request, bool declared) {
    return declared ? ParseSbmxjlCxFk(request) : ParseYgmxhd(request);
  }
  const declservice::dao::Json& Lines() const { return employees_; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool declared = mode & 1;
  std::string part = rest;
  if (!(mode & 2)) {
    try {
      part = declared ? baseservice::EncodeBase64Text(rest) : declservice::TCommUtils::EncodeData(rest);
    } catch (const std::exception&) {
      return 0;
    }
  }
  sorrel::Ref<baseservice::IRequest> request(new baseservice::TRequest());
  request->SetResponseType(mode & 4 ? "ERROR" : "SUCCESS");
  request->SetErrorCode(mode & 4 ? "E001" : "");
  request->SetResponseData(part);
  sorrel::Ref<TProbeLine> line(new TProbeLine());
  line->SetDwhdid("H1");
  const bool ok = line->Parse(*request, declared);
  if (!ok) {
    if (!line->Lines().empty()) std::abort();
    if (line->GetErrorMsg().empty()) std::abort();
    return 0;
  }
  if (!line->Lines().is_array()) std::abort();
  std::set<std::tuple<std::string, std::string, std::string>> met;
  for (const auto& person : line->Lines()) {
    if (!person.is_object() || person.size() != 18) std::abort();
    if (!person.at("jfjs").is_number() || !person.at("zzgz").is_number()) std::abort();
    if (!declared &&
        !met.emplace(person.at("xm").get<std::string>(), person.at("zjlx").get<std::string>(),
                     person.at("zjhm").get<std::string>())
             .second)
      std::abort();
  }
  return 0;
}
