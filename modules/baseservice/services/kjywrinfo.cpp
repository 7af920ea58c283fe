// The current payer record and the stored payer.
#include "baseservice/kjywrinfo.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace baseservice {
namespace {

using nlohmann::json;

// A member read as text: strings as they are, numbers and other values as their JSON
// text, a missing or null member as "".
std::string TextMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

int32_t IntegerMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return 0;
  if (it->is_number_integer() || it->is_number_unsigned()) {
    const int64_t v = it->get<int64_t>();
    return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
  }
  if (it->is_string()) {
    const std::string text = it->get<std::string>();
    int32_t v = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    return error == std::errc() && end == text.data() + text.size() ? v : 0;
  }
  return 0;
}

json FieldsToJson(const TKjywrFields& f) {
  json object = json::object();
#define KJYWR_PUT(F) object[#F] = f.F;
  KJYWR_TEXT_FIELDS(KJYWR_PUT)
#undef KJYWR_PUT
  object["SFSSGS"] = f.SFSSGS;
  return object;
}

std::string Dump(const json& object) { return object.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

#define KJYWR_DEFINE(F)                                    \
  std::string TKjywrInfoImpl::Get##F() {                   \
    std::lock_guard<std::mutex> lock(mutex_);              \
    return fields_.F;                                      \
  }                                                        \
  void TKjywrInfoImpl::Set##F(std::string_view value) {    \
    std::lock_guard<std::mutex> lock(mutex_);              \
    fields_.F.assign(value);                               \
  }
KJYWR_TEXT_FIELDS(KJYWR_DEFINE)
#undef KJYWR_DEFINE

int32_t TKjywrInfoImpl::GetSFSSGS() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fields_.SFSSGS;
}

void TKjywrInfoImpl::SetSFSSGS(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  fields_.SFSSGS = value;
}

TKjywrFields TKjywrInfoImpl::Snapshot() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fields_;
}

std::string TKjywrInfoImpl::ToJson() { return Dump(FieldsToJson(Snapshot())); }

bool TKjywrInfoImpl::LoadFromJson(std::string_view text) {
  json object = json::parse(text, nullptr, false);
  if (!object.is_object()) return false;
  TKjywrFields loaded;
#define KJYWR_GET(F) loaded.F = TextMember(object, #F);
  KJYWR_TEXT_FIELDS(KJYWR_GET)
#undef KJYWR_GET
  loaded.SFSSGS = IntegerMember(object, "SFSSGS");
  std::lock_guard<std::mutex> lock(mutex_);
  fields_ = std::move(loaded);
  return true;
}

#define KJYWR_PROP(F) BO_TEXT(F, &Self::Get##F, &Self::Set##F)
BO_BEGIN_PROPERTIES(TKjywrInfoImpl, TBusinessObject)
  KJYWR_PROP(DJXH) KJYWR_PROP(KJYWRBM) KJYWR_PROP(KJYWRMC) KJYWR_PROP(ZGSWJG) KJYWR_PROP(ZGSWJGMC)
  KJYWR_PROP(ZGSWSKFJDM) KJYWR_PROP(ZGSWSKFJMC) KJYWR_PROP(LXDZ) KJYWR_PROP(LXDH) KJYWR_PROP(YZBM)
  KJYWR_PROP(DZXX) KJYWR_PROP(CWFZR) KJYWR_PROP(FRDB) KJYWR_PROP(HYDM) KJYWR_PROP(HYMC)
  KJYWR_PROP(DJZCLX) KJYWR_PROP(DJZCLXMC) KJYWR_PROP(BSRXM)
  BO_INTEGER(SFSSGS, &Self::GetSFSSGS, &Self::SetSFSSGS)
  KJYWR_PROP(XZQHDM) KJYWR_PROP(LXR) KJYWR_PROP(BZ) KJYWR_PROP(DJRQ) KJYWR_PROP(NSRZTDM)
  KJYWR_PROP(NSRZTMC) KJYWR_PROP(KZZTDJLXDM) KJYWR_PROP(KZZTDJLXMC)
BO_END_PROPERTIES()
#undef KJYWR_PROP

std::string TKjywrEntity::ToJson() const {
  TKjywrFields f;
#define KJYWR_COPY(F) f.F = F;
  KJYWR_TEXT_FIELDS(KJYWR_COPY)
#undef KJYWR_COPY
  f.SFSSGS = SFSSGS;
  json object = FieldsToJson(f);
  object["GLQR"] = GLQR;
  return Dump(object);
}

namespace {
constexpr sorrel::TGUID kKjywrInfoIids[] = {IKjywrInfo::IID, IBusinessObject::IID};
}

const sorrel::ServiceClass KjywrInfoServiceClass{"TKjywrInfoImpl", &CreateBusinessObject<TKjywrInfoImpl>,
                                                 kKjywrInfoIids};

}  // namespace baseservice
