#pragma once
// The declaration detail query (view "01-06-04-00"): the per-employee lines of the
// declarations made, paged, with cascading code boxes and free conditions, the download of
// missing lines before each query and the export into a workbook. The form lays the
// controls out and forwards its events to TSbmxcxPresenter.
#include <memory>
#include <string>

#include <QAbstractTableModel>
#include <QTreeView>

#include "declview/pageviewbase.h"
#include "views/ViewPrompts.h"
#include "views/sbmxcx/SbmxcxPresenter.h"

class QLabel;

namespace dunmere {
class TQMXSpeedButton;
class TQMXComboBox;
class TQMXEdit;
class TQMXUnicodeEdit;
class TgsTesselDateEdit;
namespace jfgzsb {
class TClickLabel;
class TTopPanel;
}  // namespace jfgzsb

namespace sbmxcx {

// The lines of the presenter's page: texts, hints, amounts right-aligned.
class TSbmxcxModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TSbmxcxModel(TSbmxcxPresenter& presenter, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();

 private:
  TSbmxcxPresenter& presenter_;
};

}  // namespace sbmxcx
}  // namespace dunmere

class TfrmSbmxcx : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  // The real surroundings (services of the process).
  TfrmSbmxcx(QWidget* owner, std::string params);
  // Given surroundings and file choices (tests).
  TfrmSbmxcx(QWidget* owner, std::string params, std::unique_ptr<dunmere::sbmxcx::ISbmxcxEnv> env,
             std::unique_ptr<dunmere::IViewPrompts> prompts = nullptr);
  ~TfrmSbmxcx() override;

  dunmere::sbmxcx::TSbmxcxPresenter& Presenter() { return *presenter_; }

  bool SetCurrentPage(int page) override;
  bool ApplyPageSize(std::string_view text) override;

  dunmere::jfgzsb::TTopPanel* pnlTop = nullptr;
  dunmere::TQMXSpeedButton* btnExport = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  dunmere::TgsTesselDateEdit* dtSbyf = nullptr;
  dunmere::TgsTesselDateEdit* dtSbyfEnd = nullptr;
  dunmere::TQMXComboBox* cbbSbjbjg = nullptr;
  dunmere::TQMXComboBox* cbbDwsbbm = nullptr;
  dunmere::TQMXComboBox* cbbZsxmdm = nullptr;
  dunmere::TQMXComboBox* cbbZspmdm = nullptr;
  dunmere::TQMXComboBox* cbbZszmdm = nullptr;
  dunmere::TQMXUnicodeEdit* edtXm = nullptr;
  dunmere::TQMXComboBox* cbbZjlx = nullptr;
  dunmere::TQMXEdit* edtZjhm = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  dunmere::TQMXSpeedButton* btnReset = nullptr;
  QTreeView* vtMain = nullptr;
  dunmere::sbmxcx::TSbmxcxModel* model = nullptr;

  // The handlers the controls run (public for tests).
  void btnSearchClick();
  void btnResetClick();
  void btnExportClick();
  void lblExpandClick();
  void edtZjhmEnter();
  void edtZjhmExit();
  bool Expanded() const { return expanded_; }
  dunmere::TQMXComboBox* BoxControl(dunmere::sbmxcx::TBox box) const;

 protected:
  void ViewLoadData() override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  class TViewLink;
  void Build();
  void FormShow();
  void LayoutTop();
  void pnlTopPaint(QPainter& g);

  std::unique_ptr<dunmere::sbmxcx::ISbmxcxEnv> env_;
  std::unique_ptr<dunmere::IViewPrompts> prompts_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::sbmxcx::TSbmxcxPresenter> presenter_;
  bool expanded_ = true;
  bool shown_ = false;
  // The boxes are filled by the presenter: their change signals wait meanwhile.
  bool filling_ = false;
};
