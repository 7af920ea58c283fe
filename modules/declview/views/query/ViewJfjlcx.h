#pragma once
// 缴费记录查询 (view "01-06-05-00"): the payments made by agreement or UnionPay, paged, by fee
// period months, and their export into a workbook. The form lays the controls out and
// forwards to TJfjlcxPresenter.
#include <memory>
#include <string>

#include "declview/pageviewbase.h"
#include "views/ViewPrompts.h"
#include "views/query/QueryPresenters.h"

class QPainter;
class QTableWidget;
class QTimer;

namespace dunmere {
class TQMXSpeedButton;
class TgsTesselDateEdit;
namespace jfgzsb {
class TClickLabel;
class TTopPanel;
}  // namespace jfgzsb
}  // namespace dunmere

class TfrmJfjlcx : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  TfrmJfjlcx(QWidget* owner, std::string params);
  TfrmJfjlcx(QWidget* owner, std::string params, std::unique_ptr<dunmere::query::IQueryEnv> env,
             std::unique_ptr<dunmere::IViewPrompts> prompts = nullptr);
  ~TfrmJfjlcx() override;

  dunmere::query::TJfjlcxPresenter& Presenter() { return *presenter_; }
  bool SetCurrentPage(int page) override;
  bool ApplyPageSize(std::string_view text) override;

  dunmere::jfgzsb::TTopPanel* pnlTop = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  dunmere::TQMXSpeedButton* btnExport = nullptr;
  dunmere::TgsTesselDateEdit* dtFkssqq = nullptr;
  dunmere::TgsTesselDateEdit* dtFkssqz = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  dunmere::TQMXSpeedButton* btnReset = nullptr;
  QWidget* pnlGrid = nullptr;
  QTableWidget* grdMain = nullptr;
  QTimer* tmrSearch = nullptr;

  void btnSearchClick();
  void btnResetClick();
  void btnExportClick();
  void lblExpandClick();
  bool Expanded() const { return expanded_; }
  int PanelHeight() const;
  // The months of the edits ("" when empty).
  void SetMonths(const std::string& from, const std::string& to);
  // True once the first search has run.
  bool Searched() const { return searched_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  class TViewLink;
  void Build();
  void LayoutTop();
  void FillGrid();
  void pnlTopPaint(QPainter& g);

  std::unique_ptr<dunmere::query::IQueryEnv> env_;
  std::unique_ptr<dunmere::IViewPrompts> prompts_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::query::TJfjlcxPresenter> presenter_;
  bool expanded_ = true;
  bool searched_ = false;
};
