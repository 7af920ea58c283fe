#pragma once
// The employees' insurance-data update popup of the declaration views: an invisible modal
// window that starts the employee service's background download and waits for its
// completion message, at most StaffUpdateTimeout().
#include <chrono>
#include <cstdint>
#include <string>

namespace dunmere {

namespace ygcbxx {
class IYgcbxxEnv;
}

// How long the popup waits for the download's completion message.
inline constexpr std::chrono::milliseconds kStaffUpdateTimeout = std::chrono::minutes(20);
std::chrono::milliseconds StaffUpdateTimeout();
// Tests shorten the wait; a zero or negative value restores kStaffUpdateTimeout.
void SetStaffUpdateTimeout(std::chrono::milliseconds timeout);

// Shows the update popup in the mode (1 user-started, 0 automatic) with the wait text;
// true when new or changed employees were reported.
bool ShowUpdateYgcbxx(int mode, const std::string& waitText);
// The same over other surroundings (tests).
bool ShowUpdateYgcbxx(ygcbxx::IYgcbxxEnv& env, int mode, const std::string& waitText);

}  // namespace dunmere
