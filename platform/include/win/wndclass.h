#pragma once
// Window classes: a process-wide table of class records, keyed by class name (ASCII case
// ignored), that every library of the process shares. As on Windows, a record's window-
// procedure field is only a pointer-sized value: most classes put a procedure there, but
// a class may carry any pointer in it (the service library's class carries the address of
// its factory getter record). All operations are thread-safe.
#include <cstdint>
#include <string>
#include <string_view>

namespace win {

using HINSTANCE = void*;
using ATOM = uint16_t;

struct WNDCLASS {
  std::string lpszClassName;
  void* lpfnWndProc = nullptr;  // a procedure, or any pointer the class carries
  HINSTANCE hInstance = nullptr;
  int cbClsExtra = 0;  // extra bytes of the class
  int cbWndExtra = 0;  // extra bytes of each window of the class
};

// Registers the class; its atom (non-zero) on success, 0 when the name is empty, the
// extra byte counts are negative, or a class of that name exists already.
ATOM RegisterClass(const WNDCLASS& wndClass);

// Removes the class when it exists and was registered with the same instance handle.
bool UnregisterClass(std::string_view className, HINSTANCE instance);

// Fills *wndClass with the record of the named class (every class is visible to every
// library of the process, so the instance handle does not take part in the lookup).
// False, leaving *wndClass alone, when no such class exists.
bool GetClassInfo(HINSTANCE instance, std::string_view className, WNDCLASS* wndClass);

}  // namespace win
