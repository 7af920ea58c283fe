#pragma once
// The work-form tabs of the main window: every work form a sub-application shows in the
// work area is a record of gsFormTabsList and a sheet of the tab strip pcWindows (record i
// = sheet i; record 0 and sheet 0 are the home tab). Registration, activation, the change
// handling, closing and removal, the known forms and the navigation caption bar.
//
// A form address in a text is the decimal value of the form's pointer in this process. It
// is only compared with the forms of the records and the known forms, never followed.
// Names are compared cut to the record's 50 characters.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "brantle/workformtab.h"
#include "mainwindow/mainframemsgs.h"
#include "win/window.h"

class QAction;
class QMenu;
class QObject;
class QWidget;
class Tfrm_MainFrame;

namespace corvell {

// Messages to the module forms.
inline constexpr win::UINT WM_FORM_CLOSE_REQUEST = 1280;
inline constexpr win::UINT WM_FORM_BUSY_QUERY = 1331;
inline constexpr win::UINT WM_FORM_ACTIVATED = 1334;
inline constexpr win::UINT WM_FORM_TAB_RECORD = 1335;
// To the main window: close the other work tabs (1365).
inline constexpr win::UINT WM_CLOSE_OTHER_WORK_TABS = CONST_WM_USER_CLOSE_FORMS;

// The operations of later parts the tabs call; the defaults do nothing (or answer the
// neutral result); tests put recording fakes in their place.
struct TFormTabHooks {
  // The environment updater: a page was shown / closed (its sheet index).
  std::function<void(int index)> envUpdaterPageShown;
  std::function<void(int index)> envUpdaterPageClosed;
  // The left menu: the first item whose name's first "|" field is the tab name (nullptr),
  // its deselection, clearing every selection, and the name of a remembered item.
  std::function<void*(const std::string& tabName)> findLeftMenuItem;
  std::function<void(void* item)> deselectMenuItem;
  std::function<void()> clearMenuSelection;
  std::function<std::string(void* item)> menuItemName;
  // The bulletin window hides when it is docked (the portal's bulletin window does not dock
  // yet: nothing); the URL opener's popup hides; the assistant refreshes.
  std::function<void()> closeDockedBulletin;
  std::function<void()> hideUrlPopup;
  std::function<void()> refreshAssistant;
  // The form's answer whether the key (a Qt key combination) is one of its shortcuts; by
  // default an enabled action of the form or of its controls with that shortcut runs.
  std::function<bool(QWidget* form, int key)> isShortCut;
  // A function's display (its node's DISPLAY; false when the node is missing or has no
  // FUNCNAME or DISPLAY), its menu path, whether the container can run it.
  std::function<bool(const std::string& code, std::string& display)> funcDisplay;
  std::function<std::string(const std::string& code)> menuPath;
  std::function<bool(const std::string& code)> isFuncCodeExecutable;
  // A click on a link label of the navigation caption bar (the label).
  std::function<void(QWidget* label)> navLabelClick;
};
TFormTabHooks& FormTabHooks();
void ResetFormTabHooks();

class TWorkFormTabs {
 public:
  explicit TWorkFormTabs(Tfrm_MainFrame& frame);
  TWorkFormTabs(const TWorkFormTabs&) = delete;
  TWorkFormTabs& operator=(const TWorkFormTabs&) = delete;
  ~TWorkFormTabs();

  // The record of a sheet (nullptr when none).
  brantle::TWorkFormTab* Record(int index) const;
  int Count() const;
  int ActiveIndex() const;

  bool RegisterFormTab(QWidget* parent, const std::string& name, bool triggerOnShow, bool closeOthers,
                       const std::string& mode, win::HWND formHandle, const std::string& caption,
                       const std::string& helpFlag, const std::string& prevFunc);
  // target|mode|name|caption|handle[|help flag]; the parameter text gives "CloseOldForm".
  void RegisterShownForm(const std::string& description, const std::string& prevFunc, const std::string& params);
  // The command text: the description under "ModalFormMsg" with "PrevFuncCode", else the text.
  void RegisterShownFormCmd(const std::string& text);
  bool ShowFormInCurrentParent(const std::string& name, win::HWND formHandle);

  int FindTabByName(const std::string& name) const;
  int FindTabByForm(const QWidget* form) const;
  int FindTabByAddress(std::uintptr_t address) const;
  int TabSheetIndexOf(const brantle::TWorkFormTab* rec) const;

  void ActivateTabByName(const std::string& name);
  void ActivateTabByForm(const QWidget* form);
  void KeepOnlyForm(const std::string& text);

  void CloseFormTab(brantle::TWorkFormTab* rec);
  void CloseFormCmd(const std::string& text);
  void CloseFormsExcept(const std::string& name);
  void CloseWorkTabs(bool all, bool noTrigger);
  void ClearFormTabs();
  // The tab-strip commands.
  void CloseActiveTab();
  void CloseSheet(int index);
  void CloseAllSheets();
  void CloseOtherSheets();

  void RemoveFormTab(brantle::TWorkFormTab* rec);
  void RemoveTabByName(const std::string& name);
  void RemoveTabByForm(std::uintptr_t address);
  void FormGone(const std::string& text);

  void SetFormTabCaption(const std::string& name, const std::string& caption);
  void SetTabCaptionCmd(const std::string& text);
  std::int32_t IsActiveFormBusy();

  bool AddKnownForm(QWidget* form);
  void RemoveKnownForm(const void* form);
  bool IsKnownForm(const void* form) const;
  std::string ResolvePrevFunc(const std::string& prevFunc) const;
  void DeselectMenuItem(const std::string& tabName);
  void pcWindowsChange();
  bool FormShortCut(int key);
  void SetNavFuncCaption(const std::string& name, const std::string& caption, const std::string& chain);

  // Activates the sheet; the change handling runs when it already was active (and the
  // change event is attached).
  void ActivateSheet(int index);

  QMenu* pmWindows = nullptr;
  QAction* pmuiCloseModuleForm = nullptr;
  QAction* pmuiCloseAllModuleForm = nullptr;
  QAction* pmuiCloseOthers = nullptr;

 private:
  void ClearNavCaption();
  Tfrm_MainFrame& f_;
  // The receiver of the known forms' destruction (its end disconnects them).
  std::unique_ptr<QObject> context_;
};

// The decimal address of a form as texts carry it.
std::string FormAddress(const void* form);

}  // namespace corvell
