#pragma once
// Zip archives with named entries for the cloud backup (over libzip). Entry names are
// stored trimmed; a reader also finds an entry stored with one trailing blank. Every
// helper answers false with msg = its prefix ("压缩文件出现异常: " when writing,
// "解压文件出现异常: " when reading) + the reason, and never throws. A zip file is
// written to a temporary file that replaces the target when complete, so a failed write
// leaves the former archive (or none) and never half of one.
#include <string>
#include <string_view>
#include <vector>

namespace corvell::cloud {

// The entry name of a path: its file part (after the last "/" or "\"), trimmed.
std::string ZipEntryNameOf(std::string_view entryName);

// Adds the stream's bytes as the entry. With an empty zipFile the stream itself becomes an
// archive holding its former content as the one entry; otherwise the stream is added to
// the zip file, which is created, or replaced unless keepExisting, or extended (an entry
// of the same name is replaced).
bool ZipStreamEntry(std::string& stream, std::string_view entryName, std::string_view zipFile, bool keepExisting,
                    std::string& msg);

// Replaces the stream (an archive) by the content of its entry; on failure the stream is
// left as it was.
bool UnzipStreamEntry(std::string& stream, std::string_view entryName, std::string& msg);

// Adds the files of the lines "entry name|file path" (both trimmed) to the zip file:
// deflate level 1 when fastest, else 6; the archive is created, or replaced unless
// keepExisting, or extended.
bool ZipFileList(const std::vector<std::string>& lines, std::string_view zipFile, std::string& msg, bool keepExisting,
                 bool fastest);

}  // namespace corvell::cloud
