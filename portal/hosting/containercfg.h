#pragma once
// Container configuration steps: the micro portal and the display order of the
// sub-applications.
#include <string_view>

namespace corvell {

// Sets the micro-portal flag on the record of the code (clearing it on every other) and
// makes it the micro portal; [MircoPortal] DefaultApp of the system configuration names the
// default micro portal. False for an empty code or a code without record.
bool SetMicroPortal(std::string_view code);
// Puts the sub-application records in display order ("displayindex" of each record's tags):
// with [SysCofig] SysNameLast the micro portal first and the base application last, else
// the base application first and the micro portal second; the others by their individuation
// value AppIndex.
void SortSubApps();
// True when the micro portal's individuation value ShowCloseQueryWhenSwitch (default "1")
// is "1" (also without a micro portal).
bool IsCloseQueryOnSwitch();

}  // namespace corvell
