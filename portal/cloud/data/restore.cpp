// The parts of a restore that number restored rows and read their dates: the sequence
// cache, the next key of a table numbered by the sequence table or by its own largest key,
// and the lenient date conversion.
#include <algorithm>
#include <atomic>

#include "brantle/dbconnection.h"
#include "data/clouddatamgnt.h"
#include "data/cloudlog.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell::cloud {
namespace {

[[noreturn]] void Fail(const std::string& text) { throw ECloudDataError(text); }

std::string Q(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::atomic<bool> g_lenient{false};

// The text without a trailing weekday: "-星期" or " 星期" followed by one character.
std::string WithoutWeekday(std::string_view text) {
  static const std::string kWeek = "星期";
  if (text.empty()) return std::string(text);
  // The last character (UTF-8).
  size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  const std::string_view head = text.substr(0, last);
  if (head.size() < kWeek.size() + 1) return std::string(text);
  if (head.substr(head.size() - kWeek.size()) != kWeek) return std::string(text);
  const char sep = head[head.size() - kWeek.size() - 1];
  if (sep != '-' && sep != ' ') return std::string(text);
  return std::string(head.substr(0, head.size() - kWeek.size() - 1));
}

double Convert(std::string_view text) {
  win::TDateTime dt = 0;
  if (!win::TryStrToDateTime(text, dt)) Fail("'" + std::string(text) + "'不是有效的日期时间");
  return dt;
}

}  // namespace

bool DateLenientMode() { return g_lenient.load(); }
void ResetDateLenientModeForTests() { g_lenient.store(false); }

double StrToDateTimeEx(std::string_view text) {
  if (g_lenient.load()) return Convert(WithoutWeekday(text));
  try {
    return Convert(text);
  } catch (const ECloudDataError& e) {
    WriteCloudLog("转换日期%s 出错:%s 现在尝试特殊处理", {text, std::string_view(e.what())});
    g_lenient.store(true);
  }
  return Convert(WithoutWeekday(text));
}

void TCloudDataMgnt::LoadSeqs() {
  SeqCache.clear();
  RequireConnection();
  const TSeqTableCfg& cfg = SeqTableCfg;
  auto q = connection_->NewQuery();
  q->SQL = "Select * from " + Q(cfg.TableName);
  if (!q->Open()) Fail("LoadSeqs失败：" + q->LastError());
  brantle::db::TDBField* name = q->FieldByName(cfg.TableField);
  brantle::db::TDBField* seq = q->FieldByName(cfg.SeqField);
  if (!name || !seq) Fail("LoadSeqs失败：未找到字段" + (name ? cfg.SeqField : cfg.TableField));
  for (q->First(); !q->Eof(); q->Next()) {
    SeqCache[win::AsciiLower(name->AsString())] = seq->AsInteger();
  }
}

int64_t TCloudDataMgnt::NextSeqNo(const std::string& table, const std::string& keyField, int64_t rowCount,
                                  bool firstUse) {
  RequireConnection();
  const std::string name = win::AsciiLower(table);
  auto hit = SeqCache.find(name);
  int64_t next = 0;
  if (hit != SeqCache.end()) {
    next = hit->second + 1;
    if (firstUse) {
      auto cmd = connection_->NewCommand();
      cmd->SQL = "update " + Q(SeqTableCfg.TableName) + " SET " + Q(SeqTableCfg.SeqField) +
                 "=:seq where lower(" + Q(SeqTableCfg.TableField) + ")=:name";
      cmd->Params().Add("seq", 2, rowCount + hit->second + 1);
      cmd->Params().Add("name", 6, name);
      if (!cmd->Execute()) Fail("更新Sequence到DB[" + cmd->SQL + "]失败：" + cmd->LastError());
    }
  } else {
    // Other companies' rows may hold the low numbers: start past the largest key.
    next = 2;
    if (!keyField.empty()) {
      auto q = connection_->NewQuery();
      q->SQL = "select max(" + Q(keyField) + ") from " + Q(table);
      if (!q->Open()) Fail("打开" + table + "失败：" + q->LastError());
      if (!q->Eof() && q->Fields(0) && !q->Fields(0)->IsNull()) next = std::max(next, q->Fields(0)->AsInteger() + 1);
    }
    if (firstUse) {
      auto cmd = connection_->NewCommand();
      cmd->SQL = " insert into sqlite_sequence(name, seq) values (:name, :seq) ";
      cmd->Params().Add("name", 6, name);
      cmd->Params().Add("seq", 2, rowCount + next);
      if (!cmd->Execute()) Fail(name + "插入Sequence到DB[" + cmd->SQL + "]失败：" + cmd->LastError());
    }
  }
  SeqCache[name] = next;
  return next;
}

int64_t TCloudDataMgnt::GetSeqNoInSelfTable(const std::string& table, const std::string& field, bool firstUse) {
  const std::string name = win::AsciiLower(table);
  if (firstUse) {
    RequireConnection();
    auto q = connection_->NewQuery();
    q->SQL = " select max(" + Q(field) + ") from " + Q(table);
    if (!q->Open()) Fail("打开" + table + "失败：" + q->LastError());
    int64_t value = 1;
    if (!q->Eof() && q->Fields(0)) value = q->Fields(0)->IsNull() ? 0 : q->Fields(0)->AsInteger();
    SeqCache[name] = value;
  }
  auto hit = SeqCache.find(name);
  if (hit == SeqCache.end()) Fail(table + "GetSeqNoInSelfTable无法获取Sequence!");
  return ++hit->second;
}

}  // namespace corvell::cloud
