/*
 * Copies a staged folder to the target and then edits three files in the copy, so the staged one
 * stays untouched. Each step starts when the one before it has succeeded; the first failure sets
 * the reason and returns false, leaving behind what was copied so far.
 */
#include "sorrel/testing/declfolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace sorrel::testdb {
namespace fs = std::filesystem;

namespace {
bool ReadAll(const fs::path& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}
bool WriteAll(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}
}  // namespace

bool CopyDeclarationFolder(const std::string& stageDir, const std::string& target, const std::string& peerBaseUrl,
                           const std::string& gbkMessages, std::string& error) {
  std::error_code ec;
  // Files already present at the target make the copy fail, since no overwrite option is given.
  fs::copy(fs::path(stageDir) / "AppModules/DUNLIN/M7", target, fs::copy_options::recursive, ec);
  if (ec) {
    error = "cannot copy the staged M7 folder: " + ec.message();
    return false;
  }
  const fs::path differ = fs::path(target) / "AppComs/Difference/Differ.json";
  std::string text;
  const std::string installed = "http://127.0.0.1:18620/";
  if (!ReadAll(differ, text) || text.find(installed) == std::string::npos) {
    error = "the staged Differ.json names no installed authority host";
    return false;
  }
  // The installed text ends in a slash that the replacement puts back, so peerBaseUrl is passed
  // without one.
  text.replace(text.find(installed), installed.size(), peerBaseUrl + "/");
  const fs::path tasks = fs::path(target) / "AppComs/Task/Task.xml";
  std::string taskText;
  // The pattern runs from a Delay or Interval tag over its digits to the next angle bracket, so a
  // value of 30 becomes 0 and the tags stay.
  if (!WriteAll(differ, text) || !ReadAll(tasks, taskText) ||
      !WriteAll(tasks, std::regex_replace(taskText, std::regex("<(Delay|Interval)>[0-9]+<"), "<$1>0<")) ||
      !WriteAll(fs::path(target) / "Dictionary/CodeMessage.dat", gbkMessages)) {
    error = "cannot write the copied M7 folder's files";
    return false;
  }
  return true;
}

}  // namespace sorrel::testdb
