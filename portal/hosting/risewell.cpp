// The upgrade notices of start-up (see risewell.h).
#include "hosting/risewell.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "brantle/versioncmp.h"
#include "browser/processhelpers.h"
#include "startup/framework.h"
#include "startup/pathutil.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/text.h"

namespace corvell {
namespace {

// Gathers the upgrade notice images of the base and the enabled applications, writes them as pages
// into a configuration file and runs a separate notice program on it. ShowRisewell leads the way:
// for each application it picks one ini section by version and deadline, collects that section's
// images and passes them all to WriteRisewellConfig. That adds one page per image and an end page,
// then waits for the program. Afterwards the chosen sections are marked in the user configuration,
// so that they are not shown again.
constexpr const char* kMarkSection = "Risewell";
constexpr int kButtonTop = 451;
constexpr int kButtonSize = 15;
// Distance between the left edges of neighbouring buttons; with a size of 15 it leaves a gap of
// 13.
constexpr int kButtonStep = 28;
constexpr int kDefaultWidth = 730;

// Ends with a separator, which the callers rely on when they append file names.
std::string NoticeFolder() { return win::NativePath(brantle::GetAppPath() + "Startup\\Risewell\\"); }
std::string NoticeProgram(const std::string& folder) { return win::ProgramFileName(folder + "Risewell.exe"); }

// The whole text must be a number. On false the value may still have been changed: "12px" leaves
// 12 in it.
bool ParseNumber(std::string_view text, int& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool SameStartNoCase(std::string_view text, std::string_view prefix) {
  // The length is checked first, so a text shorter than the prefix is no match.
  return text.size() >= prefix.size() && win::SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// Section "3.1.10" gives "HasShowed_3.1.10": each section has its own mark, and a newer one is
// shown although an older one was seen.
std::string MarkKey(const std::string& section) { return "HasShowed_" + section; }

// The applications whose notices count: the base application, then the enabled ones.
std::vector<std::string> NoticeApplications() {
  std::vector<std::string> codes = brantle::GetEnabledSubAppCodeList();
  // Put in front, so the base application's pages come first.
  codes.insert(codes.begin(), brantle::FrameTables().Const_BaseAppCode);
  return codes;
}

std::string NoticeFileOf(const brantle::TSubAppInfo& app) {
  std::string root = app.RootPath.str();
  // An empty root stays empty, and the file is then looked for in the application path itself.
  if (!root.empty() && root.back() != '\\' && root.back() != '/') root += '\\';
  return win::NativePath(brantle::GetAppPath() + root + "UpdatePlateConfig.ini");
}

// The existing image files of the section's "Plate_" keys, in the file's order.
std::vector<std::string> SectionImages(const std::string& code, const std::string& iniFile,
                                       const std::string& section) {
  std::vector<std::string> images;
  const win::TIniFile ini(iniFile);
  for (const std::string& key : ini.ReadSection(section)) {
    if (!SameStartNoCase(key, "Plate_")) continue;
    const std::string value = win::Trim(ini.ReadString(section, key, ""));
    if (value.empty()) continue;
    // A relative image path counts from the folder of the application that owns the ini file.
    const std::string file =
        IsAbsolutePath(value) ? win::NativePath(value) : win::NativePath(value, brantle::GetSubAppPath(code));
    // Missing files are left out here, so the number of pages equals the number of images that can
    // be shown.
    if (win::FileExists(file)) images.push_back(file);
  }
  return images;
}

// The image's path relative to the notice program's folder, with "/".
std::string RelativeToFolder(const std::string& file, const std::string& folder) {
  // Works on the text of the paths, without touching the disk: from /a/Startup/Risewell/ the file
  // /a/Apps/x.png is ../../Apps/x.png. With no relative path, as between different roots, the
  // result is empty and the file's own path is kept.
  const std::filesystem::path rel =
      std::filesystem::path(file).lexically_normal().lexically_relative(std::filesystem::path(folder).lexically_normal());
  return rel.empty() ? file : rel.generic_string();
}

std::string RectText(int x) {
  char text[96];
  // The sums are written out, not calculated: x = 315 gives "[315,451,315+15,451+15]".
  std::snprintf(text, sizeof text, "[%d,%d,%d+%d,%d+%d]", x, kButtonTop, x, kButtonSize, kButtonTop, kButtonSize);
  return text;
}

void AddAction(IXMLRectActionsType& actions, std::string_view type, std::string_view action,
               std::string_view content) {
  auto a = actions.Add();
  a->SetType(type);
  a->SetAction(action);
  a->SetContent(content);
}

}  // namespace

// Tries the user's short date format first and fixed character positions second; false means that
// neither gave a real date.
bool ParseDeadLine(std::string_view text, win::TDateTime& date) {
  const std::string t = win::Trim(text);
  // The short date format: its three parts in the format's order, split at its separator.
  const TDateConventions& c = DateConventions();
  std::vector<std::string> parts;
  size_t from = 0;
  while (true) {
    // A text without the separator ends as a single part, which sends it to the second attempt.
    const size_t at = t.find(c.dateSeparator, from);
    parts.push_back(t.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  if (parts.size() == 3) {
    int v[3];
    if (ParseNumber(parts[0], v[0]) && ParseNumber(parts[1], v[1]) && ParseNumber(parts[2], v[2])) {
      // The first letter of the format settles the order: 'd' is day, month, year; 'm' is month,
      // day, year; 'y' or an empty format is year, month, day.
      const char first = c.shortDateFormat.empty() ? 'y' : static_cast<char>(std::tolower(c.shortDateFormat[0]));
      const int y = first == 'y' ? v[0] : v[2];
      const int m = first == 'd' ? v[1] : (first == 'm' ? v[0] : v[1]);
      const int d = first == 'd' ? v[0] : (first == 'm' ? v[1] : v[2]);
      if (win::TryEncodeDate(y, m, d, date)) return true;
    }
  }
  // Year, month and day by their places, whatever stands between them.
  int y = 0, m = 0, d = 0;
  // The year is taken from characters 0 to 3, the month from 5 and 6, the day from 8 and 9. Month
  // and day need two digits, and anything behind them, such as a time, is ignored.
  if (t.size() >= 10 && ParseNumber(t.substr(0, 4), y) && ParseNumber(t.substr(5, 2), m) &&
      ParseNumber(t.substr(8, 2), d) && win::TryEncodeDate(y, m, d, date))
    return true;
  return false;
}

// Walks the sorted sections from the newest down and returns the first that fits, or "" when none
// does.
std::string SelectNoticeSection(std::string_view version, const std::string& iniFile, win::TDateTime today) {
  const win::TIniFile ini(iniFile);
  std::vector<std::string> sections = ini.ReadSections();
  // Sections compare as versions (3.1.9 below 3.1.10), ties by their text ignoring case.
  std::sort(sections.begin(), sections.end(), [](const std::string& a, const std::string& b) {
    const int byVersion = brantle::CompareVersions(a, b);
    return byVersion != 0 ? byVersion < 0 : win::CompareTextAscii(a, b) < 0;
  });
  const std::string_view major = version.substr(0, version.find('.'));
  for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
    // With version 3.1.10 and sections 3.1.9, 3.1.10 and 3.2.0, the last is skipped as newer than
    // the application and 3.1.10 is tried next; 3.1.9 gets its turn if that one has expired.
    if (!SameStartNoCase(*it, major) || brantle::CompareVersions(version, *it) < 0) continue;
    const std::string deadline = ini.ReadString(*it, "DeadLine", "");
    win::TDateTime last = 0;
    // A missing or unreadable deadline sets no limit, and the deadline's own day still counts.
    if (win::Trim(deadline).empty() || !ParseDeadLine(deadline, last) || today <= last) return *it;
  }
  return {};
}

std::string SelectNoticeSection(const brantle::TSubAppInfo& app, const std::string& iniFile) {
  return SelectNoticeSection(app.Version.str(), iniFile, win::Date());
}

// The total includes the end page. Display 0 must exist, which WriteRisewellConfig checks
// beforehand.
void AddNoticePage(bool fits, int total, int number, std::string_view name, IXMLUpgradeConfigType& config,
                   const std::string& imageFile, int x, const std::string& folder) {
  // The page name ties together the GoPage action, the plate definition and the display's plate,
  // so all three use this one value.
  const std::string page = name.empty() ? "page" + std::to_string(number) : std::string(name);
  const std::string n = std::to_string(number);
  // Each page gets two areas on the same spot, a clickable button and a marker for the current
  // page; the list of area names below picks one of them for each plate.
  if (fits) {
    auto rectDefs = config.GetRectDefs();
    auto go = rectDefs->Add();
    go->SetName("clickGoPage" + n);
    go->SetComment("第" + n + "页");
    go->GetRect()->SetContent(RectText(x));
    auto goActions = go->GetRectActions();
    AddAction(*goActions, "click", "GoPage", page);
    AddAction(*goActions, "Image", "ShowImage", "Images\\GoPage_Normal.png");
    AddAction(*goActions, "mouseHover", "ShowImage", "Images\\GoPage_Hover.png");
    auto current = rectDefs->Add();
    current->SetName("currentPage" + n);
    current->SetComment("当前页_" + n);
    current->GetRect()->SetContent(RectText(x));
    AddAction(*current->GetRectActions(), "Image", "ShowImage", "Images\\GoPage_Hover.png");
  }
  // The end page comes with an empty file name, so no image plate is defined for it here.
  if (!imageFile.empty() && win::FileExists(imageFile)) {
    auto content = config.GetPlateDefs()->Add();
    content->SetName(page);
    content->SetComment("第" + n + "页");
    content->SetType("image");
    content->SetDrawArea("false");
    content->SetAlphaX(12);
    content->SetAlphaY(12);
    content->SetContent(RelativeToFolder(imageFile, folder));
  }
  std::string rects = "clickClose";
  if (number > 1) rects += ",clickPrevPage";
  if (number < total) rects += ",clickNextPage";
  // Page 2 of 3 gets
  // "clickClose,clickPrevPage,clickNextPage,clickGoPage1,currentPage2,clickGoPage3".
  for (int i = 1; i <= total; ++i) rects += (i == number ? ",currentPage" : ",clickGoPage") + std::to_string(i);
  if (number == total) rects += ",clickIKnow";
  auto plate = config.GetDisplay()->Get(0)->GetPlates()->Add();
  plate->SetName(page);
  plate->SetRects(rects);
}

void WriteRisewellConfig(const std::string& folder, const std::vector<std::string>& pages) {
  auto config = LoadUpgradeConfig(folder + "TemplateConfig.xml");
  auto displays = config->GetDisplay();
  if (displays->Count() == 0) throw EXMLDocError(folder + "TemplateConfig.xml: no Display element");
  int width = kDefaultWidth;
  // Set again on failure, because ParseNumber may have left a partial number in width.
  if (!ParseNumber(win::Trim(displays->Get(0)->GetWidth()), width)) width = kDefaultWidth;
  const int count = static_cast<int>(pages.size());
  // There is one button more than images, for the end page: 3 images need 3 * 28 + 15 = 99. At
  // width 730 the row starts at (730 - 99) / 2 = 315, with buttons at 315, 343, 371 and 399.
  const int need = count * kButtonStep + kButtonSize;
  const bool fits = width >= need;
  int x = fits ? (width - need) / 2 : 0;
  for (int n = 1; n <= count; ++n) {
    AddNoticePage(fits, count + 1, n, "", *config, pages[static_cast<size_t>(n - 1)], x, folder);
    x += kButtonStep;
  }
  AddNoticePage(fits, count + 1, count + 1, "pageEnd", *config, "", x, folder);
  // Saved before the start, since the program gets the file by its bare name and runs with this
  // folder as working folder.
  SaveUpgradeConfig(folder + "RisewellConfig.xml", *config);
  const std::string commandLine =
      "\"" + NoticeProgram(folder) + "\" --ConfigFile=RisewellConfig.xml --DisplayName=DisplayMain";
  if (WinExecAndWait32(commandLine, 1, folder) < 0)
    brantle::WriteDebugLog("ShowRisewell: the notice program could not be started: " + commandLine);
}

// Blocks without a time limit until the program ends. -1 stands for an empty command line, a
// failed start or a failed wait; otherwise the program's exit code is returned.
int WinExecAndWait32(std::string_view commandLine, int /*showMode*/, const std::string& workingFolder) {
  std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty()) return -1;
  const std::string program = args.front();
  args.erase(args.begin());
  const win::DWORD pid = win::CreateProcess(program, args, workingFolder);
  if (pid == 0) return -1;
  int exitCode = 0;
  if (!win::WaitForProcess(pid, win::INFINITE, exitCode)) return -1;
  return exitCode;
}

void ShowRisewell() {
  try {
    const std::string folder = NoticeFolder();
    // Without the folder, the program or the template nothing is shown and no mark is set.
    if (!win::DirectoryExists(folder) || !win::FileExists(NoticeProgram(folder)) ||
        !win::FileExists(folder + "TemplateConfig.xml"))
      return;
    const std::vector<std::string> apps = NoticeApplications();
    std::vector<std::string> pages;
    for (const std::string& code : apps) {
      const brantle::TSubAppInfo* app = brantle::GetpSubAppInfo(code);
      if (!app) continue;
      const std::string ini = NoticeFileOf(*app);
      if (!win::FileExists(ini)) continue;
      const std::string section = SelectNoticeSection(*app, ini);
      if (section.empty() || brantle::GetSubAppCommonUserConfigParam(code, kMarkSection, MarkKey(section), "0") == "1")
        continue;
      for (std::string& image : SectionImages(code, ini, section)) pages.push_back(std::move(image));
    }
    // Returning before the marks are set means that sections whose images are missing are looked
    // at again at the next start.
    if (pages.empty()) return;
    WriteRisewellConfig(folder, pages);
    // Marks are set after the program has returned; an exception while writing the configuration
    // skips this loop, and the notices come up again next time. The sections are chosen anew by
    // the same rules as above.
    for (const std::string& code : apps) {
      const brantle::TSubAppInfo* app = brantle::GetpSubAppInfo(code);
      if (!app) continue;
      const std::string ini = NoticeFileOf(*app);
      if (!win::FileExists(ini)) continue;
      const std::string section = SelectNoticeSection(*app, ini);
      if (!section.empty()) brantle::SetSubAppCommonUserConfigParam(code, kMarkSection, MarkKey(section), "1");
    }
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("ShowRisewell: ") + e.what());
  }
}

}  // namespace corvell
