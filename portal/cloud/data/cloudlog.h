#pragma once
// The cloud backup's daily log: "Log/CouldLog_[YYYY-MM-DD].log" in the installation
// folder (local date), one line per call:
//
//   09:30:15.042: text CR LF
//
// The file is created (mode 0600) when missing and appended to with one write per line,
// opened and closed for every line so that other writers may share it; the "Log" folder is
// not created here (without it nothing is written). Every line passes
// brantle::MaskSecrets, so a password, token or key shows as "***". The first line a
// process writes first deletes the files of the days 93 to 200 before today. Never throws.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "win/values.h"

namespace corvell::cloud {

// One value of a format: an integer or a text.
struct TCloudArg {
  template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
  TCloudArg(I v) : isText(false), number(static_cast<int64_t>(v)) {}
  TCloudArg(const char* v) : text(v ? v : "") {}
  TCloudArg(std::string_view v) : text(v) {}
  TCloudArg(const std::string& v) : text(v) {}

  bool isText = true;
  int64_t number = 0;
  std::string_view text;
};

// The format with "%s" and "%d" (also "%u") filled from the values in order and "%%" as
// "%". A directive without a value, or of the other kind (a text for "%d"), is copied as
// it stands; values left over are ignored.
std::string FormatCloudText(std::string_view format, std::initializer_list<TCloudArg> values);

void WriteCloudLog(std::string_view text) noexcept;
void WriteCloudLog(std::string_view format, std::initializer_list<TCloudArg> values) noexcept;

// The file today's lines go to (the installation folder's "Log/" + "CouldLog_[...].log").
std::string CloudLogFileName();

// Tests only: the clock the log reads (nullptr: the local time) and a fresh "first line
// of the process", so the next line deletes the old files again.
void SetCloudLogClockForTests(std::function<win::TDateTime()> clock);
void ResetCloudLogForTests();

}  // namespace corvell::cloud
