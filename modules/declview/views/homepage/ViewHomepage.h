#pragma once
// The declaration client's home page (view "01-01-01-00"): a grid of tiles from the
// region's layout file, each opening a portal function, and the client's start-up chores
// (employer refresh, hidden menus, the newest notice, the promotion program).
#include <functional>
#include <string>
#include <vector>

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "baseservice/operatornotice.h"
#include "declview/viewbase.h"
#include "views/homepage/HomepageLayout.h"

class QTimer;

namespace dunmere {

// A plain white panel whose paint, mouse move and click go to the page.
class TVuskPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TVuskPanel(QWidget* parent);
  std::function<void(QPainter&)> OnPaint;
  std::function<void(int x, int y)> OnMouseMove;
  std::function<void()> OnClick;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool pressed_ = false;
};

// A tile's picture or label; a click goes to the page when it has a handler.
class TTileLabel : public QLabel {
  Q_OBJECT
 public:
  TTileLabel(QWidget* parent, int tag) : QLabel(parent), Tag(tag) {}
  int Tag;
  std::function<void(TTileLabel*)> OnClick;
  bool IsImage = false;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool pressed_ = false;
};

}  // namespace dunmere

class TfrmHomepage : public Tfrm_ViewBase {
  Q_OBJECT

 public:
  TfrmHomepage(QWidget* owner, std::string params);
  ~TfrmHomepage() override;

  nlohmann::json Tiles = nlohmann::json::array();
  int LastPanelWidth = 0;
  std::string Zsms = "00";
  std::string LastDjxh;

  dunmere::TVuskPanel* pnlBody = nullptr;
  QLabel* lbl3 = nullptr;
  QLabel* img6 = nullptr;
  QTimer* tmrSysInit = nullptr;

  // Reads the layout file for the current area and rebuilds the tiles.
  void LoadLayout();
  // Rebuilds the tiles from a built layout (what LoadLayout does after reading the file);
  // a result that was not reset keeps the tiles there are.
  void ApplyLayout(const dunmere::homepage::TLayoutResult& layout);
  // The parts of a layout the page measures: picture sizes and label heights.
  dunmere::homepage::TLayoutInput LayoutInput(std::string areaCode, std::string subAppFolder) const;
  void HideMenus();
  // When the current payer changed: its registration number current, its tax office's rule
  // file, the registration download, the rule update and the employees' update. A refresh
  // asked while one runs does nothing.
  void RefreshRegistrationData();
  void ShowLatestNotice();
  void StartPromotionOnce();
  bool RefreshRunning() const { return refreshing_; }
  // The employees' update popup; replaceable for tests (default: ShowUpdateYgcbxx).
  std::function<bool(int mode, const std::string& caption)> UpdateEmployees;
  // Shows the newest unread notice; replaceable for tests (default: showMsgInfo).
  std::function<void(const baseservice::TTzggEntity&)> ShowNotice;
  // Opens a portal function; replaceable for tests (default: the platform manager).
  std::function<void(const dunmere::homepage::TFunction&)> OpenFunction;
  // The tile controls of the current layout (children of pnlBody), for tests.
  QObject* TileControls() const { return tileControls_; }
  int HoverRepaints() const { return hoverRepaints_; }

  // Starts a program detached with its arguments apart; true when it started. The
  // promotion program starts while the page is created, so the start is one for every
  // page: replaceable for tests (empty: the platform layer's process start).
  using TProgramStart = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
  static void SetProgramStart(TProgramStart start);

 protected:
  void ViewActivated() override;
  void StaffDataUpdated() override {}
  void resizeEvent(QResizeEvent* e) override;

 private:
  void FormCreate();
  void tmrSysInitTimer();
  void pnlBodyPaint(QPainter& g);
  void pnlBodyMouseMove(int x, int y);
  void pnlBodyClick();
  void ControlClick(dunmere::TTileLabel* sender);
  void Open(const dunmere::homepage::TFunction& f);

  QObject* tileControls_ = nullptr;
  int hoverRepaints_ = 0;
  bool refreshing_ = false;
};
