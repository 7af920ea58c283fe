#pragma once
// The other-process object: tells the other programs of the installation that run beside
// the portal what happened in it. The programs it speaks to are outside this system; until
// they are supplied, the object keeps every call in a list and logs it.
#include <string>
#include <string_view>
#include <vector>

namespace brantle {

// The operations the portal calls.
enum : int {
  kOtherProcessCompanyChanged = 12,  // the current company was (re)selected; text empty
  kOtherProcessPortalCloses = 13,    // the main window is being destroyed; text empty
  kOtherProcessGotoA01 = 25,         // the banner's switch to the "A01" frame; no argument
};

struct TOtherProcessCall {
  int operation = 0;
  std::string text;
};

class IOtherProcessObject {
 public:
  virtual ~IOtherProcessObject() = default;
  // Runs one operation with its text argument (empty where the operation takes none).
  virtual void Operation(int operation, std::string_view text) = 0;
};

// The object: the recording stand-in unless SetOtherProcessObject installed another one.
IOtherProcessObject* GetOtherProcessObject();
// Replaces the object (nullptr restores the stand-in); the caller keeps ownership.
void SetOtherProcessObject(IOtherProcessObject* object);
// The calls the stand-in received, oldest first; ClearOtherProcessCalls empties the list.
std::vector<TOtherProcessCall> OtherProcessCalls();
void ClearOtherProcessCalls();

}  // namespace brantle
