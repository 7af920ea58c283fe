#pragma once
// INI files as the configuration of the system uses them: sections and keys match without
// regard to ASCII case, values are kept byte for byte as written (the file's encoding is
// never converted), and a write rewrites the file at once, keeping every other line.
// File names go through win::NativePath().
//
// Reading, as Windows does: "[section]" lines open a section (the first of a repeated name
// counts); "key=value" lines inside it hold values, key and value trimmed of blanks and
// control characters; a value written between a pair of matching quotes ("..." or '...')
// reads without them; the first of repeated keys counts; lines before any section, lines
// without "=" and lines beginning with ";" are not keys. A missing file reads as empty.
//
// Writing: only the line of the key changes (or is added after the section's last
// non-blank line, or a new section is appended at the end); comments, blank lines, other
// lines, their order, line ends and a UTF-8 byte-order mark stay. New lines use the file's
// line end (CRLF for a new file). The new content replaces the file atomically (temporary
// file + rename); the folder of a new file is created. Writes are serialized process-wide.
// A write fails (false) for an empty section or key, or a section, key or value holding a
// line break.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view file);
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         std::string_view file);
// value == nullopt deletes the key; returns false when the file cannot be written.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::optional<std::string_view> value, std::string_view file);
// Deletes a whole section.
bool DeletePrivateProfileSection(std::string_view section, std::string_view file);
// Section names in file order, each once (also sections without keys).
std::vector<std::string> GetPrivateProfileSectionNames(std::string_view file);
// "key=value" lines of a section, in file order, key and value trimmed, quotes kept.
std::vector<std::string> GetPrivateProfileSection(std::string_view section, std::string_view file);

class TIniFile {
 public:
  explicit TIniFile(std::string_view fileName);
  const std::string& FileName() const { return fileName_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  int64_t ReadInteger(std::string_view section, std::string_view key, int64_t defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, int64_t value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);

  // As Delphi: ReadInteger takes the whole value as a decimal or hexadecimal ("$1F", "0x1F")
  // number, else the default; ReadBool is ReadInteger(...) != 0; WriteBool writes "1"/"0";
  // SectionExists is true when the section holds at least one key.
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;        // keys
  std::vector<std::string> ReadSectionValues(std::string_view section) const;  // key=value (unquoted)
  bool DeleteKey(std::string_view section, std::string_view key);
  bool EraseSection(std::string_view section);

 private:
  std::string fileName_;
};

}  // namespace win
