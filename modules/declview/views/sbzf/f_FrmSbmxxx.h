#pragma once
// TFrmSbmxxx, "明细信息": the detail lines of one downloaded declaration in a grid of 14
// columns, widths kept under "sbzfmxxx"; maximises to the work area. GUI thread.
#include <string>

#include <nlohmann/json.hpp>

#include "forms/CustomedDlg.h"
#include "views/sbzf/SbzfPresenter.h"

class QTableWidget;

namespace dunmere {
class TQMXSpeedButton;
}

namespace dunmere::sbzf {

class TFrmSbmxxx : public Tfrm_CustomedDlg {
 public:
  TFrmSbmxxx(ISbzfEnv& env, QWidget* owner = nullptr);
  ~TFrmSbmxxx() override;

  // One row per line; a failure while filling is logged.
  void ShowMx(const std::string& swjgdm, const nlohmann::json& lines);

  QWidget* pnlGrid = nullptr;
  QTableWidget* grid = nullptr;
  TQMXSpeedButton* btnOK = nullptr;

 private:
  ISbzfEnv& env_;
};

}  // namespace dunmere::sbzf
