#pragma once
// Every test process works below one temporary folder that is removed at exit; the user's
// configuration, data and common folders point into it, so tests leave nothing behind.
#include <filesystem>
#include <string>

namespace startup_test {

// The temporary root of this process (created on first use).
const std::filesystem::path& TempRoot();
// A fresh, empty folder below the root.
std::filesystem::path FreshDir(const std::string& name);
std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& text);

}  // namespace startup_test
