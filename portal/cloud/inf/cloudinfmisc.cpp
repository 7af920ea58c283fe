// The current company's values, the company information text, the usage events and the
// cloud operation log.
#include <exception>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "brantle/config.h"
#include "brantle/records.h"
#include "brantle/wendlow.h"
#include "data/cloudlog.h"
#include "hosting/appcontainer.h"
#include "inf/cloudinf.h"
#include "win/text.h"

namespace corvell::cloud {

namespace {

using ojson = nlohmann::ordered_json;

// Supplies the current company's identifiers to the cloud code and builds three JSON or report
// texts from them: the company information, the usage events and the operation log. Company values
// are read afresh from the frame on each call, so a company switch shows at once; the operation
// log is the only state, held per TCloudOptLog object. JSON is built in ordered objects, so keys
// come out in the order they are assigned, and is written here on one line, with invalid UTF-8
// replaced instead of raising.
std::string Dump(const ojson& j) { return j.dump(-1, ' ', false, ojson::error_handler_t::replace); }

}  // namespace

std::string CurCompanyNsrsbh() {
  brantle::TCurCompanyInfo info;
  brantle::GetCurCompanyInfo(info);
  return info.nsrsbh;
}

std::string CurCompanyDjxh() {
  brantle::TCurCompanyInfo info;
  brantle::GetCurCompanyInfo(info);
  std::string djxh = win::Trim(info.djxh);
  if (djxh == info.nsrsbh) djxh.clear();
  return djxh;
}

std::string RegionCodeOf(std::string_view areaCode) {
  // The padding makes four characters certain: "440300" gives "4403" and is kept whole, "110101"
  // gives "1101" and ends as "11", and an empty code ends as "00".
  const std::string code = (std::string(areaCode) + "0000").substr(0, 4);
  for (const char* kept : {"2102", "3302", "3502", "3702", "4403"})
    if (code == kept) return code;
  return code.substr(0, 2);
}

std::string CurCompanyRegionCode() { return RegionCodeOf(brantle::GetCurCompanyAreaCode()); }

std::string CloudAreaCode() {
  const std::string configured = win::Trim(brantle::GetZevoStaticParam("areaCode"));
  // A configured value is used as it stands, without the cut of RegionCodeOf: "440300" stays six
  // characters long.
  return configured.empty() ? CurCompanyRegionCode() : configured;
}

std::string GetCompanyInfoText() {
  brantle::TCurCompanyInfo info;
  brantle::GetCurCompanyInfo(info);
  ojson j = ojson::object();
  // The blank inside the key is part of the text sent, and the order of these assignments is the
  // order of the output.
  j["SoftType "] = static_cast<std::int64_t>(brantle::FrameTables().gsFrameInnerVer);
  j["AreaCode"] = CloudAreaCode();
  j["DJXH"] = CurCompanyDjxh();
  j["Space"] = "def";
  j["Nsrmc"] = info.qymc;
  j["HYMC"] = info.hymc;
  j["HYDM"] = info.hydm;
  return Dump(j);
}

int SendGatherData(const std::string& name, const std::string& content, const std::vector<std::string>& keys,
                   const std::vector<std::string>& values) {
  // Checked before the loop, which indexes both arrays by the position in keys.
  if (keys.size() != values.size()) return -1;
  try {
    std::vector<TReportItem> items;
    for (size_t i = 0; i < keys.size(); ++i) items.push_back({keys[i], values[i], false});
    const std::string nsrsbh = CurCompanyNsrsbh();
    items.push_back({"MAC", GetPhysicalMacAddressListStr(), false});
    items.push_back({"QYSBH", nsrsbh, false});
    items.push_back({"DJXH", CurCompanyDjxh(), false});
    items.push_back({"AreaCode", CloudAreaCode(), false});
    const std::string params = BuildReportEnvelope(content, items);
    brantle::GetWendlowObject()->Report(nsrsbh, brantle::FrameTables().gsBaseAppProductCode, params, name);
  } catch (const std::exception& e) {
    WriteCloudLog("采集通用功能出现异常[%s],请检查.", {std::string(e.what())});
  } catch (...) {
    WriteCloudLog("采集通用功能出现异常[%s],请检查.", {"unknown"});
  }
  // Also reached after a logged exception, so 0 does not prove that the event was sent.
  return 0;
}

// ---- operation log

struct TCloudOptLog::TImpl {
  std::optional<ojson> records;  // created on the first Add
};

TCloudOptLog::TCloudOptLog() : impl_(std::make_unique<TImpl>()) {}

// Defaulted here, where TImpl is complete; the unique_ptr could not delete it from the header.
TCloudOptLog::~TCloudOptLog() = default;

void TCloudOptLog::Add(const std::string& subSys, const std::string& period, const std::string& operate) {
  if (!impl_->records) impl_->records = ojson::array();
  ojson r = ojson::object();
  r["subSys"] = subSys.empty() ? std::string("All") : subSys;
  r["period"] = period;
  r["operate"] = operate;
  r["mac"] = GetPhysicalMacAddressListStr();
  impl_->records->push_back(std::move(r));
  // Logs the whole array so far, not just the new record.
  WriteCloudLog("AddDictOptLog " + Dump(*impl_->records));
}

std::string TCloudOptLog::GetText() const {
  // Without records the text is "" and not "[]", so callers can test for empty.
  const std::string text = impl_->records ? Dump(*impl_->records) : std::string();
  WriteCloudLog("GetDictOPtLogs " + text);
  return text;
}

void TCloudOptLog::Clear() {
  impl_->records.reset();
  WriteCloudLog("TCloudOptLog.Clear ");
}

}  // namespace corvell::cloud
