#include "access/modifystate.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

#include "access/cloudsettings.h"
#include "win/files.h"
#include "win/ini.h"
#include "win/paths.h"

namespace corvell::cloud {

namespace {

constexpr std::string_view kMaxIdKey = "MAXID";
constexpr std::string_view kVersKey = "VERS";

// Creates a missing buffer file empty with mode 0600 (and its folder), so that the ini
// layer's atomic writes, which keep the mode of the file they replace, keep it private.
void EnsurePrivateFile(const std::string& file) {
  if (file.empty() || win::FileExists(file)) return;
  const std::size_t slash = file.rfind('/');
  if (slash != std::string::npos) win::ForceDirectories(file.substr(0, slash + 1));
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

// A whole decimal 64-bit number with an optional sign.
bool ParseDecimal(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (*begin == '+') ++begin;
  if (begin == end || *begin == '+') return false;
  const auto r = std::from_chars(begin, end, value);
  return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

std::string ModifyStateSummary(const std::vector<TModifyStateEntry>& entries) {
  std::string out;
  for (const TModifyStateEntry& e : entries) out += e.subSystem + "=" + std::to_string(e.maxVersion) + "|";
  return out;
}

std::string ModifyStateSection(std::string_view nsrsbh) { return "SH_" + std::string(nsrsbh); }

std::string CloudBufferFile() {
  const std::string settings = CloudUserConfigFile();
  const std::size_t slash = settings.rfind('/');
  if (slash == std::string::npos) return "TVCloudBuffer.ini";
  return settings.substr(0, slash + 1) + "TVCloudBuffer.ini";
}

std::string TModifyStateBuffer::FileName() const { return fileName_.empty() ? CloudBufferFile() : fileName_; }

std::int64_t TModifyStateBuffer::ReadMaxId(std::string_view nsrsbh) const {
  const std::string text =
      win::GetPrivateProfileString(ModifyStateSection(nsrsbh), kMaxIdKey, std::to_string(kModifyStateAbsent), FileName());
  std::int64_t value = kModifyStateAbsent;
  if (!ParseDecimal(text, value)) return kModifyStateAbsent;
  return value;
}

std::string TModifyStateBuffer::ReadSummary(std::string_view nsrsbh) const {
  return win::GetPrivateProfileString(ModifyStateSection(nsrsbh), kVersKey, "", FileName());
}

bool TModifyStateBuffer::Save(std::string_view nsrsbh, const TModifyState& state) {
  if (nsrsbh.empty()) return false;
  if (state.maxId <= 0) return true;
  const std::string file = FileName();
  const std::string section = ModifyStateSection(nsrsbh);
  EnsurePrivateFile(file);
  // One rewrite per key; the stamp last, so that a failed summary write leaves no stamp that
  // would match a summary that was never stored.
  if (!win::WritePrivateProfileString(section, kVersKey, std::string_view(state.summary), file)) return false;
  return win::WritePrivateProfileString(section, kMaxIdKey, std::string_view(std::to_string(state.maxId)), file);
}

bool TModifyStateBuffer::NeedCheck(std::string_view nsrsbh, const TModifyState& state) {
  if (state.maxId == 0) return false;
  const std::int64_t stored = ReadMaxId(nsrsbh);
  if (stored == state.maxId) return ReadSummary(nsrsbh) != state.summary;
  if (stored == kModifyStateAbsent) Save(nsrsbh, state);
  return true;
}

}  // namespace corvell::cloud
