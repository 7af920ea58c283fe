#pragma once
// The navigation view models the tax-view module builds: the banner's navigation view with
// its channel bar (a list of actions), each action with its visibility, id, caption and
// command, and the menu-bar view of a sub-application's left area. Reference-counted
// interfaces: QueryInterface, AddRef and Release come first, the operations follow in the
// order below (the module that implements them depends on it). A getter of a sub-model
// answers the model its object owns: valid while that object lives (AddRef to keep it).
// Qt-free; main thread only.
#include <string>

namespace corvell {

class IExecPropModel;

// One item of a bar or menu.
class IAction {
 public:
  static constexpr const char* kIID = "{C7CD941E-D119-42CC-B7AF-1886D9C53E62}";
  virtual long QueryInterface(const char* iid, void** out) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual bool GetVisible() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual std::string GetId() = 0;
  virtual std::string GetCaption() = 0;
  // The command the item runs (nullptr: none).
  virtual IExecPropModel* GetExecProp() = 0;

 protected:
  ~IAction() = default;
};

// A bar with items.
class IActionList {
 public:
  static constexpr const char* kIID = "{87B3C406-CB47-4BF3-9750-C0B2A8098811}";
  virtual long QueryInterface(const char* iid, void** out) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  // The action at a zero-based index (nullptr out of range).
  virtual IAction* GetItem(int index) = 0;
  virtual int GetCount() = 0;

 protected:
  ~IActionList() = default;
};

// The whole banner.
class INavigatorViewModel {
 public:
  static constexpr const char* kIID = "{AF00A519-772E-4FD1-9DBE-FE68D6A94C83}";
  virtual long QueryInterface(const char* iid, void** out) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  // The channel bar's actions (nullptr: none).
  virtual IActionList* GetChannelBar() = 0;
  // The class name of the banner the view is meant for ("TAppStandardBanner", a regional
  // banner).
  virtual std::string GetBannerClassName() = 0;

 protected:
  ~INavigatorViewModel() = default;
};

// The left menu area of a sub-application.
class IMenuBarViewModel {
 public:
  static constexpr const char* kIID = "{47B67FE9-F575-496B-A4B9-424F1666B76C}";
  virtual long QueryInterface(const char* iid, void** out) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;

 protected:
  ~IMenuBarViewModel() = default;
};

}  // namespace corvell
