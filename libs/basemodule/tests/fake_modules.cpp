// Stand-ins for the stand-in's tests, built twice: as the sub-application's bridge
// (InitSubApp answers true) and as the declaration client (BootstrapProc writes
// "ExecuteRet=" + the environment variable BASEMODULE_TEST_ANSWER into the caller's text,
// and remembers the text it got in BASEMODULE_TEST_SEEN).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "brantle/moduleabi.h"
#include "brantle/paramstr.h"

extern "C" __attribute__((visibility("default"))) bool InitSubApp(std::intptr_t, char**) { return true; }

extern "C" __attribute__((visibility("default"))) void BootstrapProc(std::intptr_t, std::intptr_t, char** text) {
  const char* answer = std::getenv("BASEMODULE_TEST_ANSWER");
  const std::string in = text && *text ? std::string(*text) : std::string();
  ::setenv("BASEMODULE_TEST_SEEN", in.c_str(), 1);
  brantle::PutModuleText(text, brantle::SetParamValue(in, "ExecuteRet", answer ? answer : "False"));
}
