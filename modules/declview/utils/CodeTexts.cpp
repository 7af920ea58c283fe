/*
 * Turns state and kind codes into display texts by searching small constant tables. Each public
 * function ties one table to the shared Lookup, which returns a fresh string, so callers own the
 * result. The tables are never changed, so calls may come in any order.
 */
#include "utils/CodeTexts.h"

#include <utility>

namespace dunmere {

namespace {

// The array size is deduced, so a table can grow without other edits. Key is deduced from table
// and code alike, so both must have the same key type. The first matching row wins.
template <class Key, size_t N>
std::string Lookup(const std::pair<Key, const char*> (&table)[N], const Key& code) {
  for (const auto& [key, text] : table)
    if (key == code) return text;
  // An unknown code ends here with the same "" that success state 0 has as its text.
  return {};
}

using IntRow = std::pair<int, const char*>;
using TextRow = std::pair<std::string_view, const char*>;

const IntRow kDeclarationStatus[] = {{-1, "待提交"},     {0, "申报待反馈"}, {1, "申报成功"}, {2, "申报失败"},
                                     {3, "作废待反馈"}, {4, "作废成功"},   {5, "作废失败"}};
const IntRow kPaymentStatus[] = {{0, "未缴款"}, {1, "处理中"}, {2, "部分缴款"}, {3, "缴款成功"}, {4, "缴款失败"}};
const IntRow kPrintStatus[] = {{0, "未打印"}, {1, "打印成功"}, {2, "打印失败"}, {3, "已作废"}, {4, "处理中"}};
// Codes may have gaps, as 999 does here, so rows are found by comparing keys and not by index.
const IntRow kBatchStatus[] = {{0, "待提交"},       {1, "待反馈"},       {2, "提交失败"},
                               {3, "已反馈"},       {4, "全部申报成功"}, {5, "部分申报成功"},
                               {6, "全部申报失败"}, {999, "异常，请重新申报"}};
const IntRow kSuccessState[] = {{0, ""}, {1, "成功"}, {2, "失败"}, {3, "部分成功"}};
const IntRow kPaymentMethod[] = {{1, "三方协议支付"}, {2, "银联支付"}, {3, "银行端缴款凭证缴款"}};
// Keys are compared as whole strings: "01" matches, "1" does not.
const TextRow kDataSource[] = {{"01", "税务核定"}, {"02", "人社核定"}, {"03", "社保部门核定代征"}};
const TextRow kPlanAttribute[] = {{"00", "正常"}, {"01", "政策性补缴"}, {"02", "缴费基数差额补缴"}};

}  // namespace

std::string DeclarationStatusText(int code) { return Lookup(kDeclarationStatus, code); }
std::string PaymentStatusText(int code) { return Lookup(kPaymentStatus, code); }
std::string PrintStatusText(int code) { return Lookup(kPrintStatus, code); }
std::string DeclarationBatchStatusText(int code) { return Lookup(kBatchStatus, code); }
std::string SuccessStateText(int code) { return Lookup(kSuccessState, code); }
std::string PaymentMethodText(int code) { return Lookup(kPaymentMethod, code); }
std::string DataSourceText(std::string_view code) { return Lookup(kDataSource, code); }
std::string PlanAttributeText(std::string_view code) { return Lookup(kPlanAttribute, code); }

}  // namespace dunmere
