// The authority's replies to the declaration managers: the declaration result ("0009", a
// JSON object), the void result ("0019", a JSON object) and the declared records ("0020",
// Base64 of UTF-8 XML). The first byte chooses the reader (0, 1, 2 by its value modulo 3)
// and whether the envelope refused (bit 2) or carried an error code (bit 3); the rest is the
// data part (for "0020" the XML, Base64-encoded first unless bit 4 is set). The readers
// must answer without throwing; the record keeps its key, and the states they write are
// those of the declaration state table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "baseservice/base64.h"
#include "baseservice/netcommobj.h"
#include "declservice/rcsbmgr.h"

namespace {

class TProbeMgr : public declservice::TRcsbMgr {
 public:
  bool Result(baseservice::IRequest& request, declservice::dao::Json& record) { return ParseSbfk(request, record); }
  bool VoidResult(baseservice::IRequest& request, declservice::dao::Json& record) {
    return ParseSbzf(request, record);
  }
  bool Declared(baseservice::IRequest& request) { return ParseYsbjlxzFk(request); }
  const declservice::dao::Json* Records() const { return downloaded_ ? &*downloaded_ : nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const int reader = mode % 3;
  if (reader == 2 && !(mode & 16)) rest = baseservice::EncodeBase64Text(rest);
  sorrel::Ref<baseservice::IRequest> request(new baseservice::TRequest());
  request->SetResponseType(mode & 4 ? "ERROR" : "SUCCESS");
  request->SetErrorCode(mode & 8 ? "E001" : "");
  request->SetErrorMessage("m");
  request->SetResponseData(rest);
  sorrel::Ref<TProbeMgr> mgr(new TProbeMgr());
  declservice::dao::Json record = {{"ID", 7}, {"sbzt", 0}};
  if (reader == 2) {
    if (mgr->Declared(*request) && (!mgr->Records() || !mgr->Records()->is_array())) std::abort();
    return 0;
  }
  const bool ok = reader == 0 ? mgr->Result(*request, record) : mgr->VoidResult(*request, record);
  if (!record.is_object() || record.at("ID") != 7) std::abort();
  const int64_t sbzt = record.at("sbzt").get<int64_t>();
  if (ok && (sbzt < 0 || sbzt > 5)) std::abort();
  if (!ok && (sbzt != 0 || mgr->GetErrorMsg().empty())) std::abort();
  return 0;
}
