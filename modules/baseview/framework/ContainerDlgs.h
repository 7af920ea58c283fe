#pragma once
// Ashlow's page containers, both on the view modules' skinned dialog:
//  - TFlowContainerDlg: a wizard; the title label `lbl_title` over the page panel
//    `pnl_frame`, the buttons "btn_Prev" and "btn_Next" in the bottom bar. The current
//    page's TFlowModuleInfo sets the title, the buttons and the dialog's size.
//  - TPageContainerDlg: one page at a time in `pnl_client` (the login dialog).
// A page name that was never registered changes nothing. Closing answers OK when the value
// object's "ModalResult" is "1" (any case), else Cancel.
#include <QPointer>

#include <string_view>

#include "forms/CustomDlgNew.h"
#include "framework/ContainerIntf.h"

class QLabel;

namespace dunmere {
class TQMXSpeedButton;
}

namespace ashlow {

// The modal result the value object asks for (corvell::mrOk or corvell::mrCancel).
int ModalResultOf(baseservice::IDataVO* value);

// The page created from the class registered under the name; null when none is registered.
QWidget* CreateRegisteredPage(std::string_view name);

class TFlowContainerDlg : public dunmere::Tfrm_CustomDlgNew, public IFlowContainerView {
 public:
  explicit TFlowContainerDlg(QWidget* owner = nullptr);
  ~TFlowContainerDlg() override;

  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override;
  int32_t AddRef() noexcept override { return 1; }
  int32_t Release() noexcept override { return 1; }

  void GetDataVO(sorrel::Ref<baseservice::IDataVO>& value) override { value = dataVO_; }
  void RegisterView(std::string_view name, const declview::ViewClass* pageClass) override;
  void ShowView(std::string_view name) override;
  void RefreshModuleInfo() override;
  void CloseContainer() override;

  QWidget* CurrentPage() const { return current_; }
  // The buttons' steps.
  void btn_NextClick();
  void btn_PrevClick();

  QWidget* pnl_title = nullptr;
  QLabel* lbl_title = nullptr;
  QWidget* pnl_frame = nullptr;
  dunmere::TQMXSpeedButton* btn_Prev = nullptr;
  dunmere::TQMXSpeedButton* btn_Next = nullptr;

 private:
  IFlowPageView* CurrentFlowPage() const;
  void RunButtonStep(dunmere::TQMXSpeedButton* button, const char* where, bool next);

  sorrel::Ref<baseservice::IDataVO> dataVO_;
  QPointer<QWidget> current_;
};

class TPageContainerDlg : public dunmere::Tfrm_CustomDlgNew, public IContainerView {
 public:
  explicit TPageContainerDlg(QWidget* owner = nullptr);
  ~TPageContainerDlg() override;

  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override;
  int32_t AddRef() noexcept override { return 1; }
  int32_t Release() noexcept override { return 1; }

  void GetDataVO(sorrel::Ref<baseservice::IDataVO>& value) override { value = dataVO_; }
  void RegisterView(std::string_view name, const declview::ViewClass* pageClass) override;
  void ShowView(std::string_view name) override;
  void CloseContainer() override;

  QWidget* CurrentPage() const { return current_; }

 private:
  sorrel::Ref<baseservice::IDataVO> dataVO_;
  QPointer<QWidget> current_;
};

}  // namespace ashlow
