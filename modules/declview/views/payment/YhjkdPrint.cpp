/*
 * Turns voucher lines into a printed report with one page per voucher. The lines are grouped
 * first, and that group list then drives three things that must agree by index: the in-memory
 * tables and datasets, the extra template pages, and the memo texts filled in just before
 * printing. Page, band and dataset names tie them together, the first group using the template's
 * plain names and later groups a number from 2 up. The expanded template exists on disk only long
 * enough to be loaded. Failures end as a short message in error_ and, in most cases, a detailed
 * log line.
 */
#include "views/payment/YhjkdPrint.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <pugixml.hpp>

#include "utils/CommonUtils.h"
#include "win/files.h"
#include "win/paths.h"

namespace dunmere::payment {
namespace {

// The order is a contract with the texts array in OnBeforePrint: entry m there is written to the
// memo named here at m, so both lists must change together and keep the same length.
constexpr const char* kMemoNames[] = {"Yhdcxjspzxh", "jsrq",   "nsrsbh", "nsrmc", "swjgdm",
                                      "swjgmc",      "skxjrq", "jehjxx", "jehjdx"};

bool IsBand(std::string_view name) {
  return name == "TfrxMasterData" || name == "TfrxHeader" || name == "TfrxFooter";
}

// A node without a Name stays without one, since a suffix alone would create a name nothing refers
// to.
void AppendToName(pugi::xml_node node, const std::string& suffix) {
  pugi::xml_attribute name = node.attribute("Name");
  if (name) name.set_value((std::string(name.value()) + suffix).c_str());
}

// Unlike AppendToName this creates the attribute when it is missing, so elements that had no
// dataset binding in the template gain one.
void SetAttribute(pugi::xml_node node, const char* name, const std::string& value) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) a = node.append_attribute(name);
  a.set_value(value.c_str());
}

// A serial usable as a file name of its own.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

}  // namespace

std::string LineText(const nlohmann::json& line, std::string_view key) {
  if (!line.is_object()) return {};
  auto it = line.find(key);
  if (it == line.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // A JSON number such as 12.5 becomes "12.5", so amounts sent as numbers and as strings go
  // through the same money parsing. Null, booleans and nested values read the same as an absent
  // key.
  if (it->is_number()) return it->dump();
  return {};
}

std::string LineZsxmDm(const nlohmann::json& line) {
  std::string code = LineText(line, "zsxmDm");
  return code.empty() ? LineText(line, "zsxmdm") : code;
}

std::string LineZspmDm(const nlohmann::json& line) {
  std::string code = LineText(line, "zspmDm");
  return code.empty() ? LineText(line, "zspmdm") : code;
}

// Lines numbered A, B, A with amounts 10.00, 5.00 and 2.50 give two groups: A with two lines and
// 12.50, then B with one line and 5.00. Lines without a number all share one group whose dzsphm is
// empty. Input that is not an array gives no groups, which the printer reports as an empty list.
std::vector<TVoucherGroup> GroupVouchers(const nlohmann::json& lines) {
  std::vector<TVoucherGroup> groups;
  if (!lines.is_array()) return groups;
  for (const nlohmann::json& line : lines) {
    if (!line.is_object()) continue;
    const std::string number = LineText(line, "dzsphm");
    // The pointer is looked up afresh for each line because push_back may move the groups and
    // leave an older pointer dangling.
    TVoucherGroup* group = nullptr;
    for (TVoucherGroup& g : groups)
      if (g.dzsphm == number) group = &g;
    if (!group) {
      TVoucherGroup g;
      g.dzsphm = number;
      g.zsjgDm = LineText(line, "zsjgDm");
      g.jkqx = LineText(line, "jkqx");
      groups.push_back(std::move(g));
      group = &groups.back();
    }
    win::Currency amount;
    // An unreadable amount is reset to zero, so the line is still listed but adds nothing to the
    // total. BuildDataSets applies the same rule, which keeps the printed rows and the total
    // consistent.
    if (!TCommonUtils::TryStrToMoney(LineText(line, "sjje"), amount)) amount = win::Currency();
    group->jehj += amount;
    group->mxlb.push_back(line);
  }
  return groups;
}

std::string GroupSuffix(int index) { return index == 0 ? std::string() : std::to_string(index + 1); }

void ExpandVoucherTemplate(pugi::xml_document& doc, int groups) {
  pugi::xml_node root = doc.document_element();
  pugi::xml_node page = root.child("TfrxReportPage");
  if (!page) throw std::runtime_error("模板中没有TfrxReportPage");
  // Page 1 is never altered, so each copy starts from the unsuffixed names. With three groups,
  // copies 2 and 3 are appended, and a memo "jsrq" inside a renamed band becomes "jsrq2" and
  // "jsrq3", the names OnBeforePrint looks up through GroupSuffix. One group or fewer leaves the
  // document as it is.
  for (int i = 2; i <= groups; ++i) {
    const std::string n = std::to_string(i);
    pugi::xml_node copy = root.append_copy(page);
    AppendToName(copy, n);
    for (pugi::xml_node band = copy.first_child(); band; band = band.next_sibling()) {
      if (band.type() != pugi::node_element || !IsBand(band.name())) continue;
      const bool master = std::string_view(band.name()) == "TfrxMasterData";
      // The band itself is handled along with all its descendants, at any depth, because both the
      // band and the memos in it carry names and dataset bindings.
      std::vector<pugi::xml_node> nodes{band};
      for (const pugi::xpath_node& d : band.select_nodes(".//*")) nodes.push_back(d.node());
      for (pugi::xml_node node : nodes) {
        AppendToName(node, n);
        if (master) {
          SetAttribute(node, "DataSet", "frxDBDataset" + n);
          SetAttribute(node, "DataSetName", "myDataSet" + n);
        }
      }
    }
  }
}

TYhjkdPrint::TYhjkdPrint(std::shared_ptr<IYhjkdPrintEnv> env, TShow show)
    : env_(std::move(env)), show_(std::move(show)) {}

bool TYhjkdPrint::PrintJkpz(std::string_view linesText) {
  nlohmann::json lines;
  try {
    lines = nlohmann::json::parse(linesText);
  } catch (const std::exception&) {
    error_ = kPrintFailed;
    env_->Log(std::string(kPrintLog) + "缴款单列表不是JSON数组");
    return false;
  }
  return PrintJkpzLines(lines);
}

void TYhjkdPrint::BuildDataSets() {
  // The report holds plain pointers to the datasets, and these point to the tables, so references
  // are dropped from the outside in: report, datasets, tables. Another order would leave dangling
  // pointers for a moment.
  report_.ClearDataSets();
  dataSets_.clear();
  tables_.clear();
  for (size_t g = 0; g < groups_.size(); ++g) {
    const std::string n = std::to_string(g + 1);
    auto table = std::make_unique<TClientDataSet>();
    table->AddFieldDef("zsxmmc", TFieldKind::ftString, 40);
    table->AddFieldDef("zspmmc", TFieldKind::ftString, 40);
    table->AddFieldDef("yjfe", TFieldKind::ftString, 12);
    table->AddFieldDef("id", TFieldKind::ftInteger, 0, true);
    table->Open();
    int index = 0;
    for (const nlohmann::json& line : groups_[g].mxlb) {
      const std::string item = LineZsxmDm(line);
      const std::string sub = LineZspmDm(line);
      win::Currency amount;
      if (!TCommonUtils::TryStrToMoney(LineText(line, "sjje"), amount)) amount = win::Currency();
      // The values follow the order of the field definitions above. The item name is looked up by
      // the item code alone, the sub-item name by the path of both codes, and id counts the rows
      // from 0 within each group.
      table->Append({env_->CbxmMc({item}), env_->CbxmMc({item, sub}), TCommonUtils::FormatMoney(amount.ToDouble()),
                     std::to_string(index++)});
    }
    auto set = std::make_unique<TfrxDBDataset>();
    // These names must equal the ones ExpandVoucherTemplate writes into the copied master bands:
    // plain for group 0, "frxDBDataset2" for group 1. The table names differ in that the first one
    // is numbered too.
    set->Name = g == 0 ? "frxDBDataset" : "frxDBDataset" + n;
    set->UserName = g == 0 ? "myDataSet" : "myDataSet" + n;
    set->DataSet = table.get();
    report_.AddDataSet(set.get());
    tables_.emplace_back("ClientDataSet" + n, std::move(table));
    dataSets_.push_back(std::move(set));
  }
}

std::string TYhjkdPrint::BuildFr3(const std::string& templatePath) {
  try {
    pugi::xml_document doc;
    std::optional<std::string> bytes = win::ReadFileBytes(templatePath);
    if (!bytes) throw std::runtime_error("模板文件无法读取");
    pugi::xml_parse_result parsed = doc.load_buffer(bytes->data(), bytes->size());
    if (!parsed) throw std::runtime_error(std::string("模板文件格式错误：") + parsed.description());
    ExpandVoucherTemplate(doc, static_cast<int>(groups_.size()));
    const std::string serial = env_->NewSerial();
    // The serial is placed between the folder and ".fr3", so a path separator in it would send the
    // file to another folder.
    if (!IsPlainName(serial)) throw std::runtime_error("无法生成临时文件名");
    const std::string folder = env_->SubAppPath() + kVoucherTempFolder;
    if (!win::ForceDirectories(folder)) throw std::runtime_error("无法创建临时文件夹：" + folder);
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string file = folder + serial + ".fr3";
    if (!win::WriteFileAtomic(file, out.str(), false)) throw std::runtime_error("无法保存临时模板：" + file);
    return file;
  } catch (const std::exception& e) {
    error_ = kBuildFailed;
    env_->Log(std::string(kBuildLog) + e.what());
    return {};
  }
}

// Fills the memos of every page from groups_. A failed company or date lookup is only logged:
// texts fetched before the failure are kept and the remaining ones print blank.
void TYhjkdPrint::OnBeforePrint(TfrxReport& report) {
  std::string nsrsbh, nsrmc, today;
  try {
    nsrsbh = env_->CompanyNsrsbh();
    nsrmc = env_->CompanyName();
    today = env_->TodayText();
  } catch (const std::exception& e) {
    env_->Log(std::string(kBeforePrintLog) + e.what());
  }
  for (size_t i = 0; i < groups_.size(); ++i) {
    // Each group has its own try, so a missing memo ends the filling of that page only, and the
    // following pages still get their texts.
    try {
      const TVoucherGroup& g = groups_[i];
      const std::string suffix = GroupSuffix(static_cast<int>(i));
      const std::string texts[] = {
          g.dzsphm,
          today,
          nsrsbh,
          nsrmc,
          g.zsjgDm,
          env_->SwjgMc(g.zsjgDm),
          g.jkqx,
          "金额合计(小写)：" + TCommonUtils::FormatMoney(g.jehj.ToDouble()),
          "金额合计(大写)：" + env_->AmountToCapital(g.jehj.ToDouble()),
      };
      for (size_t m = 0; m < std::size(kMemoNames); ++m) {
        const std::string name = kMemoNames[m] + suffix;
        TfrxMemo* memo = report.FindMemo(name);
        if (!memo) throw std::runtime_error("找不到报表对象：" + name);
        memo->Text = texts[m];
      }
    } catch (const std::exception& e) {
      env_->Log(std::string(kBeforePrintLog) + e.what());
    }
  }
}

bool TYhjkdPrint::PrintJkpzLines(const nlohmann::json& lines) {
  error_.clear();
  std::string fr3;
  try {
    const std::string templatePath = env_->SubAppPath() + kVoucherTemplate;
    if (!win::FileExists(templatePath)) {
      error_ = kNoTemplate + templatePath;
      return false;
    }
    report_.Clear();
    // Errors left from an earlier print would otherwise be joined into the failure reason further
    // down.
    report_.ClearErrors();
    groups_ = GroupVouchers(lines);
    if (groups_.empty()) {
      error_ = kNoVouchers;
      return false;
    }
    BuildDataSets();
    fr3 = BuildFr3(win::NativePath(templatePath));
    // BuildFr3 has already set its own message and logged the cause, so returning here keeps that
    // message instead of replacing it with the general one.
    if (fr3.empty()) return false;
    // The handler captures this, so the printer must outlive any preparation of its report.
    report_.OnBeforePrint = [this](TfrxReport& r) { OnBeforePrint(r); };
    bool shown = report_.LoadFromFile(fr3);
    std::error_code ignored;
    std::filesystem::remove(win::NativePath(fr3), ignored);
    // The file is deleted once loading has returned, whatever the result. Clearing the path tells
    // the catch block that nothing is left to remove; it deletes the file itself only when loading
    // throws.
    fr3.clear();
    // A failed load skips the show step, and a missing show function counts as not shown. Both end
    // in the exception below, which carries the report's own errors when there are any.
    if (shown) shown = show_ && show_(report_);
    if (!shown) {
      std::string reason;
      for (const std::string& e : report_.Errors()) reason += (reason.empty() ? "" : "；") + e;
      throw std::runtime_error(reason.empty() ? "报表无法显示" : reason);
    }
    return true;
  } catch (const std::exception& e) {
    if (!fr3.empty()) {
      std::error_code ignored;
      std::filesystem::remove(win::NativePath(fr3), ignored);
    }
    error_ = kPrintFailed;
    env_->Log(std::string(kPrintLog) + e.what());
    return false;
  }
}

}  // namespace dunmere::payment
