#pragma once
// The upgrade notices of start-up step 8: once per upgrade the notice pages that the base
// application and every enabled sub-application ship for their version ("UpdatePlateConfig.ini"
// in the application's folder, one section per version) are shown by the notice program
// "Startup/Risewell/Risewell", which runs with a configuration written from its template
// ("TemplateConfig.xml" -> "RisewellConfig.xml"); the shown sections are then marked in each
// application's user configuration ([Risewell] "HasShowed_<section>" = "1").
#include <string>
#include <string_view>
#include <vector>

#include "hosting/risewellconfig.h"
#include "win/values.h"

namespace brantle {
struct TSubAppInfo;
}

namespace corvell {

// The start-up step: nothing happens without the notice program's folder, the program or
// its template; waits for the program while it shows the pages.
void ShowRisewell();

// The section of the application's notice file that is due for its VERSION, or "": sections
// compare as versions, the highest one not above VERSION whose name starts with VERSION's
// major part (text before the first ".", case ignored) and whose "DeadLine" has not passed
// on `today` (empty or unreadable: no limit; the deadline day itself still shows).
std::string SelectNoticeSection(const brantle::TSubAppInfo& app, const std::string& iniFile);
std::string SelectNoticeSection(std::string_view version, const std::string& iniFile, win::TDateTime today);

// Writes the configuration with one page per image (full paths) and a closing page, then
// runs the notice program and waits for it. The folder is the notice program's; raises
// EXMLDocError when the template cannot be read or the configuration cannot be written.
void WriteRisewellConfig(const std::string& folder, const std::vector<std::string>& pages);

// Adds page `number` of `total`: its two button rectangles when the buttons fit, its page
// content when the image exists, and its plate in the first Display. `name` "" gives
// "page<number>"; `imageFile` is a full path or "".
void AddNoticePage(bool fits, int total, int number, std::string_view name, IXMLUpgradeConfigType& config,
                   const std::string& imageFile, int x, const std::string& folder);

// A "DeadLine" text: the short date format start-up sets ("yyyy-mm-dd"), else year, month
// and day at the characters 1-4, 6-7 and 9-10 ("2019/05/31"). False when neither gives a date.
bool ParseDeadLine(std::string_view text, win::TDateTime& date);

// Starts the program of the command line (arguments split as SplitCommandLine does, no
// shell) in `workingFolder` and waits until it ends; the show mode has no meaning here.
// Answers the exit code, or -1 when the program could not be started.
int WinExecAndWait32(std::string_view commandLine, int showMode, const std::string& workingFolder = {});

}  // namespace corvell
