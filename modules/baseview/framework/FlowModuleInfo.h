#pragma once
// What a wizard page tells its flow container: the title, the dialog's size and the look
// of the Next and Prev buttons.
#include <string>

namespace ashlow {

struct TFlowModuleInfo {
  std::string Caption = "流程向导";
  int Height = 500;
  std::string NextCaption = "下一步";
  bool NextEnabled = true;
  bool NextVisible = true;
  std::string PrevCaption = "上一步";
  bool PrevEnabled = false;
  bool PrevVisible = false;
  int Width = 580;
};

}  // namespace ashlow
