#pragma once
// The dictionary manager: the class record of TDictMgr (IDictMgr), placed in the module's
// registration table, the objects it hands out, and the clock its date texts come from.
//
// The manager keeps the rule file of one tax office, "Dictionary/<office>_规则文件.dat" in the
// declaration client's data folder (the platform manager's folder of "M7"): one JSON object
// whose members are rules {"md5", "gzLb"}. Update asks the authority (service "0002") for
// the rules whose version changed, at most once a day unless forced. The manager, its
// dictionaries and rule objects run on the calling (user-interface) thread.
#include <string>
#include <string_view>

#include "declservice/dictmgr.h"
#include "sorrel/intf.h"
#include "win/values.h"

namespace declservice {

extern const sorrel::ServiceClass DictMgrServiceClass;

// The current date and time the manager and the period rules use (win::Now unless a test
// set another clock; null restores it).
using TDictClock = win::TDateTime (*)();
void SetDictClock(TDictClock clock);
win::TDateTime DictNow();

// True for a tax office code the rule file may be named by: one or more ASCII letters and
// digits.
bool IsRuleFileOfficeCode(std::string_view code);

// The objects the manager hands out, over the text of a rule's "gzLb" array (a text that
// is no array gives objects without entries). swjg is the tax-office dictionary the period
// rules walk up (may be null).
sorrel::Ref<IDictionary> NewJSONDictionary(std::string_view gzLbJson);
sorrel::Ref<ICbxmIntf> NewCbxm(std::string_view gzLbJson);
sorrel::Ref<IJfjsqrsjIntf> NewJfjsqrsj(std::string_view gzLbJson, sorrel::Ref<IDictionary> swjg);

}  // namespace declservice
