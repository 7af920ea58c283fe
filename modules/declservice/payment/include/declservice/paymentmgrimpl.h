#pragma once
// The payment manager's class record (TPaymentMgr, registered under iid::IPaymentMgr) and
// the pure steps it is built from, open to tests.
#include <nlohmann/json.hpp>

#include <string>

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

}  // namespace payment
}  // namespace declservice
