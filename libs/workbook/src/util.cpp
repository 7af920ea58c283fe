/*
 * Converts cell addresses, numbers, dates and UTF-8 text between their forms, and moves whole zip
 * packages between disk and memory. Dates pass through serial day numbers anchored at kEpoch1899,
 * which SerialText and ParseDateText use in opposite directions. The zip and file functions report
 * failure by a false result, all but ReadHead with a reason text, and the Throw functions turn
 * such reasons into EWorkbookError. Saving runs from BuildZip, which only produces bytes, to
 * WriteFileAtomic, which puts them on disk through a temporary file and a rename.
 */
#include "util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace workbook::detail {

void ThrowMissing(const std::string& file) { throw EWorkbookError("文件不存在：" + file); }

void ThrowUnreadable(const std::string& file, const std::string& reason) {
  throw EWorkbookError("无法读取工作簿：" + file + "（" + reason + "）");
}

void ThrowUnsaved(const std::string& file, const std::string& reason) {
  throw EWorkbookError("无法保存工作簿：" + file + "（" + reason + "）");
}

std::string ColumnName(int col) {
  std::string s;
  // Letters count from 1 and have no zero digit, hence the `c - 1`: column 27 starts as 28, gives
  // 'B' (27 % 26 = 1), continues with 1 and puts 'A' in front, "AB".
  for (int c = col + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), char('A' + (c - 1) % 26));
  return s;
}

std::string CellName(int col, int row) { return ColumnName(col) + std::to_string(row + 1); }

bool ParseCellName(std::string_view ref, int& col, int& row) {
  std::size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  long c = 0;
  std::size_t letters = 0;
  for (; i < ref.size(); ++i, ++letters) {
    char ch = ref[i];
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') break;
    c = c * 26 + (ch - 'A' + 1);
    // Checked within the loop, so that a long run of letters cannot overflow `c`; 16384 is column
    // XFD, the last one.
    if (c > 16384) return false;
  }
  if (letters == 0) return false;
  if (i < ref.size() && ref[i] == '$') ++i;
  long r = 0;
  std::size_t digits = 0;
  for (; i < ref.size(); ++i, ++digits) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    r = r * 10 + (ref[i] - '0');
    if (r > 1048576) return false;
  }
  if (digits == 0 || r == 0) return false;
  // col and row are written only here, so a failed parse leaves the caller's values alone.
  col = int(c - 1);
  row = int(r - 1);
  return true;
}

std::string NumberText(double value) {
  if (std::isnan(value)) return "#NUM!";
  if (std::isinf(value)) return value > 0 ? "#NUM!" : "-#NUM!";
  // Catches negative zero as well, which would print as "-0".
  if (value == 0) return "0";
  char buf[400];
  double a = std::fabs(value);
  // to_chars without a precision gives the shortest digits that read back as the same double: 0.1
  // stays "0.1", 1e21 becomes "1e+21".
  std::to_chars_result r;
  // Plain notation where it stays readable, the shortest general form beyond.
  if (a >= 1e-7 && a < 1e21)
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  else
    r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Built-in ids are decided by the tables first; otherwise the format code is scanned for the
// letters y, m, d, h and s outside quotes, escapes and brackets. "yyyy-mm" gives YearMonth, "h:mm"
// Time, "yyyy-mm-dd hh:mm" DateTime. An m alone decides nothing, since it stands for months as
// well as minutes.
DateKind KindOfNumberFormat(int id, std::string_view code, bool builtin) {
  if (builtin) {
    if (id >= 14 && id <= 16) return DateKind::Date;
    if (id == 17) return DateKind::YearMonth;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return DateKind::Time;
    if (id == 22) return DateKind::DateTime;
    // East Asian built-in formats.
    if (id == 27 || id == 36 || id == 50) return DateKind::YearMonth;
    if ((id >= 28 && id <= 31) || (id >= 51 && id <= 58)) return DateKind::Date;
    if (id >= 32 && id <= 35) return DateKind::Time;
    if (code.empty()) return DateKind::None;
  }
  bool y = false, m = false, d = false, h = false, s = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char ch = code[i];
    if (ch == ';') break;  // the first section decides
    if (ch == '"') {
      std::size_t e = code.find('"', i + 1);
      if (e == std::string_view::npos) break;
      i = e;
      continue;
    }
    if (ch == '\\' || ch == '_' || ch == '*') {
      ++i;
      continue;
    }
    if (ch == '[') {
      std::size_t e = code.find(']', i + 1);
      if (e == std::string_view::npos) break;
      std::string_view in = code.substr(i + 1, e - i - 1);
      if (!in.empty()) {
        char f = in[0] | 0x20;
        // Accepts one letter repeated, such as [h] or [mm]; [Red] fails the first test and marks
        // nothing.
        if ((f == 'h' || f == 'm' || f == 's') && in.find_first_not_of(in[0]) == std::string_view::npos)
          (f == 's' ? s : h) = true;  // elapsed time
      }
      i = e;
      continue;
    }
    switch (ch | 0x20) {
      case 'y': y = true; break;
      case 'd': d = true; break;
      case 'm': m = true; break;
      case 'h': h = true; break;
      case 's': s = true; break;
      default: break;
    }
  }
  if (y || d) {
    if (!d && m && !h) return DateKind::YearMonth;
    return (h || s) ? DateKind::DateTime : DateKind::Date;
  }
  if (h || s) return DateKind::Time;
  return DateKind::None;
}

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last and makes the month lengths a
  // regular pattern that the 153 / 5 term adds up. A 400-year era has 146097 days. 1970-01-01
  // becomes year 1969, era 4, day 135080 of it: 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + long(doe) - 719468;
}

void CivilFromDays(long z, long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = long(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

const long kEpoch1899 = DaysFromCivil(1899, 12, 30);

}  // namespace

std::string SerialText(double serial, bool date1904, DateKind kind) {
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return NumberText(serial);
  // 1462 days lie between the 1899 epoch and 1904-01-01, so both systems share the code below.
  if (date1904) serial += 1462;
  double whole = std::floor(serial);
  long days = long(whole);
  long secs = std::lround((serial - whole) * 86400.0);
  // Rounding to whole seconds may reach midnight: 0.999999 of a day is 86399.9 seconds, becomes
  // 86400 and is carried into the next day.
  if (secs >= 86400) {
    ++days;
    secs -= 86400;
  }
  char buf[64];
  std::string time;
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", secs / 3600, secs / 60 % 60, secs % 60);
  time = buf;
  if (kind == DateKind::Time) return time;
  long y;
  unsigned m, d;
  if (!date1904 && days == 60) {
    y = 1900, m = 2, d = 29;  // the 1900 system counts a 29 February that never was
  } else {
    // Serial 1 is 1900-01-01, two days after the epoch, so values below 60 need one extra day; 59
    // gives 1900-02-28 and 61 gives 1900-03-01.
    long z = kEpoch1899 + days + ((!date1904 && days < 60) ? 1 : 0);
    CivilFromDays(z, y, m, d);
  }
  if (kind == DateKind::YearMonth) {
    std::snprintf(buf, sizeof buf, "%04ld-%02u", y, m);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%04ld-%02u-%02u", y, m, d);
  std::string out = buf;
  // 45292.5 gives "2024-01-01 12:00:00", 45292 only the date.
  if (secs != 0) out += " " + time;
  return out;
}

bool ParseDateText(std::string_view t, double& serial) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  std::string text(t);
  double days = 0;
  const char* rest = nullptr;
  int n = 0;
  // %n stores how many characters were used without counting as a result, which lets `rest` start
  // at the time part.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) == 3) {
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    days = double(DaysFromCivil(y, unsigned(mo), unsigned(d)) - kEpoch1899);
    // Inverse of the extra day in SerialText: 1900-01-01 lies 2 days after the epoch and becomes
    // serial 1.
    if (days < 61) days -= 1;
    rest = text.c_str() + n;
    while (*rest == ' ' || *rest == 'T') ++rest;
    if (*rest == 0) {
      serial = days;
      return true;
    }
  } else {
    rest = text.c_str();
  }
  // Hours and minutes are required, seconds are optional. Without a date `days` is 0, so "12:00"
  // yields 0.5.
  if (std::sscanf(rest, "%2d:%2d:%2d", &h, &mi, &s) < 2) return false;
  if (h > 23 || mi > 59 || s > 59) return false;
  serial = days + (h * 3600 + mi * 60 + s) / 86400.0;
  return true;
}

std::size_t Utf8Length(std::string_view s) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character; each other byte starts one.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string Utf8Prefix(std::string_view s, std::size_t n) {
  std::size_t i = 0, k = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Stops at the first byte of character n + 1, so a multi-byte character is not cut in half.
      if (k == n) break;
      ++k;
    }
  }
  return std::string(s.substr(0, i));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

namespace {
// Packages of this size are far beyond any workbook the program handles; a larger total
// is taken as a damaged or hostile file rather than inflated.
constexpr zip_uint64_t kMaxTotal = zip_uint64_t(1) << 30;
// The first piece read of an entry; the buffer doubles from there as the data comes.
constexpr zip_uint64_t kFirstRead = zip_uint64_t(1) << 16;
}  // namespace

bool ReadZip(const std::string& file, std::vector<ZipEntry>& entries, std::string& reason) {
  int err = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    reason = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  bool ok = true;
  zip_int64_t n = zip_get_num_entries(za, 0);
  zip_uint64_t total = 0;
  entries.clear();
  entries.reserve(std::size_t(n > 0 ? n : 0));
  for (zip_int64_t i = 0; i < n && ok; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      reason = zip_strerror(za);
      ok = false;
      break;
    }
    total += st.size;
    if (total > kMaxTotal) {
      reason = "内容过大";
      ok = false;
      break;
    }
    ZipEntry e;
    e.name = st.name;
    if (!e.name.empty() && e.name.back() == '/') {
      entries.push_back(std::move(e));
      continue;
    }
    zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
    if (!zf) {
      reason = e.name + "：" + zip_strerror(za);
      ok = false;
      break;
    }
    // The buffer grows with what the entry really yields, not with the size its header
    // claims: a forged size ends at the first short read instead of a huge allocation.
    zip_uint64_t got = 0;
    while (got < st.size) {
      // For 200000 declared bytes the size goes 65536, 131072, 200000. It is capped at st.size, so
      // after a full read the string has exactly the entry's length.
      if (got == e.bytes.size())
        e.bytes.resize(std::size_t(std::min<zip_uint64_t>(st.size, std::max<zip_uint64_t>(got * 2, kFirstRead))));
      zip_int64_t r = zip_fread(zf, e.bytes.data() + got, e.bytes.size() - got);
      if (r <= 0) break;
      got += zip_uint64_t(r);
    }
    // A final read reports a checksum mismatch of the entry.
    char probe;
    zip_int64_t tail = got == st.size ? zip_fread(zf, &probe, 1) : -1;
    if (got != st.size || tail != 0) {
      reason = e.name + "：" + zip_file_strerror(zf);
      ok = false;
    }
    zip_fclose(zf);
    if (ok) entries.push_back(std::move(e));
  }
  zip_discard(za);
  return ok;
}

bool BuildZip(const std::vector<std::pair<const std::string*, const std::string*>>& entries,
              std::string& out, std::string& reason) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (!src) {
    reason = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  // zip_close and zip_discard release the archive's reference to the source; the extra one keeps
  // the buffer alive, so that the finished archive can be read from it afterwards.
  zip_source_keep(src);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
  if (!za) {
    reason = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    zip_source_free(src);
    return false;
  }
  bool ok = true;
  for (const auto& [name, bytes] : entries) {
    zip_int64_t idx;
    if (!name->empty() && name->back() == '/') {
      idx = zip_dir_add(za, name->c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip does not copy the data: with the last argument 0 the strings stay the caller's and
      // are read in zip_close, so they must remain unchanged until then.
      zip_source_t* s = zip_source_buffer(za, bytes->data(), bytes->size(), 0);
      idx = s ? zip_file_add(za, name->c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
      // The archive owns the source only after a successful add.
      if (s && idx < 0) zip_source_free(s);
      if (idx >= 0) zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6);
    }
    if (idx < 0) {
      reason = *name + "：" + zip_strerror(za);
      ok = false;
      break;
    }
  }
  if (!ok) {
    zip_discard(za);
    zip_source_free(src);
    return false;
  }
  if (zip_close(za) != 0) {
    reason = zip_strerror(za);
    zip_discard(za);
    zip_source_free(src);
    return false;
  }
  zip_stat_t st;
  if (zip_source_stat(src, &st) != 0 || zip_source_open(src) != 0) {
    reason = "zip";
    zip_source_free(src);
    return false;
  }
  out.resize(st.size);
  zip_int64_t r = zip_source_read(src, out.data(), st.size);
  zip_source_close(src);
  zip_source_free(src);
  if (r < 0 || zip_uint64_t(r) != st.size) {
    reason = "zip";
    return false;
  }
  return true;
}

namespace {

std::string Folder(const std::string& file) {
  std::size_t p = file.rfind('/');
  if (p == std::string::npos) return ".";
  if (p == 0) return "/";
  return file.substr(0, p);
}

std::string Target(const std::string& file) {
  // A symbolic link is followed: its target is what gets replaced.
  struct stat ls;
  if (lstat(file.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode)) {
    if (char* real = realpath(file.c_str(), nullptr)) {
      std::string t = real;
      std::free(real);
      return t;
    }
  }
  return file;
}

}  // namespace

bool MakeTempBeside(const std::string& file, std::string& tempName, std::string& reason) {
  std::string base = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
  // The same folder keeps the later rename within one file system, which rename needs to replace
  // the target in one step.
  std::string tmpl = Folder(file) + "/." + base + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  int fd = mkstemp(buf.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  close(fd);
  tempName = buf.data();
  return true;
}

bool WriteFileAtomic(const std::string& fileIn, std::string_view bytes, std::string& reason) {
  const std::string file = Target(fileIn);
  struct stat st;
  bool exists = stat(file.c_str(), &st) == 0;
  // rename asks for rights on the folder, not on the file, so a write-protected target has to be
  // refused here.
  if (exists && access(file.c_str(), W_OK) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  std::string temp;
  if (!MakeTempBeside(file, temp, reason)) return false;
  int fd = open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  // The temporary file starts with mode 0600; it takes over the target's permissions or, for a new
  // file, those the umask leaves of 0666. The umask can only be read by setting it, so it is put
  // back at once.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    done += std::size_t(w);
  }
  // The data must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (ok && fsync(fd) != 0) ok = false;
  if (!ok) reason = std::strerror(errno ? errno : EIO);
  if (close(fd) != 0 && ok) {
    ok = false;
    reason = std::strerror(errno);
  }
  if (ok && rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    reason = std::strerror(errno);
  }
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself durable. Its result is ignored, because the new
  // file is already in place.
  int dfd = open(Folder(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

bool ReadHead(const std::string& file, unsigned char* buf, std::size_t n, std::size_t& got) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  got = 0;
  while (got < n) {
    ssize_t r = read(fd, buf + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    // A file shorter than n ends the loop and still counts as success; callers look at `got`.
    if (r <= 0) break;
    got += std::size_t(r);
  }
  close(fd);
  return true;
}

}  // namespace workbook::detail
