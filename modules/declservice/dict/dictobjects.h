#pragma once
// Inside the dictionary unit: the objects the manager hands out, made over a rule's
// "gzLb" array (anything but an array gives objects without entries).
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "declservice/dictmgr.h"

namespace declservice::dict {

using TJson = nlohmann::ordered_json;

// A member as text: a text as it is, null or missing as "", any other value as its JSON.
std::string TextMember(const TJson& object, std::string_view name);

sorrel::Ref<IDictionary> NewJSONDictionary(const TJson& gzLb);
sorrel::Ref<ICbxmIntf> NewCbxm(const TJson& gzLb);
sorrel::Ref<IJfjsqrsjIntf> NewJfjsqrsj(const TJson& gzLb, sorrel::Ref<IDictionary> swjg);

}  // namespace declservice::dict
