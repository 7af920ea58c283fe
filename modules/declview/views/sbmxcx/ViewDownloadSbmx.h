#pragma once
// "下载申报明细": the declared records still without their per-employee lines, and the
// download of those lines. The dialog lays the controls out and forwards to
// TDownloadSbmxPresenter.
#include <memory>

#include <QAbstractTableModel>
#include <QTreeView>

#include "forms/CustomedDlg.h"
#include "views/sbmxcx/SbmxcxPresenter.h"

namespace dunmere {
class TQMXSpeedButton;

namespace sbmxcx {

class TDownloadSbmxModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TDownloadSbmxModel(TDownloadSbmxPresenter& presenter, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  TDownloadSbmxPresenter& presenter_;
};

}  // namespace sbmxcx
}  // namespace dunmere

class TfrmDownloadSbmx : public dunmere::Tfrm_CustomedDlg {
  Q_OBJECT

 public:
  // The surroundings stay the caller's.
  TfrmDownloadSbmx(QWidget* owner, dunmere::sbmxcx::ISbmxcxEnv& env, nlohmann::json records);
  ~TfrmDownloadSbmx() override;

  dunmere::sbmxcx::TDownloadSbmxPresenter& Presenter() { return *presenter_; }

  QTreeView* vtMain = nullptr;
  dunmere::sbmxcx::TDownloadSbmxModel* model = nullptr;
  dunmere::TQMXSpeedButton* btnDownload = nullptr;
  dunmere::TQMXSpeedButton* btnCancel = nullptr;

  void btnDownloadClick();
  void btnCancelClick();

 private:
  dunmere::sbmxcx::ISbmxcxEnv& env_;
  std::unique_ptr<dunmere::sbmxcx::TDownloadSbmxPresenter> presenter_;
};

namespace dunmere::sbmxcx {

// Shows the download dialog modally over the records; true when it ended with a download.
bool ShowDownloadSbmx(ISbmxcxEnv& env, const nlohmann::json& records, QWidget* owner = nullptr);

// Called with each download dialog right after it was shown, before its modal loop runs
// (tests act on it and end it). Null: none.
void SetDownloadSbmxHook(void (*hook)(TfrmDownloadSbmx& dialog));

}  // namespace dunmere::sbmxcx
