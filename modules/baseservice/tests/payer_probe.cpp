// A service module for the tests that only uses the current payer record through its own
// getter.
#include <string>

#include "baseservice/runtime.h"
#include "baseservice/services.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

// Sets DJXH (when value is not null) and answers the DJXH it then reads, or "error".
PROBE_EXPORT bool ProbeDjxh(const char* value, char* out, int size) {
  try {
    sorrel::Ref<baseservice::IKjywrInfo> record;
    baseservice::GetKjywrInfo(record);
    if (value) record->SetDJXH(value);
    const std::string djxh = record->GetDJXH();
    snprintf(out, static_cast<size_t>(size), "%s", djxh.c_str());
    return true;
  } catch (...) {
    return false;
  }
}

PROBE_EXPORT void ProbeReset() { baseservice::ResetServiceGetters(); }
