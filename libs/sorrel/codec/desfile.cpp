// DES file cipher and checked containers (see sorrel/desfile.h).
#include "sorrel/desfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>

#include "sorrel/codec.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace sorrel::codec {
namespace {

// Local time "yyyymmddhhnnsszzz".
std::string TimeStamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
  return text;
}

std::string Native(std::string_view file) { return win::NativePath(file); }

bool RemoveFile(const std::string& native) { return ::unlink(native.c_str()) == 0; }

bool Exists(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Keeps the slash: "/a/b.txt" gives "/a/". A bare name gives an empty text, which callers take as
// the current folder.
std::string FolderOf(const std::string& native) {
  const size_t slash = native.rfind('/');
  return slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
}

// Creates an empty file with mode 0600, replacing nothing; true when it exists afterwards.
bool CreateEmptyPrivate(const std::string& native) {
  int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

// Counts a UTF-8 lead byte or a stray byte as the start of one character.
bool StartsCharacter(unsigned char c) { return (c & 0xC0) != 0x80; }

size_t CharacterCount(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += StartsCharacter(static_cast<unsigned char>(c)) ? 1 : 0;
  return n;
}

// The first `count` characters of the text.
std::string_view FirstCharacters(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (StartsCharacter(static_cast<unsigned char>(text[i]))) {
      // Cuts where the next character starts, so none is split: for "é1" and count 1 this is at i
      // = 2, after both bytes of é.
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

}  // namespace

// ---- Cipher ----

TSubKey::TSubKey(std::string_view keyText) { valid_ = DesKeyOfText(keyText, key8_); }

TDes::TDes(std::string_view keyText) : keyText_(keyText), subKey_(keyText) {}

bool TDes::Transform(std::string& bytes, bool encrypt) const {
  return subKey_.Valid() && DesEcbTransform(bytes, subKey_.KeyBytes(), encrypt);
}

// Each unit goes in high byte first, 0x4E2D as 4E 2D, and comes back the same way. The block is
// written only after the cipher succeeded.
bool TDes::Transform(TBlock& block, bool encrypt) const {
  std::string bytes(8, '\0');
  for (size_t i = 0; i < 4; ++i) {
    bytes[2 * i] = static_cast<char>(block[i] >> 8);
    bytes[2 * i + 1] = static_cast<char>(block[i] & 0xFF);
  }
  if (!Transform(bytes, encrypt)) return false;
  for (size_t i = 0; i < 4; ++i)
    block[i] = static_cast<char16_t>((static_cast<unsigned char>(bytes[2 * i]) << 8) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]));
  return true;
}

// ---- File transform ----

TFileDES::TFileDES(std::string_view source, std::string_view target, std::string_view keyText, int32_t mode)
    : source_(Native(source)), target_(Native(target)), keyText_(keyText), mode_(mode) {
  // Constructing already changes the disk: an old target is removed and an empty one created,
  // before Decrypt runs. A failure or exception in these steps is kept in ok_, which Decrypt
  // checks first.
  try {
    struct stat sourceStat, targetStat;
    ok_ = !source_.empty() && !target_.empty() && target_.back() != '/' &&
          ::stat(source_.c_str(), &sourceStat) == 0 && !S_ISDIR(sourceStat.st_mode);
    // The same file under two names would be deleted before it is read.
    if (ok_ && ::stat(target_.c_str(), &targetStat) == 0)
      ok_ = !(targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino) &&
            !S_ISDIR(targetStat.st_mode) && RemoveFile(target_);
    if (ok_) {
      const std::string folder = FolderOf(target_);
      struct stat folderStat;
      // The parent must exist: for "/a/b/c.dat" a missing /a/b is created, but not a missing /a. A
      // bare name has no folder to check.
      if (!folder.empty() && ::stat(folder.c_str(), &folderStat) != 0)
        ok_ = ::mkdir(folder.c_str(), 0777) == 0;  // one new level only
      else if (!folder.empty())
        ok_ = S_ISDIR(folderStat.st_mode);
    }
    if (ok_) ok_ = CreateEmptyPrivate(target_);
  } catch (...) {
    ok_ = false;
  }
  if (!ok_) keyText_.clear();
}

// Only mode 0 is served. The source is read whole and deciphered in memory before the target is
// written; an empty source succeeds with the empty file the constructor made.
bool TFileDES::Decrypt() {
  if (!ok_ || mode_ != 0) return false;
  TDes des(keyText_);
  std::string bytes;
  if (!ReadFileToString(source_, bytes)) return false;
  if (!des.Transform(bytes, false)) return false;
  // The target exists (empty, 0600): the atomic write keeps its mode.
  return bytes.empty() || win::WriteFileAtomic(target_, bytes, false);
}

// Equal names are refused here, before the constructor removes the target; it compares the files
// themselves for names that differ.
bool DesDecryptFile(std::string_view source, std::string_view target, std::string_view keyText) {
  if (source == target) return false;
  TFileDES transform(source, target, keyText, 0);
  return transform.Decrypt();
}

// Deciphers to another file, or in place when both names are equal and deleteSource is set. True
// also means that the requested deletion worked; if it fails, the finished output is removed
// again.
bool DesDecryptFileEx(std::string_view source, std::string_view target, std::string_view keyText,
                      bool deleteSource) {
  if (!deleteSource && source == target) return false;
  const bool inPlace = source == target;
  std::string output(target);
  if (inPlace) {
    const std::string native = Native(target);
    const size_t slash = native.rfind('/');
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    // The temporary file lies in the same folder, so the rename stays within one file system:
    // "/d/a.dat" goes through a name such as "/d/tmp_20240501093015042_a.dat".
    output = FolderOf(native) + "tmp_" + TimeStamp() + "_" + name;
  }
  bool ok = DesDecryptFile(source, output, keyText);
  if (ok) {
    const std::string nativeSource = Native(source);
    if (inPlace)
      // The rename replaces the source, which deletes it in the same step: the source is
      // never gone without its deciphered form in its place.
      ok = ::rename(Native(output).c_str(), nativeSource.c_str()) == 0;
    else if (deleteSource)
      ok = RemoveFile(nativeSource);
  }
  if (!ok) {
    const std::string nativeOutput = Native(output);
    if (Exists(nativeOutput)) RemoveFile(nativeOutput);
    return false;
  }
  return true;
}

// ---- File helpers ----

bool ReadFileToString(std::string_view file, std::string& bytes) {
  std::optional<std::string> read = win::ReadFileBytes(file);
  if (!read) return false;
  bytes = std::move(*read);
  return true;
}

// Refuses empty contents, leaves missing folders to win::ForceDirectories, and makes sure a
// writable file exists before the contents go in through the atomic write.
bool WriteStringToFile(std::string_view file, std::string_view bytes) {
  if (bytes.empty()) return false;
  try {
    const std::string native = Native(file);
    if (native.empty() || native.back() == '/') return false;
    const std::string folder = FolderOf(native);
    if (!folder.empty() && !win::ForceDirectories(folder)) return false;
    struct stat st;
    if (::stat(native.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return false;
      // 07777 drops the file type bits that chmod does not take; a read-only 0444 becomes 0644.
      if ((st.st_mode & S_IWUSR) == 0 && ::chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
        return false;
    } else {
      // O_EXCL makes this fail if a file of that name has appeared since the stat; a new file has
      // mode 0600 before any contents reach it.
      int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 || ::close(fd) != 0) return false;
    }
    return win::WriteFileAtomic(native, bytes, false);
  } catch (...) {
    return false;
  }
}

// Brings the text to length characters, not bytes. A longer text loses its end whatever fillAtEnd
// says, and a negative length gives an empty result. With text "7", fill "ab" and length 4 three
// characters are missing; the filler grows to "abab", is cut to "aba", and the result is "7aba" or
// "aba7".
void PadText(std::string_view text, std::string_view fill, int32_t length, std::string& result, bool fillAtEnd) {
  const size_t wanted = length < 0 ? 0 : static_cast<size_t>(length);
  // An empty filler would never lengthen the padding below, so a space takes its place.
  const std::string_view filler = fill.empty() ? std::string_view(" ") : fill;
  const size_t have = CharacterCount(text);
  if (have >= wanted) {
    result = std::string(FirstCharacters(text, wanted));
    return;
  }
  const size_t missing = wanted - have;
  std::string padding;
  while (CharacterCount(padding) < missing) padding.append(filler);
  padding = std::string(FirstCharacters(padding, missing));
  result = fillAtEnd ? std::string(text) + padding : padding + std::string(text);
}

void MD5HexUpper(std::string_view bytes, std::string& text) { text = win::AsciiUpper(Md5LowerHex(bytes)); }

// ---- Checked containers ----

std::string CheckedWorkFolder() { return win::InstallDir() + "TempLQMH/"; }

// Gives a name such as "417tmpSour_20240501093015042.app" in the work folder; nothing is created,
// and the folder need not exist yet.
std::string CheckedWorkFileName(std::string_view prefix, std::string_view extension) {
  // Reseeded from the clock on every call.
  std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> number(0, 998);
  return CheckedWorkFolder() + std::to_string(number(generator)) + std::string(prefix) + TimeStamp() +
         std::string(extension);
}

// A container is 32 upper-case hexadecimal digits, the MD5 of what follows, and then the DES
// payload. The digest covers the payload as stored, so a damaged file is refused before the key is
// used. The payload then passes through a working file, since DesDecryptFileEx works on files.
int32_t DecryptCheckedFile(std::string_view container, std::string_view target, std::string_view keyText) {
  int32_t result = kCheckedPrepareError;
  std::string payloadFile, payload;
  try {
    if (!win::FileExists(container)) return kCheckedNoContainer;
    if (!win::ForceDirectories(CheckedWorkFolder())) return result;
    payloadFile = CheckedWorkFileName("tmpSour_", ".app");
    std::string bytes;
    if (!ReadFileToString(container, bytes)) return result;
    const std::string stored = bytes.substr(0, 32);
    payload = bytes.size() > 32 ? bytes.substr(32) : std::string();
    std::string digest;
    MD5HexUpper(payload, digest);
    if (stored != digest) return kCheckedBadDigest;
    WriteStringToFile(payloadFile, payload);
  } catch (...) {
    return kCheckedPrepareError;
  }
  // A separate block, so an exception while deciphering gives kCheckedDecryptError and one while
  // preparing kCheckedPrepareError.
  try {
    if (!DesDecryptFileEx(payloadFile, target, keyText, true)) return kCheckedDecryptFailed;
    return win::FileExists(target) ? kCheckedOk : kCheckedNoTarget;
  } catch (...) {
    return kCheckedDecryptError;
  }
}

}  // namespace sorrel::codec
