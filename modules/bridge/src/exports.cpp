// Fenbrook's exports: the sub-application's start, company and free exports, the view
// exports and the command exports the portal's function table names.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <QFileDialog>

#include "baseservice/kjywr.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "brantle/moduleabi.h"
#include "bridge/commands.h"
#include "bridge/subapp.h"
#include "bridge/viewmanager.h"
#include "pages/TaxInfoMgr.h"
#include "declview/frame.h"
#include "win/widgets.h"

// C linkage keeps the names unmangled and default visibility keeps them in the library's symbol
// table, so the portal can find them by name.
#define BRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Runs the body with the entry and exit traced; an exception is logged as "[name]" + text and
// gives `fallback`.
template <class F>
auto Traced(const char* name, decltype(std::declval<F>()()) fallback, F&& body) {
  declview::LogEnter(name);
  // The result has the body's own return type, and the fallback must be of that type too.
  auto result = fallback;
  try {
    result = body();
  } catch (const std::exception& e) {
    // Exceptions end here: the caller is on the other side of a C interface and could not handle
    // them.
    declview::LogText(std::string("[") + name + "]" + e.what());
    result = fallback;
  } catch (...) {
    declview::LogText(std::string("[") + name + "]");
    result = fallback;
  }
  // Reached after a failure as well, because the handlers fall through, so each traced entry has
  // its exit.
  declview::LogLeave(name);
  return result;
}

template <class F>
void TracedVoid(const char* name, F&& body) {
  // Traced needs a value to return, so the body is wrapped to give a 0 that is thrown away.
  Traced(name, 0, [&] {
    body();
    return 0;
  });
}

constexpr const char* kHomeFuncCode = ";funccode=M7300-01-01-01-00;";

}  // namespace

// The arguments are not used. A start that throws is reported as false, like one that fails.
BRIDGE_EXPORT bool InitSubApp(std::intptr_t, char**) {
  return Traced("InitSubApp", false, [] { return bridge::InitSubAppSteps(); });
}

BRIDGE_EXPORT bool FreeDLLProc(std::intptr_t, char**) {
  return Traced("FreeDLLProc", true, [] { return true; });
}

BRIDGE_EXPORT bool InitCompany(std::intptr_t, char**) {
  return Traced("InitCompany", true, [] { return true; });
}

BRIDGE_EXPORT bool ShowFrmView(std::intptr_t host, win::HWND parent, char** params) {
  return Traced("ShowFrmView", false, [&] {
    // The function code is added to the parameters first, and the resulting text is what the
    // loader works from.
    std::string text = bridge::AppendParams(params, kHomeFuncCode, "ShowFrmView");
    bridge::LoadDKDJViewerText(static_cast<std::int32_t>(host), parent, params, std::move(text));
    return true;  // the container goes on whether or not a view was created
  });
}

// Defines one view export. #name turns the export's name into the text for the trace, so a failure
// in showYgcbxx is logged as "[showYgcbxx]" and the message. Unlike ShowFrmView, these pass on the
// loader's own answer.
#define BRIDGE_VIEW_OPENER(name)                                                            \
  BRIDGE_EXPORT bool name(std::intptr_t host, win::HWND parent, char** params) {            \
    return Traced(#name, false, [&] {                                                       \
      return bridge::LoadDKDJViewer(static_cast<std::int32_t>(host), parent, params);       \
    });                                                                                     \
  }

// The exports differ in name alone. The name goes to the trace and not to the loader, which has
// just the host, the parent and the parameters to go by.
BRIDGE_VIEW_OPENER(showMainframe)
BRIDGE_VIEW_OPENER(showYgcbxx)
BRIDGE_VIEW_OPENER(showJfgzsb)
BRIDGE_VIEW_OPENER(showJfgzsbjl)
BRIDGE_VIEW_OPENER(showJfgzsbjlmx)
BRIDGE_VIEW_OPENER(ShowOnlinePayment)
BRIDGE_VIEW_OPENER(ShowBankPayment)
BRIDGE_VIEW_OPENER(ShowHdsbbbtx)
BRIDGE_VIEW_OPENER(ShowHdsbsbjl)
BRIDGE_VIEW_OPENER(ShowHdsbryxx)
BRIDGE_VIEW_OPENER(showDwcbxxcx)
BRIDGE_VIEW_OPENER(showYgjfjscx)
BRIDGE_VIEW_OPENER(showSbmxcx)
BRIDGE_VIEW_OPENER(showJkjlcx)
BRIDGE_VIEW_OPENER(ShowJssbBbtx)
BRIDGE_VIEW_OPENER(ShowJssbSbjl)
BRIDGE_VIEW_OPENER(ShowRcsbSbzf)
BRIDGE_VIEW_OPENER(ShowJssbSbzf)
BRIDGE_VIEW_OPENER(ShowZgjfzm)
BRIDGE_VIEW_OPENER(ShowDzjkpzDy)
BRIDGE_VIEW_OPENER(ShowDzjkpzDyjl)

BRIDGE_EXPORT void showXtsz(std::intptr_t, std::intptr_t, std::intptr_t) {
  TracedVoid("showXtsz", [] { bridge::ShowSystemSettings(); });
}

BRIDGE_EXPORT void exportCzsc(std::intptr_t, std::intptr_t, std::intptr_t) {
  TracedVoid("exportCzsc", [] {
    const std::string manual = bridge::ManualFile();
    // Without a manual the command ends before the dialog, so the user is not asked for a target
    // that could not be filled.
    if (manual.empty()) return;
    const QString target = QFileDialog::getSaveFileName(
        nullptr, QString(), QString::fromUtf8(bridge::kManualSaveName), QStringLiteral("*.doc"));
    // A cancelled dialog gives an empty name, and nothing is copied.
    if (!target.isEmpty()) bridge::CopyManual(manual, target.toStdString());
  });
}

BRIDGE_EXPORT void launchDKDJ(std::intptr_t, std::intptr_t, std::intptr_t) {
  TracedVoid("launchDKDJ", [] { bridge::LaunchWithholdingClient(); });
}

BRIDGE_EXPORT void launchDKDJVisible(std::intptr_t, std::intptr_t, char** result) {
  TracedVoid("launchDKDJVisible", [&] {
    // The answer is worked out before the parameters are replaced. If that throws, the caller's
    // text stays as it was and the log has the reason.
    bridge::ReplaceParams(result, bridge::WithholdingChannelVisible() ? "ChannelCanVisible=1" : "ChannelCanVisible=0",
                          "launchDKDJVisible");
  });
}

BRIDGE_EXPORT void doNothing(std::intptr_t, std::intptr_t, std::intptr_t) {
  TracedVoid("doNothing", [] {});
}

// The rule-file page embedded in the parent window; the last seven arguments are not used.
BRIDGE_EXPORT void showTaxInfoMgr(std::intptr_t appHandle, std::intptr_t parent, std::intptr_t, std::intptr_t,
                                  std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
  // The portal passes both handles as plain integers; they get their types here.
  TracedVoid("showTaxInfoMgr", [&] {
    bridge::pages::ShowTaxInfoMgr(static_cast<std::uintptr_t>(appHandle), static_cast<win::HWND>(parent));
  });
}

// The format filled with the values and written through the debugger's log with the data
// and level, while the debugger is active.
BRIDGE_EXPORT void LogFormat(const char* format, const baseservice::TFormatArg* args, std::size_t count,
                             const char* data, std::int32_t level) {
  // Without a service factory there is no debugger to write to, and the getter is not called just
  // to find that out.
  if (!format || !baseservice::ServiceFactoryExists()) return;
  try {
    // With null args the count is taken as 0, so the span does not reach into memory that is not
    // there.
    const std::string text = baseservice::FormatText(format, std::span<const baseservice::TFormatArg>(args, args ? count : 0));
    baseservice::DebugLog(text, data ? data : "", level);
  } catch (...) {
    // If the values do not fit the format, the raw format is logged, so the message is not lost.
    baseservice::DebugLog(format, data ? data : "", level);
  }
}
