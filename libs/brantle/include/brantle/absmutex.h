#pragma once
// AbsMutexEvent: the core library's critical section across the processes of the user (and
// the threads of each). A thread may enter it again while inside; each enter needs one
// leave. A process that dies inside releases it.
#include <string_view>

namespace brantle {

class AbsMutexEvent {
 public:
  // The name of the kernel mutex behind the section.
  static constexpr std::string_view kMutexName = "Brantle_AbsMutexEvent";

  // Waits without limit until the section is free. False only when the kernel mutex cannot
  // be made; the in-process part is entered all the same, so leave is still owed.
  static bool EnterCriticalSectionCode();
  static void LeaveCriticalSectionCode();
};

// Enters in the constructor, leaves in the destructor.
class TAbsCriticalSection {
 public:
  TAbsCriticalSection() { AbsMutexEvent::EnterCriticalSectionCode(); }
  ~TAbsCriticalSection() { AbsMutexEvent::LeaveCriticalSectionCode(); }
  TAbsCriticalSection(const TAbsCriticalSection&) = delete;
  TAbsCriticalSection& operator=(const TAbsCriticalSection&) = delete;
};

}  // namespace brantle
