// A sub-system data library for the engine's tests. It answers from the control file
// "datalib.ctl" beside the library file and appends every call to "datalib.calls" there.
// Control lines (name=value):
//   false_months=202401,202402   InitTvCloudBackup answers false for these months
//   months=<text>                the text GetDataBusinessMonths writes into the buffer
//   months_result=0              GetDataBusinessMonths answers false
// Built without GetDataBusinessMonths when CORVELL_DATALIB_NO_MONTHS is defined.
#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string Folder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&Folder), &info) == 0 || !info.dli_fname) return "./";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::map<std::string, std::string> Control() {
  std::map<std::string, std::string> out;
  std::ifstream in(Folder() + "datalib.ctl");
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

void Record(const std::string& line) {
  std::ofstream out(Folder() + "datalib.calls", std::ios::app | std::ios::binary);
  out << line << "\n";
}

std::string Text(const char* s) { return s ? s : "(null)"; }

}  // namespace

extern "C" __attribute__((visibility("default"))) bool InitTvCloudBackup(const char* djxh, const char* nsrsbh,
                                                                         const char* startMonth,
                                                                         const char* endMonth) {
  Record("InitTvCloudBackup|" + Text(djxh) + "|" + Text(nsrsbh) + "|" + Text(startMonth) + "|" + Text(endMonth));
  const std::string falseMonths = "," + Control()["false_months"] + ",";
  return falseMonths.find("," + Text(startMonth) + ",") == std::string::npos;
}

#ifndef CORVELL_DATALIB_NO_MONTHS
extern "C" __attribute__((visibility("default"))) bool GetDataBusinessMonths(const char* djxh, const char* nsrsbh,
                                                                             int count, char* buffer) {
  Record("GetDataBusinessMonths|" + Text(djxh) + "|" + Text(nsrsbh) + "|" + std::to_string(count));
  auto control = Control();
  const std::string months = control["months"];
  std::memcpy(buffer, months.data(), months.size() < 10239 ? months.size() : 10239);
  return control["months_result"] != "0";
}
#endif

extern "C" __attribute__((visibility("default"))) bool OnDealEvent(const char* code, const char* const* values,
                                                                   int highIndex, const char* text) {
  std::string list;
  for (int i = 0; i <= highIndex; ++i) list += (i ? "," : "") + Text(values[i]);
  Record("OnDealEvent|" + Text(code) + "|" + list + "|" + std::to_string(highIndex) + "|" + Text(text));
  return false;
}
