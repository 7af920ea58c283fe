#pragma once
// The texts the declaration lists show for their state and kind codes. Any code without a
// text gives "". UTF-8.
#include <string>
#include <string_view>

namespace dunmere {

// -1 待提交, 0 申报待反馈, 1 申报成功, 2 申报失败, 3 作废待反馈, 4 作废成功, 5 作废失败.
std::string DeclarationStatusText(int code);
// 0 未缴款, 1 处理中, 2 部分缴款, 3 缴款成功, 4 缴款失败.
std::string PaymentStatusText(int code);
// 0 未打印, 1 打印成功, 2 打印失败, 3 已作废, 4 处理中.
std::string PrintStatusText(int code);
// 0 待提交, 1 待反馈, 2 提交失败, 3 已反馈, 4 全部申报成功, 5 部分申报成功, 6 全部申报失败,
// 999 异常，请重新申报.
std::string DeclarationBatchStatusText(int code);
// 0 "", 1 成功, 2 失败, 3 部分成功.
std::string SuccessStateText(int code);
// 1 三方协议支付, 2 银联支付, 3 银行端缴款凭证缴款.
std::string PaymentMethodText(int code);
// "01" 税务核定, "02" 人社核定, "03" 社保部门核定代征.
std::string DataSourceText(std::string_view code);
// "00" 正常, "01" 政策性补缴, "02" 缴费基数差额补缴.
std::string PlanAttributeText(std::string_view code);

}  // namespace dunmere
