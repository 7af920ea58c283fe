#pragma once
// TFrmHdsbfsqr, "提交申报确认": the groups of an assessed declaration with their item
// counts, offices, data sources and amounts, the counts in the hint strip, and "立即提交",
// which sends each group as one declaration (THdsbfsqrPresenter). GUI thread.
#include <memory>

#include "forms/CustomedDlg.h"
#include "views/hdsb/HdsbPresenter.h"

class QLabel;
class QTableWidget;

namespace dunmere {
class TQMXSpeedButton;
}

namespace dunmere::hdsb {

class TFrmHdsbfsqr : public Tfrm_CustomedDlg {
 public:
  TFrmHdsbfsqr(IHdsbEnv& env, const TGroups& groups, nlohmann::json& submitted, int sbtype, QWidget* owner = nullptr);
  ~TFrmHdsbfsqr() override;

  QLabel* lblMxCount = nullptr;
  QLabel* lblSbjlCount = nullptr;
  QWidget* pnlGrid = nullptr;
  QTableWidget* FGrid = nullptr;
  TQMXSpeedButton* btnLjtj = nullptr;
  TQMXSpeedButton* btnCancel = nullptr;

  int Count() const { return presenter_.Count(); }
  void btnLjtjClick();
  // Keeps the column widths when the dialog closes.
  void done(int result) override;

 private:
  IHdsbEnv& env_;
  THdsbfsqrPresenter presenter_;
};

// Shows the confirmation modally: the number of groups submitted. Without an env the real
// services' surroundings are used.
int ShowSubmitConfirm(const TGroups& groups, nlohmann::json& submitted, int sbtype, IHdsbEnv* env = nullptr,
                      QWidget* parent = nullptr);

}  // namespace dunmere::hdsb
