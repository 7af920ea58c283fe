#pragma once
// The external data service "Dunrell.so": another program loads the library, asks the
// export GetExternalService for the service object and calls it with JSON requests.
//
//   request  {"funcName": "getCompanyList", "params": ...}
//   answer   [{"djxh": "...", "kjywrbm": "...", "kjywrmc": "..."}, ...]
//
// Texts are zero-terminated UTF-8. The response is an in-out text of the boundary rules of
// win/bstr.h: when the service answers, it frees the text passed in (win::SysFreeString)
// and puts a new one (win::SysAllocString) that the caller frees; where it leaves the
// response untouched the caller's text stays as it was. Nothing throws across the boundary.
#include "sorrel/intf.h"

namespace extservice {

class IExternalService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{ACDD0E0D-A256-4892-AD33-5F7EC4BD9028}");
  // "getCompanyList" (ignoring case): true with the company list, false with the failure's
  // text as the response. Another function name: true, response untouched. A request that
  // cannot be read: false, response untouched, one line to the debugger output.
  virtual bool InvokeDunlin(const char* request, char** response) = 0;
};

// The export: the library's one service object with a reference for the caller (the
// library keeps its own until it is unloaded).
using TGetExternalService = void (*)(IExternalService** service);
inline constexpr const char* kGetExternalServiceExport = "GetExternalService";

}  // namespace extservice
