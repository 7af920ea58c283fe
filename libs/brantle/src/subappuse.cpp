/*
 * An application can be used when its record, own or third-party, exists and is enabled.
 */
#include "brantle/subappuse.h"

#include "brantle/records.h"

namespace brantle {

bool CheckSubAppCanUse(std::string_view appCode) {
  if (appCode.empty()) return false;
  const TSubAppInfo* info = GetpSubAppInfo(appCode);
  if (!info) info = Getp3rdAppInfo(appCode);
  return info && info->Enabled;
}

}  // namespace brantle
