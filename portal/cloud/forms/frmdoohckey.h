#pragma once
// The tree decorator (TDoohckeyMgr / TBaseDoohckey, unit f_doohckey): gives a QTreeWidget the
// portal's list look (header fill and edges, odd rows shaded, a one-pixel border, full-row
// selection, the skin's system font, rows and header 30 pixels high) and, as asked, sorting
// by a header click and check-to-select.
//
// The tree keeps its own behaviour: the decorator's item delegate wraps the tree's own one
// (painting, sizes, editors and check boxes go through to it after the decorator's part),
// its event filter lets every event through to the tree, and the tree's own connections
// stay. Removing the decorator (also when a known tree is decorated again) puts the tree's
// own delegate and header style back and drops the decorator's filter and connections, so
// a tree never has more than one decorator.
//
// One manager per process (TDoohckeyMgr::Instance()); a decorator lives until its tree is
// destroyed. Colours are $00BBGGRR values.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAbstractItemDelegate;
class QEvent;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvell::cloud {

inline constexpr std::uint32_t kDoohckeyHeaderFill = 15987699;  // header cells
inline constexpr std::uint32_t kDoohckeyHeaderEdge = 14277082;  // their right and bottom edge
inline constexpr std::uint32_t kDoohckeyOddRow = 16119285;      // rows with an odd index
inline constexpr std::uint32_t kDoohckeyBorder = 14277081;      // the tree's border
inline constexpr int kDoohckeyRowHeight = 30;                   // node and header height

class TDoohckeyMgr;
class TDoohckeyDelegate;

class TBaseDoohckey : public QObject {
 public:
  // excludedColumns: column numbers that do not sort, separated by "|".
  TBaseDoohckey(TDoohckeyMgr* mgr, QTreeWidget* tree, bool checkToSelect, bool sortable,
                std::string excludedColumns = "0");
  ~TBaseDoohckey() override;

  // Applies the look and puts the decorator's handlers around the tree's own.
  void Install();
  // Puts the tree's own delegate and header style back; drops filter and connections.
  void Remove();
  bool Installed() const { return installed_; }

  QTreeWidget* Tree() const { return tree_; }
  TDoohckeyMgr* Mgr() const { return mgr_; }
  bool Sortable() const { return sortable_; }
  bool CheckToSelect() const { return checkToSelect_; }
  const std::string& ExcludedColumns() const { return excluded_; }
  void SetOptions(bool checkToSelect, bool sortable);
  bool IsExcluded(int column) const;
  // The sort column (-1: none) and direction.
  int SortColumn() const { return sortColumn_; }
  Qt::SortOrder SortDirection() const { return direction_; }
  // Whether the column is painted in white of its own rather than its parent's colour
  // (the sort column).
  bool ColumnWhite(int column) const;

  // The handlers, as the tree's events call them.
  void HeaderClick(int column);           // a left click on a header section
  void Checked(QTreeWidgetItem* item);    // check-to-select: a node's check box changed
  void Change();                          // check-to-select: the selection changed

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  friend class TDoohckeyMgr;
  friend class TDoohckeyDelegate;
  void ApplyLook();
  void TreeGone() { treeGone_ = true; }

  TDoohckeyMgr* mgr_ = nullptr;
  bool sortable_ = false;
  bool checkToSelect_ = false;
  std::string excluded_;
  QPointer<QTreeWidget> tree_;
  // The tree's own: its item delegate and its header's style sheet.
  QPointer<QAbstractItemDelegate> keptDelegate_;
  QString keptHeaderStyleSheet_;
  // The decorator's: its delegate, filter target and connections.
  TDoohckeyDelegate* delegate_ = nullptr;
  QPointer<QObject> filtered_;
  std::vector<QMetaObject::Connection> connections_;
  bool installed_ = false;
  bool treeGone_ = false;

  int pressedSection_ = -1;
  bool expectFlip_ = false;  // the header turns its own indicator after a click
  bool reasserting_ = false;
  bool syncing_ = false;
  int sortColumn_ = -1;
  Qt::SortOrder direction_ = Qt::AscendingOrder;
  std::vector<int> whiteColumns_;
};

class TDoohckeyMgr {
 public:
  // The process's manager, made on first use.
  static TDoohckeyMgr& Instance();
  ~TDoohckeyMgr();

  // Decorates the tree: a tree already known gets its own handlers back and the decorator
  // installed again; otherwise a new decorator (excluded columns "0") is added.
  TBaseDoohckey* Decorate(QTreeWidget* tree, bool checkToSelect, bool sortable);
  TBaseDoohckey* Find(const QTreeWidget* tree) const;
  // The decorators of living trees.
  std::size_t Count() const;

 private:
  void Forget(TBaseDoohckey* decorator);
  std::vector<std::unique_ptr<TBaseDoohckey>> list_;
};

}  // namespace corvell::cloud
