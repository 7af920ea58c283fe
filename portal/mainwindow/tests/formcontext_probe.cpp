// A module that links the base forms' library as the view modules do: it answers the
// current function code its forms would take at creation.
#include <string>

#include "baseforms/baseforms.h"

extern "C" __attribute__((visibility("default"))) const char* ProbeFormFuncCode() {
  static std::string code;
  code = corvell::CurrentFormContext().curFuncCode;
  return code.c_str();
}
