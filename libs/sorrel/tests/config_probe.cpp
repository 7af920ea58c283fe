// A service module for the configuration tests, built once per name (PROBE_NAME): its
// start appends "<name>;" to the environment variable SORREL_PROBE_STARTS of the process,
// so a test sees which modules started and in which order.
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "sorrel/protocol.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT void ServicesInit_50F165E61988(const char*) {
  const char* old = getenv("SORREL_PROBE_STARTS");
  const std::string starts = std::string(old ? old : "") + PROBE_NAME + ";";
  setenv("SORREL_PROBE_STARTS", starts.c_str(), 1);
}
PROBE_EXPORT void SetAppHandle_50F165E61988(uintptr_t) {}
PROBE_EXPORT void SetServiceFactory_50F165E61988(intptr_t) {}
PROBE_EXPORT const sorrel::ServiceClass* GetServiceClass_50F165E61988(const char*, char** message) {
  if (message) *message = nullptr;
  return nullptr;
}
PROBE_EXPORT void ServicesFinal_50F165E61988() {}
