#pragma once
// The lines of one bank-side voucher ("查看银行端缴款凭证明细"): one grid row per line with
// the amount owed, the period, the deadline, the item and sub-item names and the levy
// document numbers; column widths kept under "view_yhjkpzmx". GUI thread.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "forms/CustomedDlg.h"

class QTableWidget;

namespace dunmere::payment {

inline constexpr const char* kYhjkpzMxTitle = "查看银行端缴款凭证明细";
inline constexpr const char* kYhjkpzMxWidths = "view_yhjkpzmx";

// The insurance-item rules' name of a path of codes.
using TCbxmNames = std::function<std::string(const std::vector<std::string>& path)>;

class TFrmYhjkpzMx : public Tfrm_CustomedDlg {
 public:
  TFrmYhjkpzMx(const nlohmann::json& lines, TCbxmNames names, QWidget* owner = nullptr);

  QWidget* pnlGrid = nullptr;
  QTableWidget* grdMain = nullptr;

  // Keeps the column widths when the dialog closes.
  void done(int result) override;
};

// Shows the dialog modally over the lines (the list text), with the names of the
// insurance-item rules.
void ShowYhjkpzMx(const std::string& lines);

}  // namespace dunmere::payment
