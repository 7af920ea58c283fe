// A library of functions pages call in the tests ("a.so"): b answers "B:" + the page's
// text, fail answers false.
#include "browser/webcs/mutiprocinf.h"

using corvell::webcs::IAppContext;

extern "C" __attribute__((visibility("default"))) bool b(IAppContext* context) {
  if (!context) return false;
  auto params = context->Params();
  auto result = context->Result();
  if (!params || !result) return false;
  result->SetResultText("B:" + params->GetValue("Text"));
  return true;
}

extern "C" __attribute__((visibility("default"))) bool fail(IAppContext*) { return false; }
