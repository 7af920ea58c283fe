// A second module for the data-access tests: it only has the accessors, and answers the
// instances they give (no reference is handed out).
#include <cstdio>
#include <exception>

#include "declservice/getters.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT bool ProbeDAOs(sorrel::IInterface** out, char* error, int size) {
  try {
    sorrel::Ref<declservice::IRcsbRyxxDAO> persons;
    sorrel::Ref<declservice::IRcsbmxDAO> lines;
    sorrel::Ref<declservice::IRcsbDAO> heads;
    declservice::GetRcsbRyxxDAO(persons);
    declservice::GetRcsbmxDAO(lines);
    declservice::GetRcsbDAO(heads);
    out[0] = persons.get();
    out[1] = lines.get();
    out[2] = heads.get();
    return true;
  } catch (const std::exception& e) {
    std::snprintf(error, static_cast<size_t>(size), "%s", e.what());
    return false;
  }
}

PROBE_EXPORT void ProbeReset() { declservice::ResetDeclServiceGetters(); }
