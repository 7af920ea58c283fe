#pragma once
// 单位参保信息查询 (view "01-06-01-00"): the employer's registrations per tax office, agency,
// unit number and item, paged, with the download anew ("更新") and the export. The form lays
// the controls out and forwards to TDwcbxxcxPresenter.
#include <memory>
#include <string>

#include "declview/pageviewbase.h"
#include "views/ViewPrompts.h"
#include "views/query/QueryPresenters.h"

class QPainter;
class QTreeView;

namespace dunmere {
class TQMXSpeedButton;
class TQMXComboBox;
namespace jfgzsb {
class TClickLabel;
class TTopPanel;
}  // namespace jfgzsb
namespace query {
class TQueryModel;
}
}  // namespace dunmere

class TfrmDwcbxxcx : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  TfrmDwcbxxcx(QWidget* owner, std::string params);
  // Given surroundings and file choices (tests).
  TfrmDwcbxxcx(QWidget* owner, std::string params, std::unique_ptr<dunmere::query::IQueryEnv> env,
               std::unique_ptr<dunmere::IViewPrompts> prompts = nullptr);
  ~TfrmDwcbxxcx() override;

  dunmere::query::TDwcbxxcxPresenter& Presenter() { return *presenter_; }
  bool SetCurrentPage(int page) override;
  bool ApplyPageSize(std::string_view text) override;

  dunmere::jfgzsb::TTopPanel* pnlTop = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  dunmere::TQMXSpeedButton* btnUpdate = nullptr;
  dunmere::TQMXSpeedButton* btnExport = nullptr;
  dunmere::TQMXComboBox* cbbSwjg = nullptr;
  dunmere::TQMXComboBox* cbbSbjbjg = nullptr;
  dunmere::TQMXComboBox* cbbDwsbbm = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  dunmere::TQMXSpeedButton* btnReset = nullptr;
  QTreeView* vtMain = nullptr;
  dunmere::query::TQueryModel* model = nullptr;

  void btnSearchClick();
  void btnResetClick();
  void btnUpdateClick();
  void btnExportClick();
  void lblExpandClick();
  bool Expanded() const { return expanded_; }
  // True once the load message has run.
  bool Loaded() const { return loaded_; }
  int PanelHeight() const;

 protected:
  void ViewLoadData() override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  class TViewLink;
  void Build();
  void LayoutTop();
  void pnlTopPaint(QPainter& g);
  dunmere::TQMXComboBox* BoxControl(int box) const;

  std::unique_ptr<dunmere::query::IQueryEnv> env_;
  std::unique_ptr<dunmere::IViewPrompts> prompts_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::query::TDwcbxxcxPresenter> presenter_;
  bool expanded_ = true;
  bool shown_ = false;
  bool loaded_ = false;
  bool filling_ = false;
};
