#pragma once
// The electronic payment voucher view (view "01-06-07-00", function "M7300-01-06-07-00"):
// the company's paid lines of a range of months with one check box per receipt number,
// printed as sealed voucher PDFs that are opened afterwards; in detail mode (the records
// view's "查看明细") the given lines alone. The form lays the controls out and forwards its
// events to TDzjfpzDyPresenter.
#include <memory>
#include <string>
#include <vector>

#include "declview/viewbase.h"
#include "views/dzjfpz/DzjfpzPresenter.h"

class QLabel;
class QTableWidget;

namespace dunmere {
class TQMXSpeedButton;
class TgsTesselDateEdit;
}  // namespace dunmere

class TFrmDzjfpzDy : public Tfrm_ViewBase {
  Q_OBJECT

 public:
  // The real surroundings (services of the process).
  TFrmDzjfpzDy(QWidget* owner, std::string params);
  // Given surroundings (tests; the records view's detail and reprint).
  TFrmDzjfpzDy(QWidget* owner, std::string params, std::unique_ptr<dunmere::dzjfpz::IDzjfpzEnv> env);
  ~TFrmDzjfpzDy() override;

  dunmere::dzjfpz::TDzjfpzDyPresenter& Presenter() { return *presenter_; }
  // The search on first showing ran.
  bool Loaded() const { return loaded_; }

  // Detail mode: no query panel and no "打印", the top margin as the bottom one, the check
  // column 0 wide, the given lines.
  void SetDetailMode(std::vector<nlohmann::json> lines);

  QWidget* pnlQuery = nullptr;
  dunmere::TgsTesselDateEdit* dtFkssqq = nullptr;
  dunmere::TgsTesselDateEdit* dtFkssqz = nullptr;
  dunmere::TQMXSpeedButton* btnQuery = nullptr;
  dunmere::TQMXSpeedButton* btnPrint = nullptr;
  QWidget* pnlGrid = nullptr;
  QTableWidget* grdMain = nullptr;

  // The handlers the controls run (public for tests).
  void btnQueryClick();
  void btnPrintClick();
  // A row's check box (the user's click; the header's selects all).
  void SetRowTicked(int row, bool ticked);
  void SetAllTicked(bool ticked);
  static std::string MonthText(dunmere::TgsTesselDateEdit* edit);

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Build();
  void Layout();
  void FillGrid();
  void ReadChecks();
  void ApplyStates();
  void Guard(const std::function<void()>& handler);

  std::unique_ptr<dunmere::dzjfpz::IDzjfpzEnv> env_;
  std::unique_ptr<dunmere::dzjfpz::TDzjfpzDyPresenter> presenter_;
  bool loaded_ = false;
  bool loadPosted_ = false;
  bool filling_ = false;
};
