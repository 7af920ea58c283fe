#pragma once
// The page forms of Ashlow's dialogs and the small helpers every page uses.
//  - TFlowPageForm: a wizard page (IFlowPageView) with its TFlowModuleInfo; its DoNext runs
//    the page's step once at a time (a second DoNext while one runs does nothing).
//  - TContainerPageForm: a page of a plain container (IContainerPageView).
//  - TLinkLabel: a label that answers clicks.
//  - CreatePage<T>: a page class's create function for the view registry.
#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "declview/frame.h"
#include "framework/ContainerIntf.h"
#include "framework/FlowModuleInfo.h"
#include "win/widgets.h"

namespace dunmere {
class TQMXEdit;
}

namespace ashlow {

// The host UI service's information message. Throws when the service cannot be had.
void ShowInformation(std::string_view text);

// Runs the step; an exception is logged with LogText as "[where]" + its message and ends
// there. Answers false when the step failed.
bool Guarded(std::string_view where, const std::function<void()>& step) noexcept;

// The edit's text, trimmed; "" while it shows the placeholder.
std::string EnteredText(const dunmere::TQMXEdit* edit, std::string_view placeholder);
// Switches the password look of an edit (on: masked, font "Wingdings"; off: plain, font
// "微软雅黑"); nothing when the font already has that name.
void SetPasswordLook(dunmere::TQMXEdit* edit, bool on);
// Wires the placeholder to the edit's enter and exit events and puts it in now.
void AttachPlaceholder(dunmere::TQMXEdit* edit, std::string placeholder);

// The platform's wait box with the text while the scope lasts (closed on every path).
class TWaitBoxScope {
 public:
  explicit TWaitBoxScope(std::string_view text);
  ~TWaitBoxScope();
  TWaitBoxScope(const TWaitBoxScope&) = delete;
  TWaitBoxScope& operator=(const TWaitBoxScope&) = delete;
};

// The edit's text as typed, or "" while it shows the placeholder.
std::string RawEntry(const dunmere::TQMXEdit* edit, std::string_view placeholder);

// The sub-application's "Images/top_logo.png", when present, as the dialog's title image.
void LoadTitleImage(QWidget* dialog);

class TLinkLabel : public QLabel {
 public:
  TLinkLabel(const char* name, std::string_view text, QWidget* parent);
  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TFlowPageForm : public QWidget, public IFlowPageView {
 public:
  explicit TFlowPageForm(QWidget* parent = nullptr);
  ~TFlowPageForm() override;

  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override;
  int32_t AddRef() noexcept override { return 1; }
  int32_t Release() noexcept override { return 1; }

  TFlowModuleInfo* GetModuleInfo() override { return moduleInfo_.get(); }
  void SetContainer(IFlowContainerView* container) override;
  void DoPrev() override;
  // Runs NextStep unless a DoNext of this page is running; its failures reach the caller.
  void DoNext() override;

  IFlowContainerView* Container() const { return container_; }
  // The container's value object (null without a container).
  sorrel::Ref<baseservice::IDataVO> DataVO() const;
  // Closes the page; it is freed afterwards.
  void ClosePage();

 protected:
  // The page's own parts.
  virtual void ContainerSet() {}
  virtual void NextStep() {}
  virtual void PrevStep() {}

 private:
  std::unique_ptr<TFlowModuleInfo> moduleInfo_;
  IFlowContainerView* container_ = nullptr;
  bool inNext_ = false;
  bool inPrev_ = false;
};

class TContainerPageForm : public QWidget, public IContainerPageView {
 public:
  explicit TContainerPageForm(QWidget* parent = nullptr);

  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override;
  int32_t AddRef() noexcept override { return 1; }
  int32_t Release() noexcept override { return 1; }

  void SetContainer(IContainerView* container) override;
  IContainerView* Container() const { return container_; }
  sorrel::Ref<baseservice::IDataVO> DataVO() const;

 protected:
  virtual void ContainerSet() {}

 private:
  IContainerView* container_ = nullptr;
};

// A page class's create function: the page without owner, answered by its handle.
template <class T>
win::HWND CreatePage(QWidget* /*owner*/, std::string_view /*params*/) {
  return win::HandleOf(new T());
}

}  // namespace ashlow
