/*
 * Groups payment lines into numbered, signed vouchers, renders each to a PDF and has it sealed,
 * and pages through earlier vouchers to show or reprint them. The free functions hold the rules
 * for reading, grouping, numbering and signing. The first presenter needs lines from a search;
 * ticks then choose blocks, and printing builds vouchers that MakePdf completes in place. The
 * second keeps one page of records, loads a record's lines on demand and reprints from a copy. A
 * voucher is a JSON object that carries its own outcome in success, errmsg and pdfFile.
 */
#include "views/dzjfpz/DzjfpzPresenter.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "baseservice/base64.h"
#include "utils/CommonUtils.h"
#include "win/text.h"

namespace dunmere::dzjfpz {
namespace {

// Pads with zeros on the left: 42 to 8 digits gives 00000042. A negative value counts as 0, and a
// number already longer than the width is kept whole.
std::string Padded(long long value, int digits) {
  std::string s = std::to_string(value < 0 ? 0 : value);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

// Numbers and strings both go through their text form into the money parser. A missing key,
// another JSON type or unreadable text gives zero, so one bad line does not stop a total.
win::Currency AmountOf(const json& line, std::string_view key) {
  const auto it = line.find(key);
  if (it == line.end()) return {};
  std::string text;
  if (it->is_number())
    text = it->dump();
  else if (it->is_string())
    text = it->get<std::string>();
  win::Currency value;
  if (!TCommonUtils::TryStrToMoney(text, value)) return {};
  return value;
}

std::string Money(win::Currency amount) { return TCommonUtils::FormatMoney(amount.ToDouble()); }

std::string WithoutDashes(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
  return s;
}

// Closes the progress window on every path.
struct TProgressCloser {
  sorrel::ICustomProgress* p = nullptr;
  ~TProgressCloser() {
    if (!p) return;
    // The destructor may run while another exception unwinds; letting a second one out would end
    // the process.
    try {
      p->Close();
    } catch (...) {
    }
  }
};

std::string JoinErrors(const TfrxReport& report) {
  std::string out;
  for (const std::string& e : report.Errors()) {
    if (!out.empty()) out += "\r\n";
    out += e;
  }
  return out;
}

// The voucher's keys copied from its first line.
void CopyHead(json& voucher, const json& line) {
  // TreasuryOf accepts two spellings of the key, but the voucher stores just skgkDm, the one that
  // BuildVouchers and SignText read back.
  voucher["skgkDm"] = TreasuryOf(line);
  for (const char* key : {"zsjgDm", "jkzh", "yhyywdMc", "skgkMc", "zsswjgMc"}) voucher[key] = LineText(line, key);
}

// Fractions are cut off (2.9 gives 2) and numeric strings are converted ("3" gives 3). Missing,
// unreadable or out-of-range text gives 0.
int IntOf(const json& v, const char* key) {
  const auto it = v.find(key);
  if (it == v.end()) return 0;
  if (it->is_number_integer()) return it->get<int>();
  if (it->is_number()) return static_cast<int>(it->get<double>());
  if (it->is_string()) {
    try {
      return std::stoi(it->get<std::string>());
    } catch (...) {
    }
  }
  return 0;
}

}  // namespace

// ---- Rules ----

std::string LineText(const json& line, std::string_view key) {
  // A missing key and a null both read as empty text, so callers cannot tell them apart. Numbers
  // and other types come back as their JSON text.
  if (!line.is_object()) return "";
  const auto it = line.find(key);
  if (it == line.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

std::string TreasuryOf(const json& line) {
  // The presence of skgkDm decides, not its content: an empty skgkDm still wins over a filled
  // skgkdm.
  if (line.is_object() && line.contains("skgkDm")) return LineText(line, "skgkDm");
  return LineText(line, "skgkdm");
}

std::vector<json> ParseLines(std::string_view text) {
  // Parsing is told not to throw, so malformed text and a non-array end in the same error below.
  // Array elements that are not objects are dropped, which means that row numbers count the kept
  // lines only.
  const json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) throw std::runtime_error("缴费数据格式错误");
  std::vector<json> lines;
  for (const json& e : parsed)
    if (e.is_object()) lines.push_back(e);
  return lines;
}

// Gives each line the index of the first line of its run of equal dzsphm. Numbers A, A, B give 0,
// 0, 2. Only neighbours are compared, so a number that returns after another one starts a new
// block.
std::vector<size_t> BlockStarts(const std::vector<json>& lines) {
  std::vector<size_t> starts(lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    starts[i] = i > 0 && win::SameTextAscii(LineText(lines[i], "dzsphm"), LineText(lines[i - 1], "dzsphm")) ? starts[i - 1] : i;
  return starts;
}

// Walks the lines of ticked blocks and opens a voucher at each block start, or when treasury,
// zsjgDm or jkzh changes, or when the current voucher is full. Blocks are not merged even if those
// fields agree. Sequence numbers rise by one per voucher: 20240305 with first sequence 42 gives
// 2024030500000042, then 2024030500000043.
std::vector<json> BuildVouchers(const std::vector<json>& lines, const std::vector<bool>& ticked,
                                long long firstSequence, const std::string& today) {
  const std::vector<size_t> starts = BlockStarts(lines);
  std::vector<json> vouchers;
  long long sequence = firstSequence;
  auto start = [&](const json& line) {
    json v = json::object();
    CopyHead(v, line);
    v["no"] = today + Padded(sequence++, 8);
    v["sign"] = "";
    v["dycs"] = 1;
    v["success"] = false;
    v["list"] = json::array({line});
    vouchers.push_back(std::move(v));
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t block = starts[i];
    // The tick is looked up at the block's first line, so ticks on other lines have no effect.
    if (block >= ticked.size() || !ticked[block]) continue;
    const json& line = lines[i];
    if (block == i) {
      start(line);
      continue;
    }
    // There is a voucher here, because the first line of this ticked block has already opened one.
    // Only the latest is compared, so treasuries X, Y, X within a block make three vouchers.
    json& current = vouchers.back();
    if (win::SameTextAscii(TreasuryOf(line), LineText(current, "skgkDm")) &&
        win::SameTextAscii(LineText(line, "zsjgDm"), LineText(current, "zsjgDm")) &&
        win::SameTextAscii(LineText(line, "jkzh"), LineText(current, "jkzh")) && current["list"].size() < kMaxVoucherLines)
      current["list"].push_back(line);
    else
      start(line);
  }
  return vouchers;
}

// Joins the identifying fields, the time and the voucher number in a fixed order. The number comes
// last, so it is the first to be lost when the text is too long.
std::string SignText(const json& voucher, const std::string& time) {
  const std::string text = LineText(voucher, "skgkDm") + LineText(voucher, "zsjgDm") + LineText(voucher, "jkzh") +
                           LineText(voucher, "yhyywdMc") + time + LineText(voucher, "no");
  // The first 255 characters: a UTF-8 lead byte starts each.
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes have the form 10xxxxxx and are not counted, so a three-byte Chinese
    // character counts once. The cut falls just before a lead byte and cannot split a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == 255) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

long long SequenceOf(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Eighteen digits always fit a long long, so the loop below cannot overflow. Empty, longer or
  // non-digit text gives 0, and Print then starts numbering at 1.
  if (text.empty() || text.size() > 18) return 0;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Accepts exactly yyyy-mm: "2024-03" gives 2024 and 3, while "2024-3" and "2024-13" give nothing.
std::optional<std::pair<int, int>> MonthOf(std::string_view text) {
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  int year = 0, month = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    year = year * 10 + (text[i] - '0');
  }
  for (size_t i = 5; i < 7; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    month = month * 10 + (text[i] - '0');
  }
  if (month < 1 || month > 12 || year < 1) return std::nullopt;
  return std::make_pair(year, month);
}

// Counts calendar months and ignores the day: from 2023-11 to any day in March 2024 is 24291 -
// 24287 = 4. A start in the future gives a negative number.
int MonthsBefore(std::pair<int, int> start, win::TDateTime today) {
  int y = 0, m = 0, d = 0;
  win::DecodeDate(today, y, m, d);
  return (y * 12 + m) - (start.first * 12 + start.second);
}

// ---- The voucher view ----

TDzjfpzDyPresenter::TDzjfpzDyPresenter(IDzjfpzEnv& env) : env_(env) {
  // MakePdf appends its values by position, so the order here must match the order there.
  const std::pair<const char*, int> fields[] = {{"dzsphm", 20}, {"zsxm", 80}, {"zspm", 80},
                                                {"ssqqz", 20},  {"jfje", 20}, {"jkrq", 20}};
  for (const auto& [name, size] : fields) dsDzjfpz_.AddFieldDef(name, TFieldKind::ftString, size);
  dsDzjfpz_.Open();
  // The report reaches the rows through pointers to these members, so they have to live as long as
  // the report uses them.
  frxDsDzjfpz_ = {"frxDBDataset", "myDataSet", &dsDzjfpz_};
  frxRptDzjfpz_.AddDataSet(&frxDsDzjfpz_);
}

bool TDzjfpzDyPresenter::Search(const std::string& start, const std::string& end) {
  if (start.empty()) {
    env_.ShowError(kNoStart);
    return false;
  }
  if (end.empty()) {
    env_.ShowError(kNoEnd);
    return false;
  }
  const auto from = MonthOf(start), to = MonthOf(end);
  if (!from || !to) {
    env_.ShowError(!from ? kNoStart : kNoEnd);
    return false;
  }
  // With today in August 2024, a start of 2024-02 is 6 months back and passes; 2024-01 is 7 and is
  // refused.
  if (MonthsBefore(*from, env_.Now()) > 6) {
    env_.ShowError(kTooOld);
    return false;
  }
  // Pairs compare year first and then month, which is calendar order.
  if (*from > *to) {
    env_.ShowError(kStartAfterEnd);
    return false;
  }
  char last[16];
  // The end month is widened to its last day: 2024-02 becomes 2024-02-29. The filter is kept so
  // that the search can be repeated after printing.
  std::snprintf(last, sizeof last, "%04d-%02d-%02d", to->first, to->second, win::DaysInMonth(to->first, to->second));
  filter_ = {{"fkssqq", start + "-01"}, {"fkssqz", std::string(last)}};
  return RunSearch();
}

bool TDzjfpzDyPresenter::SearchAgain() { return RunSearch(); }

bool TDzjfpzDyPresenter::RunSearch() {
  sorrel::Ref<declservice::IPaymentMgr> mgr = env_.PaymentMgr();
  std::string list;
  if (!mgr->GetWdySfxyjkJl(filter_.dump(), list)) {
    env_.ShowError(mgr->GetErrorMsg());
    return false;
  }
  // ParseLines may throw; it runs before SetLines, so the lines shown so far then stay unchanged.
  SetLines(ParseLines(list));
  return true;
}

// Lines, block table and ticks are replaced together, since the other methods index all three with
// the same row. Earlier ticks are lost.
void TDzjfpzDyPresenter::SetLines(std::vector<json> lines) {
  lines_ = std::move(lines);
  blocks_ = BlockStarts(lines_);
  ticked_.assign(lines_.size(), false);
}

// Detail mode shows given lines read-only: SetTicked, SetAllTicked and Print do nothing once it is
// set.
void TDzjfpzDyPresenter::SetDetail(std::vector<json> lines) {
  detail_ = true;
  SetLines(std::move(lines));
}

std::string TDzjfpzDyPresenter::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount()) return "";
  const json& line = lines_[static_cast<size_t>(row)];
  // The item codes come in two spellings; an empty or missing lower-case one falls back to the
  // other.
  const std::string zsxm = LineText(line, "zsxmdm").empty() ? LineText(line, "zsxmDm") : LineText(line, "zsxmdm");
  const std::string zspm = LineText(line, "zspmdm").empty() ? LineText(line, "zspmDm") : LineText(line, "zspmdm");
  switch (column) {
    case 1: return LineText(line, "dzsphm");
    case 2: return Money(AmountOf(line, "qfje"));
    case 3: return LineText(line, "skssqq");
    case 4: return LineText(line, "skssqz");
    case 5: return LineText(line, "jksj");
    case 6: return env_.CbxmMc({zsxm});
    case 7: return env_.CbxmMc({zsxm, zspm});
    default: return "";
  }
}

int TDzjfpzDyPresenter::BlockStart(int row) const {
  // Returns -1 for a row out of range, which BlockSize, Ticked and SetTicked rely on as their own
  // range check.
  return row >= 0 && row < RowCount() ? static_cast<int>(blocks_[static_cast<size_t>(row)]) : -1;
}

int TDzjfpzDyPresenter::BlockSize(int row) const {
  const int start = BlockStart(row);
  if (start < 0) return 0;
  int n = 0;
  // A block's lines are adjacent, so counting stops at the first line with another start. With
  // starts 0, 0, 2, rows 0 and 1 both give 2.
  for (size_t i = static_cast<size_t>(start); i < blocks_.size() && blocks_[i] == static_cast<size_t>(start); ++i) ++n;
  return n;
}

bool TDzjfpzDyPresenter::Ticked(int row) const {
  const int start = BlockStart(row);
  return start >= 0 && ticked_[static_cast<size_t>(start)];
}

// Any row of a block sets the tick of the whole block, stored at its first line.
void TDzjfpzDyPresenter::SetTicked(int row, bool ticked) {
  const int start = BlockStart(row);
  if (start >= 0 && !detail_) ticked_[static_cast<size_t>(start)] = ticked;
}

void TDzjfpzDyPresenter::SetAllTicked(bool ticked) {
  if (detail_) return;
  // Only first lines get the tick; the others are set to false, which keeps one tick per block.
  for (size_t i = 0; i < ticked_.size(); ++i) ticked_[i] = blocks_[i] == i && ticked;
}

bool TDzjfpzDyPresenter::AnyTicked() const { return std::find(ticked_.begin(), ticked_.end(), true) != ticked_.end(); }

// The text is cut before the digest is taken, and the digest is then encoded as Base64. The time
// to the millisecond goes into it, so signing the same voucher later uses a different text.
std::string TDzjfpzDyPresenter::MakeSign(const json& voucher) {
  const std::string time = win::FormatDateTime("yyyymmddhhnnsszzz", env_.Now());
  return baseservice::EncodeBase64Text(env_.Digest(SignText(voucher, time)));
}

// Prints the ticked blocks after a confirmation: builds and signs the vouchers, makes the PDFs one
// by one, reports the count, searches again and opens the files that succeeded. A voucher that
// fails does not stop the rest.
void TDzjfpzDyPresenter::Print() {
  if (detail_ || !AnyTicked()) return;
  if (!env_.AskQuestion(kPrintQuestion)) return;
  printing_ = true;
  // Clears the flag on every way out, including the early returns and exceptions.
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{printing_};

  sorrel::Ref<declservice::IPaymentMgr> mgr = env_.PaymentMgr();
  std::string highest;
  mgr->GetMaxDzjfpzNo(highest);
  const std::string today = win::FormatDateTime("yyyymmdd", env_.Now());
  vouchers_ = BuildVouchers(lines_, ticked_, SequenceOf(highest) + 1, today);
  // Signed before MakePdf, which prints the signature on the voucher.
  for (json& v : vouchers_) v["sign"] = MakeSign(v);
  // Also protects the division by the number of vouchers below.
  if (vouchers_.empty()) return;

  int succeeded = 0;
  {
    // The inner scope closes the progress window before any result message appears.
    sorrel::Ref<sorrel::ICustomProgress> progress = env_.Progress();
    TProgressCloser closer{progress.get()};
    if (progress) progress->Show(kPrintProgress, 100, "进度");
    // Each voucher's part of the progress bar in whole percent: three vouchers get 33 each, and
    // more than 100 get 0.
    const int share = 100 / static_cast<int>(vouchers_.size());
    for (json& v : vouchers_) {
      if (MakePdf(v, progress.get(), share)) ++succeeded;
      env_.Delay(50);
    }
  }
  const int total = static_cast<int>(vouchers_.size());
  if (succeeded == total) {
    env_.ShowInformation(kPrinted);
  } else if (succeeded == 0) {
    env_.ShowError(kPrintFailed);
    // A complete failure leaves the lines and ticks as they were, so the user can try again at
    // once.
    return;
  } else {
    env_.ShowInformation("共打印" + std::to_string(total) + "份，成功" + std::to_string(succeeded) + "份");
  }
  // This replaces lines_ and clears the ticks; the vouchers hold copies of their lines and are
  // unaffected.
  RunSearch();
  bool first = true;
  for (const json& v : vouchers_) {
    if (!v.value("success", false)) continue;
    if (!first) env_.Delay(50);
    first = false;
    env_.OpenFile(LineText(v, "pdfFile"));
  }
}

// Fills the template from the voucher, exports it and has it sealed. The voucher is changed in
// place: success is true only after the seal call succeeds, and otherwise errmsg tells why.
// Standard exceptions end up in errmsg too, so the caller's loop goes on.
bool TDzjfpzDyPresenter::MakePdf(json& voucher, sorrel::ICustomProgress* progress, int share) {
  voucher["success"] = false;
  std::string errmsg;
  try {
    const std::string folder = env_.SubAppPath();
    const std::string path = folder + kTemplate;
    // One report object serves all vouchers; without this, JoinErrors could repeat messages of an
    // earlier one.
    frxRptDzjfpz_.ClearErrors();
    if (!env_.FileExists(path)) {
      errmsg = "缺少文件：" + path;
    } else if (!frxRptDzjfpz_.LoadFromFile(path)) {
      errmsg = "加载打印模板异常。";
    } else {
      // Rows of the previous voucher would otherwise be printed again in this one.
      dsDzjfpz_.EmptyDataSet();
      win::Currency zje;
      const json& list = voucher["list"];
      for (const json& line : list) {
        const std::string zsxm = LineText(line, "zsxmdm").empty() ? LineText(line, "zsxmDm") : LineText(line, "zsxmdm");
        const std::string zspm = LineText(line, "zspmdm").empty() ? LineText(line, "zspmDm") : LineText(line, "zspmdm");
        const win::Currency qfje = AmountOf(line, "qfje");
        zje += qfje;
        dsDzjfpz_.Append({LineText(line, "dzsphm"), env_.CbxmMc({zsxm}), env_.CbxmMc({zsxm, zspm}),
                          WithoutDashes(LineText(line, "skssqq")) + "-" + WithoutDashes(LineText(line, "skssqz")),
                          Money(qfje), LineText(line, "jksj")});
      }
      voucher["zje"] = zje.RoundTo2().ToDouble();
      const std::pair<const char*, std::string> memos[] = {
          {"mmoNo", "No." + LineText(voucher, "no")},
          {"mmoNsrsbh", env_.PayerCode()},
          {"mmoNsrmc", env_.PayerName()},
          {"mmoKhyh", LineText(voucher, "yhyywdMc")},
          {"mmoZsjg", LineText(voucher, "zsswjgMc")},
          {"mmoSkgk", LineText(voucher, "skgkMc")},
          {"mmoYhzh", LineText(voucher, "jkzh")},
          {"mmoDxZje", env_.AmountToCapital(zje.ToDouble())},
          {"mmoXxZje", "￥" + Money(zje)},
          {"mmoSign", "电子签名串：\r\n" + LineText(voucher, "sign")},
          {"mmoPrintTimes", "第 " + std::to_string(IntOf(voucher, "dycs")) + " 次打印"},
      };
      // A memo that the template does not have is skipped, so templates may leave fields out.
      for (const auto& [name, text] : memos)
        if (TfrxMemo* m = frxRptDzjfpz_.FindMemo(name)) m->Text = text;
      const std::string temp = folder + "Temp/";
      // A new serial for each file keeps a reprint from writing over an earlier PDF.
      const std::string pdf = temp + env_.NewSerial() + ".pdf";
      if (!frxRptDzjfpz_.PrepareReport()) {
        errmsg = "生成PDF失败。";
      } else if (!env_.ForceDirectories(temp) || !env_.ExportToPdf(frxRptDzjfpz_, pdf)) {
        errmsg = "生成PDF失败：" + JoinErrors(frxRptDzjfpz_);
      } else {
        voucher["pdfFile"] = pdf;
        sorrel::Ref<declservice::IPaymentMgr> mgr = env_.PaymentMgr();
        // Dumped after zje and pdfFile are set, so the seal call receives both.
        std::string record = voucher.dump();
        if (mgr->DzjfpzElecSeal(record, progress, share))
          voucher["success"] = true;
        else
          errmsg = mgr->GetErrorMsg();
      }
    }
  } catch (const std::exception& e) {
    errmsg = std::string("生成PDF异常：") + e.what();
    voucher["success"] = false;
  }
  // A voucher that already carries errmsg is written even on success, which clears the text of an
  // earlier failed attempt. The lines get the same text.
  if (!errmsg.empty() || voucher.contains("errmsg")) {
    voucher["errmsg"] = errmsg;
    if (voucher.contains("list") && voucher["list"].is_array())
      for (json& line : voucher["list"])
        if (line.is_object()) line["errmsg"] = errmsg;
  }
  return voucher.value("success", false);
}

// ---- The records view ----

TDzjfpzDyjlPresenter::TDzjfpzDyjlPresenter(IDzjfpzDyjlEnv& env, IDzjfpzDyjlView& view, declview::TPageTable& pages)
    : env_(env), view_(view), pages_(pages) {}

void TDzjfpzDyjlPresenter::Search() {
  const auto [from, to] = view_.Dates();
  // Compared as text, which follows date order for dates written year first with leading zeros. An
  // empty side leaves that end open.
  if (!from.empty() && !to.empty() && to < from) {
    env_.ShowError(kDatesReversed);
    return;
  }
  json filter = json::object();
  if (!from.empty()) filter["dyrqq"] = from;
  if (!to.empty()) filter["dyrqz"] = to;
  filter_ = filter;
  sorrel::Ref<declservice::IPaymentMgr> mgr = env_.PaymentMgr();
  const int count = mgr->GetDzjfpzJlCount(filter_.dump());
  // A negative count means failure. Count and rows are cleared before the message, so old records
  // do not stay on screen under a new filter.
  if (count < 0) {
    pages_.RecordCount = 0;
    view_.ShowRecordCount();
    records_.clear();
    view_.RowsChanged();
    env_.ShowError(mgr->GetErrorMsg());
    return;
  }
  pages_.RecordCount = count;
  view_.ShowRecordCount();
  pages_.CalcPageCount();
  pages_.SetCurrentPage(1);
}

void TDzjfpzDyjlPresenter::LoadPage() {
  sorrel::Ref<declservice::IPaymentMgr> mgr = env_.PaymentMgr();
  std::string list;
  // Uses the filter of the last Search. The page number is raised to at least 1 in case no page is
  // set yet.
  const bool ok = mgr->GetDzjfpzJlData(filter_.dump(), list, std::max(1, pages_.CurrentPage), pages_.PageSize);
  records_ = ok ? ParseLines(list) : std::vector<json>{};
  view_.RowsChanged();
  if (!ok) env_.ShowError(mgr->GetErrorMsg());
}

std::string TDzjfpzDyjlPresenter::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount()) return "";
  const json& r = records_[static_cast<size_t>(row)];
  switch (column) {
    case 0: return LineText(r, "no");
    case 1: return LineText(r, "dysj").substr(0, 10);
    case 2: return LineText(r, "dycs");
    case 3: return "查看";
    case 4: return "重新打印";
    default: return "";
  }
}

bool TDzjfpzDyjlPresenter::IsAction(int row, int column) const {
  // CellText is empty for a row out of range, so this test also checks the row.
  return (column == 3 || column == 4) && !CellText(row, column).empty();
}

void TDzjfpzDyjlPresenter::CellClick(int row, int column) {
  if (!IsAction(row, column)) return;
  if (column == 3)
    ShowDetail(row);
  else
    Reprint(row);
}

bool TDzjfpzDyjlPresenter::RecordLines(json& record) {
  // Lines once loaded stay in the record, so a second view or reprint needs no query until the
  // page is loaded again.
  if (record.contains("list") && record["list"].is_array()) return true;
  sorrel::Ref<declservice::IPaymentMgr> mgr = env_.PaymentMgr();
  std::string list;
  if (!mgr->GetDzjfpzMxData(IntOf(record, "id"), list)) {
    env_.ShowError(mgr->GetErrorMsg());
    return false;
  }
  json lines = json::array();
  for (json& line : ParseLines(list)) lines.push_back(std::move(line));
  record["list"] = std::move(lines);
  return true;
}

void TDzjfpzDyjlPresenter::ShowDetail(int row) {
  if (row < 0 || row >= RowCount()) return;
  json& record = records_[static_cast<size_t>(row)];
  if (!RecordLines(record)) return;
  env_.ShowDetail(std::vector<json>(record["list"].begin(), record["list"].end()));
}

// Makes the PDF again from a copy with the print count raised by one and today's date. A record
// printed 2 times shows 3 on the new voucher, and the list takes over the new values only on
// success.
void TDzjfpzDyjlPresenter::Reprint(int row) {
  if (row < 0 || row >= RowCount()) return;
  json& record = records_[static_cast<size_t>(row)];
  if (!RecordLines(record)) return;
  const json oldDycs = record.value("dycs", json(0));
  const json oldDysj = record.value("dysj", json(""));
  json voucher = record;
  voucher["dycs"] = IntOf(record, "dycs") + 1;
  voucher["dysj"] = win::FormatDateTime("yyyy-mm-dd", env_.Now());
  // The head fields are taken again from the first line and overwrite the record's; with no lines
  // the record's own remain.
  if (!voucher["list"].empty()) CopyHead(voucher, voucher["list"][0]);
  bool ok = false;
  {
    sorrel::Ref<sorrel::ICustomProgress> progress = env_.Progress();
    TProgressCloser closer{progress.get()};
    if (progress) progress->Show(kPrintProgress, 100, "进度");
    // The voucher is passed by reference; errmsg and pdfFile are read from it afterwards.
    ok = env_.MakeVoucherPdf(voucher, progress.get());
  }
  if (!ok) {
    // Count and date go back to the old values, because nothing was printed. The copy is still
    // stored, so the record keeps the error text.
    voucher["dycs"] = oldDycs;
    voucher["dysj"] = oldDysj;
    record = voucher;
    env_.ShowError(LineText(voucher, "errmsg"));
    return;
  }
  // Stored before RowChanged, so that the view reads the new count and date when it redraws the
  // row.
  record = voucher;
  view_.RowChanged(row);
  env_.OpenFile(LineText(voucher, "pdfFile"));
}

}  // namespace dunmere::dzjfpz
