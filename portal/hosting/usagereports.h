#pragma once
// The portal's four usage reports to the environment updater: how long the last start
// took, what is installed, which assistant function was used, and each company switch.
// Each is built and sent inside its own protected block; errors are logged, never raised.
#include <cstdint>
#include <string>

#include "startup/appinitframe.h"

namespace corvell {

// The run-time report, once per start: only while the main-frame data bag holds
// "BeginMainFrameTime"; it then removes "LoginTime", "AfterMainFrameTime" and
// "BeginMainFrameTime".
void GatherZevoPortalRuningTime();
void GatherZevoPortalInstallInfo();
void GatherZevoPortalDorrit(const std::string& funcCode, const std::string& menuName, const std::string& extra,
                            const std::string& userType);
void GatherZevoPortalSwtichCompany(std::int64_t switchTimeMs);

// The run-time figures (32-bit millisecond differences) from the start-up timings and the
// bag's tick values; false when "BeginMainFrameTime" is 0 (nothing is reported).
struct TRunTimeFigures {
  std::uint32_t loginTime = 0, mainFrameTime = 0, oldLoginTime = 0, oldMainFrameTime = 0, doFirstDiffTime = 0,
                getUserAppPathTime = 0, updateScriptTime = 0, authCompanyTime = 0;
};
bool ComputeRunTimeFigures(const TStartupTimings& timings, std::uint32_t loginTick, std::uint32_t beginMainFrame,
                           std::uint32_t afterMainFrame, std::uint32_t doFirstDiff, TRunTimeFigures& figures);

}  // namespace corvell
