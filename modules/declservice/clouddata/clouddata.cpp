// The declaration client's data library for the cloud backup ("M7/DunlinCloudData.so"),
// named by the sub-system's rule file CloudConfig.xml beside it. Texts cross the boundary
// as zero-terminated GBK; nothing thrown leaves an export.
//
//   InitTvCloudBackup   the data needs no preparation: true.
//   GetDataBusinessMonths  the months ("YYYYMM") among the last `count` (the current one
//                       first) in which the company has rows in a table of the rule file
//                       that has a monthly rule, then "full"; false when the rule file or
//                       the database cannot be read.
//   OnDealEvent         no events are handled: true.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "brantle/dbconnection.h"
#include "data/clouddatamgnt.h"
#include "data/cloudlog.h"
#include "win/text.h"
#include "win/values.h"

#define DUNLIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&OwnFolder), &info) == 0 || !info.dli_fname) return {};
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FromGbk(const char* text) {
  std::optional<std::string> utf8 = win::GbkToUtf8(text ? text : "");
  if (!utf8) throw std::runtime_error("传入的文本不是GBK");
  return *utf8;
}

std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// The last `count` months, the current one first.
std::vector<std::string> LastMonths(int count) {
  int year = 0;
  int month = 0;
  int day = 0;
  win::DecodeDate(win::Now(), year, month, day);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d", year, month);
    out.emplace_back(text);
    if (--month == 0) {
      month = 12;
      --year;
    }
  }
  return out;
}

}  // namespace

DUNLIN_EXPORT bool InitTvCloudBackup(const char*, const char*, const char*, const char*) { return true; }

DUNLIN_EXPORT bool GetDataBusinessMonths(const char* djxh, const char* nsrsbh, int count, char* buffer) {
  try {
    if (!buffer) return false;
    corvell::cloud::TCloudDataMgnt mgnt;
    mgnt.LoadConfigFile(OwnFolder() + "CloudConfig.xml");
    mgnt.Nsrsbh = FromGbk(nsrsbh);
    mgnt.SetDjxh(FromGbk(djxh));
    std::string msg;
    brantle::db::TDBConnection* connection = brantle::db::GetDBConnection(mgnt.ConnectName, msg);
    if (!connection) {
      corvell::cloud::WriteCloudLog("GetDataBusinessMonths：" + msg);
      return false;
    }
    mgnt.SetDBConnection(connection);
    std::string list;
    for (const std::string& month : LastMonths(std::max(1, count))) {
      const std::vector<std::string> values = mgnt.MacroValues(mgnt.Nsrsbh, month);
      bool found = false;
      for (int t = 0; t < mgnt.TableCount() && !found; ++t) {
        const corvell::cloud::TTableItem* item = mgnt.GetTableByIdx(t);
        for (int r = 0; r < item->RuleCount() && !found; ++r) {
          const corvell::cloud::TDataExpRule& rule = item->GetExpRuleItem(r);
          if (rule.BusinessMonth != "kjny") continue;
          auto query = connection->NewQuery();
          query->SQL = "select 1 from " + Quoted(item->TableName);
          if (!rule.Filter.empty() && rule.Filter != "-") query->SQL += " where " + mgnt.ReplaceMacros(values, rule.Filter);
          query->SQL += " limit 1";
          if (!query->Open()) {
            corvell::cloud::WriteCloudLog("GetDataBusinessMonths：" + query->SQL + " " + query->LastError());
            return false;
          }
          found = !query->Eof();
        }
      }
      if (found) list += month + ",";
    }
    list += "full";
    const size_t n = std::min(list.size(), static_cast<size_t>(corvell::cloud::kBusinessMonthsBufferSize - 1));
    std::memcpy(buffer, list.data(), n);
    buffer[n] = '\0';
    return true;
  } catch (const std::exception& e) {
    corvell::cloud::WriteCloudLog(std::string("GetDataBusinessMonths异常：") + e.what());
    return false;
  } catch (...) {
    return false;
  }
}

DUNLIN_EXPORT bool OnDealEvent(const char*, const char* const*, int, const char*) { return true; }
