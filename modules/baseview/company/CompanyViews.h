#pragma once
// The company login and the company manager: one local company becomes current after the
// operator's login (`TCompanyLoginAction`), through the security check of the registration
// wizard; the manager `TfrmCompMgr` ("单位管理") lists the local companies with search,
// remark, add, delete and "进入".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/kjywr.h"
#include "forms/CustomDlgNew.h"

class QLabel;
class QTableWidget;
class QTableWidgetItem;

namespace dunmere {
class TQMXEdit;
class TQMXSpeedButton;
}  // namespace dunmere

namespace ashlow {

// The manager's message that has the portal's work forms refresh (WM_USER + 101).
inline constexpr win::UINT WM_COMPMGR_NOTIFY_FORMS = 1125;

// Runs the manager for the parameter text ("compmgr_mode" "1": opened by the host, delete
// shown, the current company's row without "进入"; "0": opened by the login); true when it
// closed with OK. A manager already open is cancelled first.
bool ShowCompanyManager(std::string_view params);
// Makes the local company of exactly that registration number current (the payer record
// and the portal's current company); false when there is none.
bool SelectCompany(std::string_view djxh);

class TCompanyLoginAction {
 public:
  static TCompanyLoginAction& Instance();
  // The number of local companies (0 when they cannot be read).
  int HasCompanies();
  // The only company, else the one of the start-up taxpayer number, else the manager.
  bool LoginDefault();
  // The security check of the unit ("flow_type" "login"); on OK the unit becomes current.
  bool LoginCompany(const baseservice::TKjywrEntity& unit);
  // The first local company becomes current; false when there is none.
  bool SelectFirstCompany();
  // The manager in mode "0".
  bool ShowCompanyManager();
};

class TfrmCompMgr : public dunmere::Tfrm_CustomDlgNew {
 public:
  explicit TfrmCompMgr(QWidget* owner = nullptr);
  ~TfrmCompMgr() override;
  static TfrmCompMgr* Current();

  void SetParams(std::string_view params);
  const std::string& Mode() const { return mode_; }
  void Search();
  void AddClick();
  void DeleteClick();
  // A click on a cell: "备注" starts editing, "操作" enters the company.
  void CellClick(int row, int column);
  const std::vector<baseservice::TKjywrEntity>& Companies() const { return companies_; }

  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;

  dunmere::TQMXEdit* edtNSRMC = nullptr;
  dunmere::TQMXEdit* edtNSRSBH = nullptr;
  dunmere::TQMXSpeedButton* btnQuery = nullptr;   // "查 询"
  dunmere::TQMXSpeedButton* btnAdd = nullptr;     // "添加"
  dunmere::TQMXSpeedButton* btnDelete = nullptr;  // "删除"
  QTableWidget* grdCompany = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool IsCurrentRow(int row) const;
  void RemarkChanged(QTableWidgetItem* item);
  void BringToFront();

  std::string params_;
  std::string mode_;
  std::vector<baseservice::TKjywrEntity> companies_;
  bool filling_ = false;
};

}  // namespace ashlow
