#pragma once
// The core library's numbered message box with a detail area: the message, an OK button and
// a detail button that shows and hides a detail panel. Its detail variants (rich text and
// HTML) are made by the factories the portal sets at start. Main thread only.
#include <QDialog>

#include <functional>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;

namespace brantle::ui {

// Detail kinds: 0 rich text; 1 an HTML text, 2 a file path, 3 an address, 4 a JSON solution.
inline constexpr int kMsgDetailRich = 0;
inline constexpr int kMsgDetailHtmlText = 1;
inline constexpr int kMsgDetailHtmlFile = 2;
inline constexpr int kMsgDetailHtmlUrl = 3;
inline constexpr int kMsgDetailSolution = 4;

class Tfrm_MsgDlg : public QDialog {
 public:
  Tfrm_MsgDlg(QWidget* owner, int kind);
  ~Tfrm_MsgDlg() override;

  int Kind() const { return kind_; }
  void SetMessage(const std::string& text, const std::string& caption);
  void SetParams(const std::string& params) { params_ = params; }
  const std::string& Params() const { return params_; }

  // The numbered slots of the box's variants.
  // 61 and 62: the detail button's captions while the detail is hidden and shown.
  virtual std::string ShowDetailCaption() const;
  virtual std::string HideDetailCaption() const;
  // 63 and 64: the detail text.
  virtual std::string GetDetailMsg() const;
  virtual void SetDetailMsg(const std::string& text);
  // 68: the detail panel's height.
  virtual int DetailPanelHeight() const;
  // 69: lays out the dialog (the detail button's caption, the panel's height).
  virtual void LayoutDialog();

  // The detail button.
  void ToggleDetail();
  bool DetailShown() const { return detailShown_; }

  QLabel* lblMessage = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnDetail = nullptr;
  // The control that shows beside the detail button (a "do not show again" choice).
  QWidget* ctlBesideDetail = nullptr;
  // The detail panel the variants fill.
  QWidget* pnlDetail = nullptr;

 protected:
  // Called after the detail panel was shown or hidden.
  virtual void DetailToggled(bool shown) {}

 private:
  int kind_;
  std::string params_;
  std::string detail_;
  bool detailShown_ = false;
};

using TMsgDlgFactory = std::function<Tfrm_MsgDlg*(QWidget* owner, int kind)>;
// The rich and the HTML detail dialog (empty until the portal sets them: the plain box).
TMsgDlgFactory& varMsgDlgRich();
TMsgDlgFactory& varMsgDlgHtml();

// A box with a detail area: kind 0 takes the rich dialog, 1 to 4 the HTML one. Shows it
// modally; the dialog's result (QDialog::Accepted or Rejected).
int ShowMsgDlgDetail(const std::string& text, const std::string& caption, const std::string& detail, int kind,
                     const std::string& params);
// Replaces the modal showing (tests; nullptr restores exec()).
void SetMsgDlgRunner(std::function<int(Tfrm_MsgDlg&)> runner);

}  // namespace brantle::ui
