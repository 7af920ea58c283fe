#pragma once
// Whole-file reads and crash-safe whole-file writes. File names go through win::NativePath().
#include <optional>
#include <string>
#include <string_view>

namespace win {

// The file's bytes as they are; nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(std::string_view fileName);

// Replaces the file's content atomically: the bytes go to a temporary file in the same
// folder, are flushed to disk, and the temporary file is renamed over the target, so a
// crash leaves either the old or the new content, never a mix. An existing file keeps its
// permission bits (a file the caller may not write is left alone: false); a symbolic link is followed (its target is replaced). With createFolder
// the missing folders are created first. False when anything fails (the target is then
// unchanged).
bool WriteFileAtomic(std::string_view fileName, std::string_view bytes, bool createFolder = true);
// As WriteFileAtomic without the flush to disk, for a working file that the next step reads
// back at once and that is made again when lost: other processes still see the old or the
// new content, never a mix, but a power failure may lose the new one.
bool WriteWorkFile(std::string_view fileName, std::string_view bytes, bool createFolder = true);

// Whether the name is that of WriteFileAtomic's temporary file (".<name>.~<pid>-<n>"); its
// writer's process id in `pid`.
bool IsAtomicWriteTemp(std::string_view fileName, unsigned& pid);
// Removes the temporary files that writes of ended processes left in the folder (and its
// subfolders up to `depth` levels down; symbolic links are not followed). A file of a
// process that still runs is left alone. Returns the number removed.
int RemoveStaleWriteTemps(std::string_view folder, int depth = 8);

}  // namespace win
