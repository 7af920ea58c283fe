#pragma once
// One employee's insurance detail: the basic data and, per social-insurance agency and unit
// number, the registration and the insurance items ("职工参保明细", modal). The dialog lays
// the controls out and forwards its events to TYgcbxxMxPresenter.
#include <memory>
#include <string>

#include <QAbstractTableModel>
#include <QTreeView>

#include "forms/CustomedDlg.h"
#include "views/ygcbxx/YgcbxxMxPresenter.h"

class QLabel;

namespace dunmere {
class TQMXComboBox;
class TQMXSpeedButton;

namespace ygcbxx {

// The item rows of the chosen registration.
class TYgcbxxMxModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TYgcbxxMxModel(TYgcbxxMxPresenter& presenter, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();

 private:
  TYgcbxxMxPresenter& presenter_;
};

}  // namespace ygcbxx
}  // namespace dunmere

class TfrmYgcbxxMx : public dunmere::Tfrm_CustomedDlg {
  Q_OBJECT

 public:
  // The real surroundings (services of the process).
  TfrmYgcbxxMx(QWidget* owner, std::string djxh, std::string rydjxh);
  // Given surroundings (tests).
  TfrmYgcbxxMx(QWidget* owner, std::string djxh, std::string rydjxh,
               std::unique_ptr<dunmere::ygcbxx::IYgcbxxMxEnv> env);
  ~TfrmYgcbxxMx() override;

  dunmere::ygcbxx::TYgcbxxMxPresenter& Presenter() { return *presenter_; }
  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;

  // Basic data.
  QLabel* lblXm = nullptr;
  QLabel* lblXb = nullptr;
  QLabel* lblZjlx = nullptr;
  QLabel* lblZjhm = nullptr;
  QLabel* lblCsrq = nullptr;
  QLabel* lblNsrsbh = nullptr;
  QLabel* lblGjdq = nullptr;
  // Registration.
  dunmere::TQMXComboBox* cbbSbjbjg = nullptr;
  dunmere::TQMXComboBox* cbbDwsbbm = nullptr;
  QLabel* lblRybh = nullptr;
  QLabel* lblYddh = nullptr;
  QLabel* lblSbhm = nullptr;
  QLabel* lblHjlx = nullptr;
  QLabel* lblTxdz = nullptr;
  QTreeView* vtMain = nullptr;
  dunmere::ygcbxx::TYgcbxxMxModel* model = nullptr;
  dunmere::TQMXSpeedButton* btnClose = nullptr;

  void btnCloseClick();
  void cbbSbjbjgChange();
  void cbbDwsbbmChange();

 protected:
  void FormShow() override;

 private:
  class TViewLink;
  void Build();
  void ViewLoadData();
  static void SetValue(QLabel* label, const std::string& text);

  std::unique_ptr<dunmere::ygcbxx::IYgcbxxMxEnv> env_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::ygcbxx::TYgcbxxMxPresenter> presenter_;
  // The boxes are filled by the presenter: their change signals wait meanwhile.
  bool filling_ = false;
  bool shown_ = false;
};

namespace dunmere {

// Shows the employee's detail modally and frees it.
void ShowYgcbxxMx(const std::string& djxh, const std::string& rydjxh);

// Called with each detail dialog right after it was shown, before its modal loop runs
// (tests act on it and end it with done). Null: none.
void SetYgcbxxMxHook(void (*hook)(TfrmYgcbxxMx& dialog));

}  // namespace dunmere
