/*
 * Keeps the work forms' tabs as two parallel lists, the tab records in the host state and the
 * sheets of the tab strip, matched by index. RegisterFormTab appends a record and its sheet;
 * activating a sheet runs pcWindowsChange, which brings the form to the front and refreshes the
 * caption, help and close commands. Closing has two parts: CloseFormTab asks a living form to
 * close, and RemoveFormTab drops the record and sheet and picks the next one. Form pointers are
 * checked against the known-forms list before they are followed. Closing loops run downwards,
 * because a removal shifts the later indexes.
 */
#include "mainwindow/assistant/pipkinhelper.h"
#include "mainwindow/formtabs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <exception>
#include <vector>

#include "brantle/datavo.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/envupdate.h"
#include "menubar/MenuBar.h"
#include "tabstrip/TabStrip.h"
#include "win/text.h"
#include "win/widgets.h"

namespace corvell {

namespace {

using brantle::TabText;
using brantle::TWorkFormTab;

using win::Trim;

std::string Lower(std::string_view s) { return win::AsciiLower(s); }

// A name as the record holds it.
std::string_view CutName(std::string_view name) { return brantle::CutToChars(name, brantle::kTabNameChars); }

// The result has at least one element, even for empty text, so callers may read element 0
// unchecked. Empty fields are kept: "a||b" gives "a", "" and "b".
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto p = s.find(sep, start);
    out.emplace_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) return out;
    start = p + 1;
  }
}

// A decimal number (0 when the text is not one).
std::uintptr_t NumberOf(std::string_view s) {
  // The whole text must be digits: "12a", empty text and a number too large for the type all give
  // 0, which callers treat as no address.
  std::uintptr_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : 0;
}

// The name and form address of a two-field text.
std::pair<std::string, std::uintptr_t> TwoFields(const std::string& text) {
  // "Orders|4096" gives the name "Orders" and address 4096; without a second field the address is
  // 0.
  const auto f = Split(text, '|');
  return {Trim(f[0]), f.size() > 1 ? NumberOf(Trim(f[1])) : 0};
}

std::vector<std::unique_ptr<TWorkFormTab>>& Tabs() { return HostState().gsFormTabsList; }

void Process(int times = 1) {
  auto& hooks = MainFrameHooks();
  for (int i = 0; i < times; ++i)
    if (hooks.processMessages) hooks.processMessages();
}

// Runs fn with the tab strip's change event detached; restores the previous state.
template <typename Fn>
void Detached(TTabStrip* strip, Fn&& fn) {
  // The earlier state is remembered instead of assuming it was attached, so nested uses leave the
  // event detached until the outermost one ends. The catch restores it for a throwing fn too.
  const bool was = strip->ChangeAttached();
  strip->SetChangeAttached(false);
  try {
    fn();
  } catch (...) {
    strip->SetChangeAttached(was);
    throw;
  }
  strip->SetChangeAttached(was);
}

// Only a direct child counts; a null form or parent gives false.
bool IsChildOf(const QWidget* form, const QWidget* parent) { return parent && form && form->parentWidget() == parent; }

// A caption label of the navigation caption bar: reports clicks to the hook.
class TNavLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // Set by SetNavFuncCaption for captions that can be opened; while false, clicks are ignored.
  bool link = false;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (!link || event->button() != Qt::LeftButton) return;
    // The hook runs inside RunHandler under the handler's name and is looked up at the time of the
    // click, so a replaced hook takes effect on existing labels.
    Tfrm_MainFrame::RunHandler("lblNavFuncMenuClick", [this] {
      if (auto& click = FormTabHooks().navLabelClick) click(this);
    });
  }
};

}  // namespace

// Decimal text, the same form NumberOf reads back, so an address written here can return in a
// command text.
std::string FormAddress(const void* form) { return std::to_string(reinterpret_cast<std::uintptr_t>(form)); }

namespace {

// Builds the stock hooks. Those that need the main window or the container fetch it at call time
// and give an empty answer or do nothing while there is none, so the hooks may be built before
// either exists.
TFormTabHooks DefaultFormTabHooks() {
  TFormTabHooks h;
  h.envUpdaterPageShown = [](int index) { NotifyEnvUpdateTab(index, false); };
  h.envUpdaterPageClosed = [](int index) {
    if (auto& up = MainFrameHooks().envUpdaterPageClosed) up(index);
  };
  h.findLeftMenuItem = [](const std::string& tabName) -> void* {
    Tfrm_MainFrame* f = MainFrame();
    return f ? f->FindLeftMenuItemByName(tabName) : nullptr;
  };
  h.deselectMenuItem = [](void* item) {
    if (item) static_cast<TTvMenuItem*>(item)->SetSelected(false);
  };
  h.clearMenuSelection = [] {
    if (Tfrm_MainFrame* f = MainFrame(); f && f->mnbrLeftMenu) f->mnbrLeftMenu->Menus().ClearSelection();
  };
  h.menuItemName = [](void*) { return std::string(); };
  h.closeDockedBulletin = [] {};
  h.hideUrlPopup = [] {};
  h.refreshAssistant = [] { GetPipkinHelper().Pipkin().RefreshPipkin(); };
  // The form's shortcuts are its enabled actions (its own and those of its controls): the
  // first whose shortcut is the key runs.
  h.isShortCut = [](QWidget* form, int key) {
    if (!form) return false;
    const QKeySequence sequence(key);
    // Actions owned as child objects come first, then those merely attached to child widgets. An
    // action may be listed twice, which does no harm because the first match returns.
    QList<QAction*> actions = form->actions() + form->findChildren<QAction*>();
    for (const QWidget* w : form->findChildren<QWidget*>()) actions += w->actions();
    for (QAction* a : actions) {
      if (a->isEnabled() && a->shortcuts().contains(sequence)) {
        a->trigger();
        return true;
      }
    }
    return false;
  };
  h.funcDisplay = [](const std::string& code, std::string& display) {
    const brantle::TFuncNode* node = brantle::GetFuncConfigHash(brantle::ConvertToFuncCode(code));
    // On failure display is left untouched; a node counts only when it has both a function name
    // and a display text.
    if (!node || node->Record().FUNC_NAME.str().empty() || node->Record().DISPLAY.str().empty()) return false;
    display = node->Record().DISPLAY.str();
    return true;
  };
  h.menuPath = [](const std::string& code) {
    TAppContainer* c = GetAppContainer();
    return c ? c->GetMenuPath(code) : std::string();
  };
  h.isFuncCodeExecutable = [](const std::string& code) {
    TAppContainer* c = GetAppContainer();
    return c && c->IsFuncCodeExecutable(code);
  };
  h.navLabelClick = [](QWidget*) {};
  return h;
}

}  // namespace

// The hooks are built on first use, and callers get the shared object itself, so assigning to a
// member replaces that hook for later calls.
TFormTabHooks& FormTabHooks() {
  static TFormTabHooks hooks = DefaultFormTabHooks();
  return hooks;
}

void ResetFormTabHooks() { FormTabHooks() = DefaultFormTabHooks(); }

TWorkFormTabs::TWorkFormTabs(Tfrm_MainFrame& frame) : f_(frame), context_(std::make_unique<QObject>()) {
  TTabStrip* strip = f_.pcWindows;
  // Sheet 0 has to exist before the first form registers, since RegisterFormTab attaches the first
  // record to it instead of adding a sheet.
  if (strip->count() == 0) strip->AddSheet(QString(), nullptr, QString());
  strip->OnChange = [this] { pcWindowsChange(); };
  strip->OnDoubleClick = [this] { CloseActiveTab(); };
  // A right press activates the sheet under the mouse, so that the popup menu's close command,
  // which works on the active tab, hits the tab that was pressed.
  strip->OnRightPress = [this](int index) { ActivateSheet(index); };
  strip->OnCloseButton = [this](int index) { CloseSheet(index); };
  pmWindows = new QMenu(strip);
  pmuiCloseModuleForm = pmWindows->addAction(QString::fromUtf8("关闭"));
  pmuiCloseAllModuleForm = pmWindows->addAction(QString::fromUtf8("关闭所有窗口"));
  pmuiCloseOthers = pmWindows->addAction(QString::fromUtf8("关闭所有其他窗口"));
  // The strip is the connection's context object, so these connections end with the strip and not
  // with this object; the destructor has to cut them.
  QObject::connect(pmuiCloseModuleForm, &QAction::triggered, strip, [this] { CloseActiveTab(); });
  QObject::connect(pmuiCloseAllModuleForm, &QAction::triggered, strip, [this] { CloseAllSheets(); });
  QObject::connect(pmuiCloseOthers, &QAction::triggered, strip, [this] { CloseOtherSheets(); });
  strip->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(strip, &QWidget::customContextMenuRequested, strip,
                   [this, strip](const QPoint& p) { pmWindows->popup(strip->mapToGlobal(p)); });
  QObject::connect(f_.pngbtnPageClose, &QPushButton::clicked, strip, [this] { CloseActiveTab(); });
}

TWorkFormTabs::~TWorkFormTabs() {
  TTabStrip* strip = f_.pcWindows;
  // The strip belongs to the frame and the callbacks captured this object, so they are cleared
  // before it goes away.
  strip->OnChange = nullptr;
  strip->OnDoubleClick = nullptr;
  strip->OnRightPress = nullptr;
  strip->OnCloseButton = nullptr;
  QObject::disconnect(f_.pngbtnPageClose, nullptr, strip, nullptr);
  for (QAction* a : {pmuiCloseModuleForm, pmuiCloseAllModuleForm, pmuiCloseOthers}) QObject::disconnect(a, nullptr, strip, nullptr);
}

// An index out of range, including the -1 of a failed search, gives null, so a search result can
// be passed straight in.
brantle::TWorkFormTab* TWorkFormTabs::Record(int index) const {
  auto& tabs = Tabs();
  return index >= 0 && index < int(tabs.size()) ? tabs[index].get() : nullptr;
}

int TWorkFormTabs::Count() const { return f_.pcWindows->count(); }
int TWorkFormTabs::ActiveIndex() const { return f_.pcWindows->currentIndex(); }

void TWorkFormTabs::ActivateSheet(int index) {
  TTabStrip* strip = f_.pcWindows;
  if (index < 0 || index >= strip->count()) return;
  // Setting the index a strip already has would signal no change, so the handler is called by hand
  // to bring the form up again. It is skipped while the change event is detached, just as a real
  // change would be.
  if (strip->currentIndex() == index) {
    if (strip->ChangeAttached()) pcWindowsChange();
  } else {
    strip->setCurrentIndex(index);
  }
}

int TWorkFormTabs::FindTabByName(const std::string& name) const {
  // The name is cut to the record's length like the stored one, otherwise a long name would not
  // match its own tab. Case is ignored, and the search runs from the newest tab back.
  const std::string key = Lower(CutName(Trim(name)));
  auto& tabs = Tabs();
  for (int i = int(tabs.size()) - 1; i >= 0; --i)
    if (tabs[i] && Lower(TabText(tabs[i]->Name)) == key) return i;
  return -1;
}

int TWorkFormTabs::FindTabByForm(const QWidget* form) const {
  return form ? FindTabByAddress(reinterpret_cast<std::uintptr_t>(form)) : -1;
}

int TWorkFormTabs::FindTabByAddress(std::uintptr_t address) const {
  // Addresses are compared without following the pointer, so a tab can be found even after its
  // form is destroyed.
  if (!address) return -1;
  auto& tabs = Tabs();
  for (int i = int(tabs.size()) - 1; i >= 0; --i)
    if (tabs[i] && reinterpret_cast<std::uintptr_t>(tabs[i]->Form) == address) return i;
  return -1;
}

int TWorkFormTabs::TabSheetIndexOf(const brantle::TWorkFormTab* rec) const { return f_.pcWindows->IndexOfRecord(rec); }

// Returns true when a tab of that name was activated or a new one was made, and false when the
// handle is not a direct child of the parent. With an existing tab the passed handle, caption and
// mode are not used. The order of steps matters: the record is complete and the form known before
// the sheet is activated, because pcWindowsChange reads both.
bool TWorkFormTabs::RegisterFormTab(QWidget* parent, const std::string& name, bool triggerOnShow, bool closeOthers,
                                    const std::string& mode, win::HWND formHandle, const std::string& caption,
                                    const std::string& helpFlag, const std::string& prevFunc) {
  TTabStrip* strip = f_.pcWindows;
  const auto closeOtherTabs = [this] {
    win::SendMessage(f_.Handle(), WM_CLOSE_OTHER_WORK_TABS, 0, 0);
    Process();
  };
  // 1. A tab of this name: activate it.
  if (const int existing = FindTabByName(name); existing >= 0) {
    // The name is copied first, since activation changes which tab is the active one.
    const TWorkFormTab* before = Record(ActiveIndex());
    const std::string beforeName = before ? std::string(TabText(before->Name)) : std::string();
    ActivateSheet(existing);
    DeselectMenuItem(beforeName);
    if (closeOthers) closeOtherTabs();
    return true;
  }
  // 2. The form among the parent's children.
  QWidget* form = win::WidgetOf(formHandle);
  if (!IsChildOf(form, parent)) return false;
  const bool updates = parent->updatesEnabled();
  // Painting of the parent stops while the tab is built; the guard below puts the former setting
  // back on each way out, exceptions included.
  parent->setUpdatesEnabled(false);
  struct Restore {
    QWidget* w;
    bool on;
    ~Restore() { w->setUpdatesEnabled(on); }
  } restore{parent, updates};
  // 3. The record.
  auto owned = std::make_unique<TWorkFormTab>();
  // The record lives on the heap, so this pointer stays valid when its owner moves into the list
  // and when the list grows.
  TWorkFormTab* rec = owned.get();
  brantle::SetTabText(rec->Name, name);
  rec->ParentControl = parent;
  rec->CloseLock = 0;
  rec->Form = form;
  brantle::SetTabParam(*rec, "NeedTriggerOnShow", triggerOnShow ? "1" : "0");
  brantle::SetTabText(rec->PrevFuncChain, ResolvePrevFunc(prevFunc));
  const std::string addr = FormAddress(form);
  const std::string stored(TabText(rec->Name));
  // Without this entry pcWindowsChange would treat the form as gone and not show it.
  if (AddKnownForm(form))
    brantle::WriteLog("窗体:" + addr + " " + stored + " 新建OK!");
  else
    brantle::WriteLog("窗体:" + addr + " " + stored + " 已有存在实例!");
  // The form receives the address of its own record, which stays owned by the list.
  win::SendMessage(formHandle, WM_FORM_TAB_RECORD, 0, reinterpret_cast<win::LPARAM>(rec));
  rec->HasHelp = helpFlag == "1" ? 1 : 0;
  brantle::SetTabText(rec->HelpPage, rec->HasHelp ? std::string_view(HostState().gsHelpHtml) : std::string_view());
  // The sheet active now is still the earlier one. Its name and form are stored so that
  // RemoveFormTab can return there, by form first and by name if that fails.
  if (const TWorkFormTab* active = Record(ActiveIndex())) {
    brantle::SetTabText(rec->PrevTabName, TabText(active->Name));
    rec->PrevForm = active->Form;
  }
  // 4. Application code and view entity.
  if (mode != "V") {
    // A function without a configuration node leaves the application code empty and the view
    // entity null.
    std::string appCode;
    if (const brantle::TFuncNode* node = brantle::GetFuncConfigHash(brantle::ConvertToFuncCode(name)))
      appCode = node->Record().APPCODE.str();
    brantle::SetTabText(rec->AppCode, appCode);
    rec->ViewEntity = appCode.empty() ? nullptr : brantle::GetAppMainViewCfgHash(TabText(rec->AppCode));
  } else {
    // A view's name is "code|view"; without the second part the view id is empty.
    const auto f = Split(name, '|');
    const std::string appCode = f[0];
    const std::string viewId = f.size() > 1 ? f[1] : std::string();
    if (TAppContainer* c = GetAppContainer()) c->SetViewShown(appCode, viewId, true, formHandle);
    rec->ViewEntity = brantle::GetAppViewCfgHash(appCode, viewId);
    rec->IsView = 1;
    std::string owner = appCode;
    // When the view's module is registered, the application owning that module replaces the code
    // from the name.
    if (rec->ViewEntity && !rec->ViewEntity->ViewModuleCode.empty())
      if (const brantle::ModuleRec* m = brantle::GetSubAppMoudle(rec->ViewEntity->ViewModuleCode)) owner = m->AppCode.str();
    brantle::SetTabText(rec->AppCode, owner);
  }
  // 5. The sheet.
  brantle::SetTabText(rec->Caption, caption);
  Tabs().push_back(std::move(owned));
  const int index = int(Tabs().size()) - 1;
  const QString hint = QString::fromUtf8(stored.data(), int(stored.size()));
  // The new record takes the sheet at its own index if there is one. The first record lands on the
  // existing sheet 0, whose text is left alone; with one record and one sheet present, the second
  // record gets index 1 and a new sheet.
  if (index == 0 || index < strip->count()) {
    strip->SetRecord(index, rec);
    strip->setTabToolTip(index, hint);
    if (index > 0) strip->setTabText(index, QString::fromStdString(caption));
  } else {
    strip->AddSheet(QString::fromStdString(caption), rec, hint);
  }
  // For a record put on the sheet that is already current, ActivateSheet calls the change handler
  // itself, so the first form is shown too.
  ActivateSheet(TabSheetIndexOf(rec));
  // 6. The neighbours.
  auto& hooks = FormTabHooks();
  hooks.envUpdaterPageShown(TabSheetIndexOf(rec));
  f_.ShowHelpPane(false, {});
  f_.CloseDockedBulletin();
  // An error while clearing the remembered menu item is logged and goes no further, as the tab is
  // already registered.
  if (void* item = f_.fields.rememberedSelectedItem) {
    try {
      DeselectMenuItem(Split(hooks.menuItemName(item), '|')[0]);
    } catch (const std::exception& e) {
      brantle::WriteLog(std::string("SelectedTvItem Err :") + e.what());
    }
  }
  if (closeOthers) closeOtherTabs();
  return true;
}

void TWorkFormTabs::RegisterShownForm(const std::string& description, const std::string& prevFunc,
                                      const std::string& params) {
  // The fields are target, mode, name, caption, handle and an optional help flag, as in
  // "!00!|V|1001|Orders|4096|1". Fewer than five fields are ignored.
  std::vector<std::string> f = Split(description, '|');
  for (auto& s : f) s = Trim(s);
  if (f.size() < 5) return;
  const std::string& target = f[0];
  const std::string& mode = f[1];
  const std::string& name = f[2];
  const std::string& caption = f[3];
  const std::uintptr_t handle = NumberOf(f[4]);
  const std::string helpFlag = f.size() > 5 ? f[5] : std::string("0");
  // A handle that is missing or not a plain number has become 0 and ends the registration here.
  if (!handle) return;
  // The target "!00!" means the main window's client panel; other targets mean the current
  // sub-application's parent form.
  QWidget* parent = target == "!00!" ? f_.pnl_Client : HostState().gsCurSubAppParentForm;
  const bool closeOthers = brantle::GetFuncParamsValue(params, "CloseOldForm") == "1";
  // When the form is not found under that parent, the function is executed again by name.
  if (!RegisterFormTab(parent, name, true, closeOthers, mode, handle, caption, helpFlag, prevFunc)) {
    brantle::WriteLog("warning not Found Form  ExecuteFunc Again Funccode:" + name + ";");
    std::string buffer;
    buffer.reserve(5120);
    if (auto& exec = MainFrameHooks().executeFunc) exec(win::HandleOf(parent), name, buffer);
  }
  f_.pnlBroswer->hide();
}

void TWorkFormTabs::RegisterShownFormCmd(const std::string& text) {
  // A text carrying ModalFormMsg has the description nested inside it, along with the previous
  // function; otherwise the text is the description itself. The full text is passed on in both
  // cases for CloseOldForm.
  const std::string modal = brantle::GetFuncParamsValue(text, "ModalFormMsg");
  if (!modal.empty())
    RegisterShownForm(modal, brantle::GetFuncParamsValue(text, "PrevFuncCode"), text);
  else
    RegisterShownForm(text, {}, text);
}

bool TWorkFormTabs::ShowFormInCurrentParent(const std::string& name, win::HWND formHandle) {
  return RegisterFormTab(HostState().gsCurSubAppParentForm, name, true, false, "V", formHandle, {}, {}, {});
}

void TWorkFormTabs::ActivateTabByName(const std::string& name) {
  // Unlike FindTabByName, this match is case-sensitive and the name is not trimmed.
  const std::string key(CutName(name));
  auto& tabs = Tabs();
  for (int i = int(tabs.size()) - 1; i >= 0; --i) {
    if (tabs[i] && TabText(tabs[i]->Name) == key) {
      FormTabHooks().envUpdaterPageShown(i);
      ActivateSheet(i);
      // The second argument marks the closed tabs so that their removal does not run the change
      // handler again. The search returns right after, as the closings may have altered the list
      // it walks.
      CloseWorkTabs(false, true);
      Process();
      return;
    }
  }
}

void TWorkFormTabs::ActivateTabByForm(const QWidget* form) {
  // An unknown form is ignored and no tab is closed.
  const int i = FindTabByForm(form);
  if (i < 0) return;
  FormTabHooks().envUpdaterPageShown(i);
  ActivateSheet(i);
  CloseWorkTabs(false, true);
  Process();
}

void TWorkFormTabs::KeepOnlyForm(const std::string& text) {
  const auto [name, address] = TwoFields(text);
  // A nonzero address decides alone: if no tab has it, the name is not tried.
  if (address) {
    if (const int i = FindTabByAddress(address); i >= 0) ActivateTabByForm(Record(i)->Form);
  } else {
    ActivateTabByName(name);
  }
  f_.pnlBroswer->hide();
}

void TWorkFormTabs::CloseFormTab(brantle::TWorkFormTab* rec) {
  try {
    // A record with its close lock set is left open.
    if (!rec || rec->CloseLock) return;
    // The name is copied because the record may be freed while the form handles the close request;
    // after the message rec is not touched again.
    const std::string name(TabText(rec->Name));
    if (IsKnownForm(rec->Form) && !name.empty()) {
      win::SendMessage(win::HandleOf(rec->Form), WM_FORM_CLOSE_REQUEST, 0, 0);
      Process(5);
      DeselectMenuItem(name);
    } else {
      brantle::WriteLog("窗体:" + FormAddress(rec->Form) + " 已失效，不执行关闭命令");
      DeselectMenuItem(name);
      // A form that is gone cannot answer a close request, so its record is removed directly.
      RemoveFormTab(rec);
    }
  } catch (...) {
  }
}

void TWorkFormTabs::CloseFormCmd(const std::string& text) {
  const auto [name, address] = TwoFields(Trim(text));
  // A failed search gives -1, which Record turns into null and CloseFormTab ignores.
  const int i = address ? FindTabByAddress(address) : FindTabByName(name);
  CloseFormTab(Record(i));
}

// Sheet 0 stays open, and an empty name spares no other sheet. The change event is detached during
// the loop, so the handler runs at most once, at the end, when the current index differs from
// before.
void TWorkFormTabs::CloseFormsExcept(const std::string& name) {
  const std::string keep = Trim(name);
  TTabStrip* strip = f_.pcWindows;
  const int before = strip->currentIndex();
  Detached(strip, [&] {
    for (int i = strip->count() - 1; i >= 1; --i) {
      TWorkFormTab* rec = Record(i);
      if (rec && (keep.empty() || TabText(rec->Name) != CutName(keep))) CloseFormTab(rec);
    }
    if (strip->currentIndex() != before) pcWindowsChange();
  });
}

void TWorkFormTabs::CloseWorkTabs(bool all, bool noTrigger) {
  // With several tabs allowed at once, nothing is closed here.
  if (f_.fields.multiTab) return;
  TTabStrip* strip = f_.pcWindows;
  for (int i = strip->count() - 1; i >= 1; --i) {
    if (!all && i == strip->currentIndex()) continue;
    TWorkFormTab* rec = Record(i);
    if (!rec) continue;
    // RemoveFormTab reads this mark and then activates the next sheet without running the change
    // handler.
    if (noTrigger) brantle::SetTabParam(*rec, "NoTriggerChangeEvent", "1");
    CloseFormTab(rec);
  }
  if (!noTrigger) pcWindowsChange();
}

// Drops the records without asking their forms to close.
void TWorkFormTabs::ClearFormTabs() {
  TTabStrip* strip = f_.pcWindows;
  Detached(strip, [&] {
    auto& tabs = Tabs();
    for (int i = int(tabs.size()) - 1; i >= 0; --i) {
      // The notice takes an index, so it goes out while the record is still in the list.
      FormTabHooks().envUpdaterPageClosed(i);
      tabs.erase(tabs.begin() + i);
      if (i > 0 && i < strip->count()) strip->removeTab(i);
    }
    // Sheet 0 remains but its record has been freed, so the strip's pointer to it must be cleared.
    strip->SetRecord(0, nullptr);
    strip->setTabToolTip(0, QString());
  });
  strip->update();
}

void TWorkFormTabs::CloseSheet(int index) {
  TWorkFormTab* rec = Record(index);
  if (index <= 0 || !rec) return;
  if (f_.fields.workAreaMode == 2) f_.MaxWorkArea("reset");
  // An earlier CloseWorkTabs may have left the mark at "1" on a form that stayed open; resetting
  // it lets this closing run the change handler.
  brantle::SetTabParam(*rec, "NoTriggerChangeEvent", "0");
  CloseFormTab(rec);
}

void TWorkFormTabs::CloseActiveTab() { CloseSheet(ActiveIndex()); }

void TWorkFormTabs::CloseAllSheets() {
  TTabStrip* strip = f_.pcWindows;
  Detached(strip, [&] {
    for (int i = strip->count() - 1; i >= 1; --i) CloseFormTab(Record(i));
  });
}

void TWorkFormTabs::CloseOtherSheets() {
  TTabStrip* strip = f_.pcWindows;
  Detached(strip, [&] {
    for (int i = strip->count() - 1; i >= 1; --i)
      if (i != strip->currentIndex()) CloseFormTab(Record(i));
  });
}

// Takes the record out of the list and its sheet off the strip, then chooses the sheet to
// activate. The form itself is not closed here.
void TWorkFormTabs::RemoveFormTab(brantle::TWorkFormTab* rec) {
  auto& tabs = Tabs();
  auto& guard = f_.fields.removingTab;
  if (!guard.empty() || !rec || TabText(rec->Name).empty()) return;
  const auto it = std::find_if(tabs.begin(), tabs.end(), [rec](const auto& t) { return t.get() == rec; });
  if (it == tabs.end()) return;
  // 1.
  guard = std::string(TabText(rec->Name));
  // The guard's name refuses nested removals while this one runs. It must be cleared on each way
  // out, since a name left behind would block later removals.
  struct ClearGuard {
    std::string& g;
    ~ClearGuard() { g.clear(); }
  } clearGuard{guard};
  // What is needed after the erase is copied now, because erasing frees the record.
  const QWidget* prevForm = rec->PrevForm;
  const std::string prevName(TabText(rec->PrevTabName));
  TTabStrip* strip = f_.pcWindows;
  // The sheet is found by its record pointer, so this has to come before the record is dropped.
  const int index = TabSheetIndexOf(rec);
  // 2.
  FormTabHooks().envUpdaterPageClosed(index);
  if (rec->IsView && rec->ViewEntity) {
    const auto f = Split(TabText(rec->Name), '|');
    if (TAppContainer* c = GetAppContainer()) c->SetViewShown(f[0], f.size() > 1 ? f[1] : std::string(), false, 0);
  }
  // 3.
  const bool noTrigger = brantle::GetTabParam(*rec, "NoTriggerChangeEvent") == "1";
  // From here on rec is dangling; the values above stand in for it.
  tabs.erase(it);
  // 4.
  const bool attached = strip->ChangeAttached();
  // Removing a sheet can change the current index by itself; with the event detached the handler
  // does not run until the target has been chosen.
  strip->SetChangeAttached(false);
  if (index >= 0) {
    strip->removeTab(index);
    // The strip is kept at one sheet or more, so a later registration finds sheet 0.
    if (strip->count() == 0) strip->AddSheet(QString(), nullptr, QString());
  }
  strip->update();
  // Attached again before ActivateSheet only if the handler should run for the new sheet; the last
  // line restores the former state in both cases.
  if (!noTrigger) strip->SetChangeAttached(attached);
  // 5.
  int target = -1;
  // With returnParent set, the tab that was active when this one was registered is preferred,
  // found by its form or else by its name.
  if (f_.fields.returnParent) {
    target = FindTabByForm(prevForm);
    if (target < 0 && !prevName.empty()) target = FindTabByName(prevName);
  }
  // Otherwise the sheet that moved into the gap is taken, or the last one. With five sheets,
  // removing index 2 activates 2, formerly 3; removing index 4 leaves four sheets and activates 3.
  if (target < 0 && index >= 0) target = index >= strip->count() ? strip->count() - 1 : index;
  ActivateSheet(target);
  strip->SetChangeAttached(attached);
}

void TWorkFormTabs::RemoveTabByName(const std::string& name) { RemoveFormTab(Record(FindTabByName(name))); }

void TWorkFormTabs::RemoveTabByForm(std::uintptr_t address) { RemoveFormTab(Record(FindTabByAddress(address))); }

void TWorkFormTabs::FormGone(const std::string& text) {
  // Empty text means a sweep: records are removed whose form is gone or no longer sits directly in
  // the client panel or the current parent form.
  if (Trim(text).empty()) {
    QWidget* current = HostState().gsCurSubAppParentForm;
    auto& tabs = Tabs();
    for (int i = int(tabs.size()) - 1; i >= 0; --i) {
      // Removing a tab runs handlers that may remove others, so the index is checked again against
      // the present size.
      if (i >= int(tabs.size())) continue;
      TWorkFormTab* rec = tabs[i].get();
      // A form no longer known is gone; its pointer is not followed.
      const bool inPlace = IsKnownForm(rec->Form) && (IsChildOf(rec->Form, f_.pnl_Client) || IsChildOf(rec->Form, current));
      if (!inPlace) RemoveFormTab(rec);
    }
    return;
  }
  const auto [name, address] = TwoFields(text);
  if (address)
    RemoveTabByForm(address);
  else
    RemoveTabByName(name);
}

void TWorkFormTabs::SetFormTabCaption(const std::string& name, const std::string& caption) {
  if (name.empty()) return;
  const std::string key(CutName(name));
  TTabStrip* strip = f_.pcWindows;
  // The loop does not stop at the first match, so sheets sharing the name all get the caption. The
  // record's own Caption stays as registered.
  for (int i = 0; i < strip->count(); ++i)
    if (auto* rec = static_cast<TWorkFormTab*>(strip->Record(i)); rec && TabText(rec->Name) == key)
      strip->setTabText(i, QString::fromStdString(caption));
}

void TWorkFormTabs::SetTabCaptionCmd(const std::string& text) {
  const auto f = Split(text, '|');
  // The text is "name|address|caption", and an empty caption is ignored. The address is tried
  // first, then the name.
  if (f.size() < 3 || f[2].empty()) return;
  int i = FindTabByAddress(NumberOf(Trim(f[1])));
  if (i < 0) i = FindTabByName(f[0]);
  if (i >= 0) f_.pcWindows->setTabText(TabSheetIndexOf(Record(i)), QString::fromStdString(f[2]));
}

std::int32_t TWorkFormTabs::IsActiveFormBusy() {
  try {
    const int index = ActiveIndex();
    // Sheet 0 counts as not busy, as do a missing record, a vanished form and a query that throws.
    if (index < 1) return 0;
    const TWorkFormTab* rec = Record(index);
    if (!rec || !IsKnownForm(rec->Form)) return 0;
    const auto answer = win::SendMessage(win::HandleOf(rec->Form), WM_FORM_BUSY_QUERY, 0, 0);
    Process();
    return static_cast<std::int32_t>(answer);
  } catch (...) {
    return 0;
  }
}

bool TWorkFormTabs::AddKnownForm(QWidget* form) {
  if (!form || IsKnownForm(form)) return false;
  f_.fields.knownForms.push_back(form);
  // Just the address is kept for the callback, because the form is already being destroyed when
  // the signal arrives. With context_ as the receiver, the connection ends when this object does.
  const void* key = form;
  QObject::connect(form, &QObject::destroyed, context_.get(), [this, key] { RemoveKnownForm(key); });
  return true;
}

void TWorkFormTabs::RemoveKnownForm(const void* form) {
  auto& known = f_.fields.knownForms;
  // The pointer serves as a key and is not followed, so it may belong to a destroyed form.
  const auto it = std::find(known.begin(), known.end(), form);
  if (it == known.end()) return;
  known.erase(it);
  brantle::WriteLog("窗体:" + FormAddress(form) + " 已释放");
}

bool TWorkFormTabs::IsKnownForm(const void* form) const {
  const auto& known = f_.fields.knownForms;
  return form && std::find(known.begin(), known.end(), form) != known.end();
}

std::string TWorkFormTabs::ResolvePrevFunc(const std::string& prevFunc) const {
  if (prevFunc.empty()) return {};
  // The text is "code" or "code:display"; without a colon the whole text is the code.
  const auto colon = prevFunc.find(':');
  const std::string code = prevFunc.substr(0, colon);
  const std::string key = Lower(code);
  TTabStrip* strip = f_.pcWindows;
  for (int i = strip->count() - 1; i >= 0; --i) {
    const auto* rec = static_cast<const TWorkFormTab*>(strip->Record(i));
    if (!rec) continue;
    const std::string name(TabText(rec->Name));
    // A tab matches by its full name, ignoring case, or by the code followed by "^", with case.
    // With a tab "1001^7" open, "1001:Orders" becomes "1001^7:Orders"; without a match the text is
    // returned as given.
    if (Lower(name) == key || name.starts_with(code + "^"))
      return colon == std::string::npos ? name : name + ":" + prevFunc.substr(colon + 1);
  }
  return prevFunc;
}

void TWorkFormTabs::ClearNavCaption() {
  for (QLabel* l : f_.pnlNavFuncMenusArea->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
    if (l != f_.lblNavFuncMenuCaptions) delete l;
  f_.fields.navPath.clear();
}

void TWorkFormTabs::DeselectMenuItem(const std::string& tabName) {
  auto& hooks = FormTabHooks();
  // In single-tab mode with one sheet or none left, the navigation caption is cleared too, and an
  // item that cannot be found clears the whole menu selection instead.
  const bool singleFew = !f_.fields.multiTab && Count() <= 1;
  if (void* item = hooks.findLeftMenuItem(tabName)) {
    hooks.deselectMenuItem(item);
    f_.fields.lastDeselectedItem = item;
    if (singleFew) ClearNavCaption();
  } else if (singleFew) {
    hooks.clearMenuSelection();
    ClearNavCaption();
  }
}

void TWorkFormTabs::pcWindowsChange() {
  auto& state = HostState();
  // The main window takes no input while forms are switched; the guard enables it again even after
  // an exception.
  f_.setEnabled(false);
  struct Enable {
    Tfrm_MainFrame& f;
    ~Enable() { f.setEnabled(true); }
  } enable{f_};
  // Reads as -1 during the switch and gets the real index once it is done.
  state.gsActiveTabPageIndex = -1;
  const int index = ActiveIndex();
  auto& hooks = FormTabHooks();
  if (!Tabs().empty() && index >= 0 && index < int(Tabs().size())) {
    TWorkFormTab* rec = Record(index);
    const std::string name(TabText(rec->Name));
    // A tab without a name leaves the previous function code in place.
    if (!name.empty()) state.gsCurFuncCode = name;
    if (IsKnownForm(rec->Form)) {
      QWidget* form = rec->Form;
      const bool trigger = brantle::GetTabParam(*rec, "NeedTriggerOnShow") == "1";
      hooks.hideUrlPopup();
      try {
        // Showing a visible widget does nothing in Qt, so it is hidden first to get a real show
        // event.
        if (trigger) form->hide();
        form->show();
        form->raise();
      } catch (const std::exception& e) {
        brantle::WriteDebugLog(std::string("[Tfrm_MainFrame.pcWindowsChange]") + e.what());
      }
      // The forced show happens once; later activations simply show and raise the form.
      brantle::SetTabParam(*rec, "NeedTriggerOnShow", "0");
      win::SendMessage(win::HandleOf(form), WM_FORM_ACTIVATED, 0, 0);
      SetNavFuncCaption(name, std::string(TabText(rec->Caption)), std::string(TabText(rec->PrevFuncChain)));
      if (IsHelpAgentEnabled()) hooks.refreshAssistant();
      f_.ShowHelpPane(rec->HasHelp != 0, std::string(TabText(rec->HelpPage)));
    } else {
      brantle::WriteLog("窗体:" + FormAddress(rec->Form) + " 已失效，不执行置顶命令!");
    }
    state.gsActiveTabPageIndex = index;
  }
  // 3. The close commands.
  const bool canClose = !state.gsCurFuncCode.empty() && index > 0;
  f_.pngbtnPageClose->setEnabled(canClose);
  // Above one sheet, since sheet 0 is not closable.
  pmuiCloseModuleForm->setEnabled(Count() > 1);
  pmuiCloseAllModuleForm->setEnabled(Count() > 1);
  f_.pcWindows->setToolTip(canClose ? QString() : QString::fromUtf8("双击鼠标左键可以关闭当前业务窗口"));
  if (canClose) f_.pngbtnPageClose->setToolTip(QString::fromUtf8("关闭当前业务窗体"));
}

bool TWorkFormTabs::FormShortCut(int key) {
  const int index = ActiveIndex();
  if (Tabs().empty() || index < 0 || index >= int(Tabs().size())) return false;
  TWorkFormTab* rec = Record(index);
  // The form pointer may dangle, so it is checked before the hook gets it.
  if (!IsKnownForm(rec->Form)) {
    brantle::WriteLog("窗体:" + FormAddress(rec->Form) + " 已失效，不执行FormShortCut!");
    return false;
  }
  return FormTabHooks().isShortCut(rec->Form, key);
}

// Builds the path first as text of the form ">>display=code>>display=code", then turns it into
// labels. With a chain the path consists of the chain's function and this one; without one it
// comes from the menu.
void TWorkFormTabs::SetNavFuncCaption(const std::string& name, const std::string& caption, const std::string& chain) {
  auto& hooks = FormTabHooks();
  QWidget* area = f_.pnlNavFuncMenusArea;
  QLabel* tmpl = f_.lblNavFuncMenuCaptions;
  const auto captionLabels = [&] {
    QList<QLabel*> out;
    for (QLabel* l : area->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
      if (l != tmpl) out.push_back(l);
    return out;
  };
  // 1.
  f_.fields.navPath.clear();
  if (name.empty()) {
    for (QLabel* l : captionLabels()) delete l;
    return;
  }
  // 2. / 3. The path.
  std::string path;
  if (!chain.empty()) {
    // Each item brings its display after a colon or has it looked up. Chain "1001:Orders" and name
    // "1002:Detail" give ">>Orders=1001>>Detail=1002".
    for (const std::string& item : {chain, name}) {
      std::string code = item, display;
      if (const auto colon = item.find(':'); colon != std::string::npos) {
        code = item.substr(0, colon);
        display = item.substr(colon + 1);
      } else if (!hooks.funcDisplay(item, display)) {
        return;
      }
      path += ">>" + display + "=" + code;
    }
  } else {
    path = hooks.menuPath(name);
    // For a function outside the menu the path is just its caption, or its display text when the
    // caption is empty. If it has no configured display either, the path stays empty and no labels
    // are added.
    if (path.empty()) {
      std::string display;
      if (hooks.funcDisplay(name, display)) path = ">>" + (caption.empty() ? display : caption);
    }
  }
  // 4. Layout.
  const std::string chainCode = chain.substr(0, chain.find(':'));
  QList<QLabel*> labels = captionLabels();
  for (int i = int(labels.size()) - 1; i >= 0; --i) {
    // Labels go from the right up to and including the chain's function and the separator before
    // it; those further left stay. With A >> B >> C shown and chain B, A remains and B is added
    // anew from the path. Without a chain, they all go.
    const bool stop = !chainCode.empty() && labels[i]->toolTip().toStdString() == chainCode;
    delete labels[i];
    if (stop) {
      if (i > 0) delete labels[i - 1];
      break;
    }
  }
  auto* layout = qobject_cast<QHBoxLayout*>(area->layout());
  if (!layout) {
    layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The template goes in first, so the captions line up after it.
    layout->addWidget(tmpl);
  }
  const auto addLabel = [&](const std::string& text) {
    auto* l = new TNavLabel(QString::fromStdString(text), area);
    l->setFont(tmpl->font());
    l->setAlignment(tmpl->alignment());
    l->setAttribute(Qt::WA_TranslucentBackground, tmpl->testAttribute(Qt::WA_TranslucentBackground));
    // A template without a height yet would make the label invisible, so the label's own size hint
    // is used.
    l->setFixedHeight(tmpl->height() > 0 ? tmpl->height() : l->sizeHint().height());
    layout->addWidget(l);
    l->show();
    return l;
  };
  if (!path.empty()) {
    f_.fields.navPath = "首页";
    std::size_t start = 0;
    while (start <= path.size()) {
      const auto p = path.find(">>", start);
      const std::string piece = Trim(path.substr(start, p == std::string::npos ? std::string::npos : p - start));
      // Moving start past the end finishes the loop after the last piece. The leading ">>" yields
      // an empty piece, which is skipped.
      start = p == std::string::npos ? path.size() + 1 : p + 2;
      if (piece.empty()) continue;
      const auto eq = piece.find('=');
      std::string display = eq == std::string::npos ? piece : piece.substr(0, eq);
      const std::string code = eq == std::string::npos ? std::string() : piece.substr(eq + 1);
      // The current function shows the tab's caption instead of its menu text.
      if (code == name && !caption.empty()) display = caption;
      if (display.empty()) continue;
      addLabel(" >> ");
      TNavLabel* label = addLabel(display);
      f_.fields.navPath += ">>" + display;
      // The tooltip also stores the code: a later call finds the chain's label by it.
      label->setToolTip(QString::fromStdString(code));
      // The current function and codes that cannot be executed stay plain text.
      if (!code.empty() && code != name && hooks.isFuncCodeExecutable(code)) {
        label->link = true;
        label->setStyleSheet(QStringLiteral("color: #0088CC;"));  // $CC8800
        label->setCursor(Qt::PointingHandCursor);
      }
    }
  }
  // 5.
  f_.UpdateCurNavCaption();
}

}  // namespace corvell
