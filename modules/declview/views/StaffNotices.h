#pragma once
// The employee service's two downloads (the staff and the contribution bases) end with
// WM_STAFF_DATA_UPDATED to the window kept under their handle key; the background step that
// follows a download sends the same notice again later, perhaps while a later run of that
// download still goes. A window that waits on the notice resets the result object when it
// starts its run and takes a notice as its run's end only once the run has an outcome:
// success or a failure text. Any other notice is passed over and the wait goes on (its
// time-out still bounds it).
#include "declservice/employee.h"

namespace dunmere {

// The staff download's outcome is there.
inline bool StaffOutcomeKnown(declservice::IEmployeeUpdateInfo& info) {
  return info.GetSuccess() || !info.GetErrorText().empty();
}

// The contribution-base download's outcome is there.
inline bool BasesOutcomeKnown(declservice::IEmployeeUpdateInfo& info) {
  return info.GetYgjfjsSuccess() || !info.GetYgjfjsErrorText().empty();
}

}  // namespace dunmere
