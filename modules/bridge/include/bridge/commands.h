#pragma once
// The bridge's command exports' work: the portal's system settings, the operating manual's
// copy and the withholding-agent client.
#include <string>

namespace bridge {

inline constexpr const char* kManualFile = "Templates/Doc/操作手册.doc";
inline constexpr const char* kManualSaveName = "衡缴客户端操作手册.doc";
inline constexpr const char* kWithholdingProgram = "Ravelin_SH";
inline constexpr const char* kNoWithholdingClient = "未找到代扣代缴软件。";

// Runs portal function "01010-01-09" with "curSubApp" = the current sub-application code
// and "FunTitle" = "系统设置".
void ShowSystemSettings();
// The current sub-application's manual, "" when it is missing.
std::string ManualFile();
// Copies the manual to the target; never over an existing file. True when copied.
bool CopyManual(const std::string& manual, const std::string& target);
// The withholding client's folder from the payer service; false without the service or a
// folder.
bool WithholdingClientFolder(std::string& folder);
// Starts "<folder>/Ravelin_SH" detached when it exists; without a folder the information
// "未找到代扣代缴软件。".
void LaunchWithholdingClient();
// True when the client's folder is known and the regional switch "showDKDJChannel" is "01"
// (ignoring case).
bool WithholdingChannelVisible();

}  // namespace bridge
