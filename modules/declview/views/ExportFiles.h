#pragma once
// The one copy of an export template onto the file the user chose, shared by every view.
#include <string>
#include <string_view>

namespace dunmere {

// Copies `from` into the new file `to` (both go through win::NativePath()). The bytes go to a
// temporary file beside the target (named as win::WriteFileAtomic names its own, so one a
// crash leaves behind is cleared by win::RemoveStaleWriteTemps), are flushed to disk, and the
// temporary file then takes the target's name only while no file of that name exists: an
// existing file is never replaced. On failure nothing new is left under either name and the
// reason is in `error` (when given).
bool CopyToNewFile(std::string_view from, std::string_view to, std::string* error = nullptr);

}  // namespace dunmere
