#pragma once
// The rule-file page the portal embeds through showTaxInfoMgr: the eleven rule files the
// declaration client downloads, the times of their last and latest update, and the toolbar
// button "更新" that updates them under the progress window. GUI thread only.
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <cstdint>

#include "pages/DKDJCustomForm.h"
#include "pages/PageRules.h"
#include "win/window.h"

class QToolButton;
class QTreeView;

namespace bridge::pages {

// The eleven rows; the two stamps are read from the system parameters by Reload.
class TRuleFileModel : public QAbstractTableModel {
 public:
  explicit TRuleFileModel(QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Reads "gzwj_scxxgxsj" and "gzwj_xxgxsj" again and repaints every cell. Throws when the
  // system parameters cannot be had.
  void Reload();
  const TRuleStamps& Stamps() const { return stamps_; }

 private:
  TRuleStamps stamps_;
};

// Headers drawn by the declaration views' header painter.
class TRuleFileHeader : public QHeaderView {
 public:
  explicit TRuleFileHeader(QWidget* parent);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// Rows 30 pixels high with grid lines, the text in the list's font colour.
class TRuleFileDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class Tfrm_TaxInfoMgr : public Tfrm_DKDJCustomForm {
 public:
  explicit Tfrm_TaxInfoMgr(QWidget* owner = nullptr);

  QToolButton* btnDownLoad = nullptr;
  QTreeView* vtMain = nullptr;
  TRuleFileModel* Model() const { return model_; }

  // The base form's skin (skin values and the scheme of the module helper), without the
  // page base's walk.
  void ApplySkin() override;
  // Updates the rule files under the progress window and says whether anything changed.
  void btnDownLoadClick();

 private:
  TRuleFileModel* model_ = nullptr;
};

// The page of showTaxInfoMgr: keeps the application handle as the module's, and makes the
// page a borderless child of the parent window that fills it and follows its resizes, and
// shows it. A parent that is no live window creates nothing and is logged.
void ShowTaxInfoMgr(std::uintptr_t appHandle, win::HWND parent);
// The page shown last (null once it is freed).
Tfrm_TaxInfoMgr* TaxInfoMgrPage();

}  // namespace bridge::pages
