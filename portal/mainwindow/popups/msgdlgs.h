#pragma once
// The detail variants of the core library's numbered message box: a rich-text detail and
// an HTML detail (a text, a file, an address, or a solution page built from JSON).
#include <string>

#include "brantle/msgdlg.h"

class QLabel;
class QTextEdit;
class QWidget;

namespace corvell {

class TVuskBrowser;

// The online help's function (the portal's assistant).
inline constexpr const char* kOnlineHelpFuncCode = "01004-02-02";

class Tfrm_MsgDlgRich : public brantle::ui::Tfrm_MsgDlg {
 public:
  Tfrm_MsgDlgRich(QWidget* owner, int kind);
  std::string GetDetailMsg() const override;
  void SetDetailMsg(const std::string& text) override;
  QTextEdit* moInfo = nullptr;
};

class Tfrm_MsgDlgHtml : public brantle::ui::Tfrm_MsgDlg {
 public:
  Tfrm_MsgDlgHtml(QWidget* owner, int kind);
  ~Tfrm_MsgDlgHtml() override;
  std::string ShowDetailCaption() const override;
  std::string HideDetailCaption() const override;
  std::string GetDetailMsg() const override;
  void SetDetailMsg(const std::string& text) override;
  int DetailPanelHeight() const override;
  void LayoutDialog() override;

  // Hides the dialog, runs the online help and shows the dialog again.
  void RunOnlineHelp();
  bool Solution() const { return solution_; }
  const std::string& GeneratedFile() const { return generatedFile_; }

  TVuskBrowser* moInfo = nullptr;
  QWidget* pnlHelpOnline = nullptr;
  QLabel* btnHelpOnline = nullptr;

 protected:
  void DetailToggled(bool shown) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WriteSolutionPage();
  std::string detailText_;
  bool solution_ = false;
  std::string generatedFile_;
};

// Makes these the core library's rich and HTML message dialogs.
void InstallMsgDlgFactories();

}  // namespace corvell
