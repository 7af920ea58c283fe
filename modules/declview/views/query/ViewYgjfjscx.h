#pragma once
// 员工缴费基数查询 (view "01-06-02-00"): the employees' contribution bases, paged, with name,
// document type and number conditions and the export. The first opening of a run fetches
// the newest bases in the employee service's background job while the application waits,
// at most the staff update limit. The form lays the controls out and forwards to
// TYgjfjscxPresenter.
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "declview/pageviewbase.h"
#include "views/ViewPrompts.h"
#include "views/query/QueryPresenters.h"

class QPainter;
class QTimer;
class QTreeView;

namespace dunmere {
class TQMXSpeedButton;
class TQMXComboBox;
class TQMXEdit;
class TQMXUnicodeEdit;
namespace jfgzsb {
class TClickLabel;
class TTopPanel;
}  // namespace jfgzsb
namespace query {
class TQueryModel;
}
}  // namespace dunmere

class TfrmYgjfjscx : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  TfrmYgjfjscx(QWidget* owner, std::string params);
  TfrmYgjfjscx(QWidget* owner, std::string params, std::unique_ptr<dunmere::query::IQueryEnv> env,
               std::unique_ptr<dunmere::IViewPrompts> prompts = nullptr);
  ~TfrmYgjfjscx() override;

  dunmere::query::TYgjfjscxPresenter& Presenter() { return *presenter_; }
  bool SetCurrentPage(int page) override;
  bool ApplyPageSize(std::string_view text) override;

  dunmere::jfgzsb::TTopPanel* pnlTop = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  dunmere::TQMXSpeedButton* btnExport = nullptr;
  dunmere::TQMXUnicodeEdit* edtXm = nullptr;
  dunmere::TQMXComboBox* cbbZjlx = nullptr;
  dunmere::TQMXEdit* edtZjhm = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  dunmere::TQMXSpeedButton* btnReset = nullptr;
  QTreeView* vtMain = nullptr;
  dunmere::query::TQueryModel* model = nullptr;
  QTimer* tmrInit = nullptr;

  void btnSearchClick();
  void btnResetClick();
  void btnExportClick();
  void lblExpandClick();
  void edtZjhmEnter();
  void edtZjhmExit();
  bool Expanded() const { return expanded_; }
  // True once the first timer tick has listed the rows (after the download, when one ran).
  bool Loaded() const { return loaded_; }
  bool Blocked() const { return blocked_; }
  int PanelHeight() const;

 protected:
  void StaffDataUpdated() override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  class TViewLink;
  void Build();
  void LayoutTop();
  void pnlTopPaint(QPainter& g);
  void tmrInitTimer();
  void Block();
  void Unblock();

  std::unique_ptr<dunmere::query::IQueryEnv> env_;
  std::unique_ptr<dunmere::IViewPrompts> prompts_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::query::TYgjfjscxPresenter> presenter_;
  QTimer* wait_ = nullptr;
  std::vector<QPointer<QWidget>> disabled_;
  int64_t handle_ = 0;
  bool expanded_ = true;
  bool shown_ = false;
  bool loaded_ = false;
  bool blocked_ = false;
};
