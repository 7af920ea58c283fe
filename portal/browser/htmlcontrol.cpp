/*
 * Keeps the page control's compatibility settings in the registry and reads its version back from
 * there. The set-up derives a document mode from the installed version, writes it under the
 * program's file name where the stored number differs, and fills in two switches only where they
 * are absent. A second run with nothing changed therefore writes nothing and reports no broadcast.
 * Registry errors are caught here, so callers always get a usable result.
 */
#include "browser/htmlcontrol.h"

#include <charconv>
#include <filesystem>

#include "brantle/log.h"
#include "win/paths.h"
#include "win/registry.h"
#include "win/text.h"

namespace corvell {
namespace {

std::optional<int> ToInt(std::string_view text) {
  const std::string trimmed = win::Trim(text);
  std::string_view t = trimmed;
  // from_chars accepts a minus sign but no plus sign, so a leading "+" is taken off first.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  int v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be used up: "8x" stops early and a number too big for int sets ec, and
  // both give nullopt.
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

std::string ProgramName(const std::string& given) {
  if (!given.empty()) return given;
  return std::filesystem::path(win::ProgramPath()).filename().string();
}

// Writes the value when the present one (no number: 0) differs; true when written.
bool WriteWhenDifferent(std::string_view key, const std::string& name, int value) {
  // Numbers are compared, not texts, so a stored "+8000" counts as 8000 and is left alone.
  const auto present = win::RegReadString(win::HKEY_LOCAL_MACHINE, key, name);
  if (ToInt(present.value_or("")).value_or(0) == value) return false;
  return win::RegWriteString(win::HKEY_LOCAL_MACHINE, key, name, std::to_string(value));
}

// Only presence counts here: a "0" that someone has set stays, whatever value is asked for.
bool WriteWhenMissing(std::string_view key, const std::string& name, int value) {
  if (win::RegReadString(win::HKEY_LOCAL_MACHINE, key, name)) return false;
  return win::RegWriteString(win::HKEY_LOCAL_MACHINE, key, name, std::to_string(value));
}

}  // namespace

// "9.11.0" gives 9, while "11" (no dot) and ".5" (nothing before the dot) give nullopt.
std::optional<int> MajorVersionOfText(std::string_view version) {
  const auto dot = version.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return ToInt(version.substr(0, dot));
}

int DocumentModeOfVersion(const std::optional<std::string>& version) {
  const auto major = version ? MajorVersionOfText(*version) : std::nullopt;
  if (!major) return 8000;
  if (*major == 8) return 8000;
  if (*major == 9) return 9000;
  if (*major == 10) return 10000;
  // 8, 9 and 10 have already returned, so this separates 7 and below (8000) from 11 and above
  // (9000).
  return *major < 10 ? 8000 : 9000;
}

// The result is filled in step by step, so after an exception it still tells what was written
// before it. With no version and no values present, the mode is 8000 and four values are written.
THtmlControlSetup PrepareHtmlControl(const std::string& programName) {
  THtmlControlSetup r;
  try {
    const std::string name = ProgramName(programName);
    r.documentMode = DocumentModeOfVersion(win::RegReadString(win::HKEY_LOCAL_MACHINE, kHtmlControlKey, "Version"));
    if (WriteWhenDifferent(kBrowserEmulationKey, name, r.documentMode)) ++r.valuesWritten;
    // The stand-in can always open (create) the 32-bit view's key.
    const std::string wow = std::string(kWow64FeatureControlKey) + "\\FEATURE_BROWSER_EMULATION";
    if (WriteWhenDifferent(wow, name, r.documentMode)) ++r.valuesWritten;
    if (WriteWhenMissing(kZoneElevationKey, name, 1)) ++r.valuesWritten;
    if (WriteWhenMissing(kNavigationSoundsKey, name, 1)) ++r.valuesWritten;
    if (r.valuesWritten > 0) {
      r.broadcast = true;
      brantle::WriteDebugLog("[PrepareHtmlControl] " + std::to_string(r.valuesWritten) +
                             " values written for " + name + "; setting-change broadcast (no listener)");
    }
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("[PrepareHtmlControl] ") + e.what());
  } catch (...) {
  }
  return r;
}

int GetIEMajorVersion() {
  try {
    if (!win::RegKeyExists(win::HKEY_LOCAL_MACHINE, kVersionVectorKey)) return 11;
    // A value without a dot has no major version here, so "11" gives 8 while "11.0" gives 11.
    return MajorVersionOfText(win::RegReadString(win::HKEY_LOCAL_MACHINE, kVersionVectorKey, "IE").value_or(""))
        .value_or(8);
  } catch (...) {
    return 11;
  }
}

}  // namespace corvell
