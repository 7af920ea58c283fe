// The program's export UploadDataToCloud: other programs and modules ask the workflow to
// upload the current company's changed data.
#include <cstring>
#include <exception>
#include <string>

#include "access/clouddataaccess.h"
#include "brantle/moduleabi.h"
#include "data/cloudlog.h"

namespace {

// Puts text into the caller's portal buffer: cleared first; a text that does not fit goes
// into a larger portal buffer, which replaces the caller's (the old one is freed).
void PutResult(char** msg, const std::string& text) {
  if (!msg) return;
  const std::size_t cap = *msg ? VuskMemSize(*msg) : 0;
  if (*msg && cap > 0) (*msg)[0] = '\0';
  if (text.empty()) return;
  if (*msg && cap == 0) return;  // not a portal buffer: nothing may be written or freed
  if (text.size() + 1 > cap) {
    char* larger = VuskGetMem(text.size() + 1);
    if (!larger) return;
    VuskFreeMem(*msg);
    *msg = larger;
  }
  std::memcpy(*msg, text.data(), text.size());
  (*msg)[text.size()] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool UploadDataToCloud(char** msg) {
  try {
    std::string text;
    const bool result = corvell::cloud::CloudDataAccess().UploadDataToCloud(text);
    PutResult(msg, text);
    return result;
  } catch (const std::exception& e) {
    corvell::cloud::WriteCloudLog(std::string("UploadDataToCloud异常：") + e.what());
  } catch (...) {
    corvell::cloud::WriteCloudLog("UploadDataToCloud异常：");
  }
  return false;
}
