// The multi-process web library's stand-in ("Halvane.so" beside the program): the browser
// engine's own processes are the child, so starting it keeps the configuration only. Each
// web control is a child widget of class "TMutiProcCef" holding a page view; its page gets
// the channel object "webcs" in the main world (these windows exist for their pages):
//   webcs.call(spec, text)       event 10, the result text when the call succeeded
//   webcs.callAsync(spec, text)  event 9, resolved when the result comes back
// both returning Promises (null for no result). Title changes (1), load ends (3) and the
// page's close requests (8) are events too.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWidget>

#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "browser/webcs/mutiprocinf.h"
#include "sorrel/object.h"

using corvell::webcs::IAppContext;
using corvell::webcs::IAppValues;
using corvell::webcs::IMutiProcCefInf;
using corvell::webcs::IMutiProcWebControl;
using corvell::webcs::IWebCSResultSender;
using corvell::webcs::TWebEvent;
using sorrel::IInterface;
using sorrel::Ref;

namespace {

// ---------------------------------------------------------------- event context

class TAppValues final : public sorrel::TInterfacedObject<IAppValues> {
 public:
  explicit TAppValues(std::map<std::string, std::string> values = {}) : values_(std::move(values)) {}
  std::string GetValue(const std::string& key) noexcept override {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // A missing key and an empty value look the same to the caller.
    return it == values_.end() ? std::string() : it->second;
  }
  std::string AllText() noexcept override {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, v] : values_) j[k] = v;
    // The replace handler swaps invalid UTF-8 for a replacement character; the default one would
    // throw, and an exception leaving a noexcept method ends the program.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  void SetResultText(const std::string& text) noexcept override {
    std::lock_guard lock(mutex_);
    result_ = text;
    // Tells an empty result from none at all: call() gives the page "" for the first and null for
    // the second.
    hasResult_ = true;
  }
  std::string ResultText() noexcept override {
    std::lock_guard lock(mutex_);
    return result_;
  }
  bool HasResult() {
    std::lock_guard lock(mutex_);
    return hasResult_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
  std::string result_;
  bool hasResult_ = false;
};

class TAppContext final : public sorrel::TInterfacedObject<IAppContext> {
 public:
  TAppContext(int first, int second, std::string name, std::map<std::string, std::string> params)
      : first_(first), second_(second), name_(std::move(name)), params_(sorrel::MakeRef<TAppValues>(std::move(params))),
        result_(sorrel::MakeRef<TAppValues>()) {}
  int32_t FirstId() noexcept override { return first_; }
  int32_t SecondId() noexcept override { return second_; }
  Ref<IAppValues> Params() noexcept override { return params_; }
  Ref<IAppValues> Result() noexcept override { return result_; }
  std::string Name() noexcept override { return name_; }
  bool HasResult() { return result_->HasResult(); }

 private:
  int first_, second_;
  std::string name_;
  Ref<TAppValues> params_, result_;
};

}  // namespace

// ---------------------------------------------------------------- page side

// The channel object "webcs" of one control's page.
class TWebCSChannelObject : public QObject {
  Q_OBJECT
 public:
  TWebCSChannelObject(int controlId, TWebEvent event, QObject* parent)
      : QObject(parent), controlId_(controlId), event_(event) {}

  // Event 10: the result text, or null when the call gave none.
  Q_INVOKABLE QVariant call(const QString& spec, const QString& text) {
    // Numbers start at 1; RaiseSimple uses 0 for events that belong to no call.
    const int id = ++lastCallId_;
    // The context carries the call's number as first id and the control's as second, the pair
    // SendResult needs to find its way back.
    auto ctx = sorrel::MakeRef<TAppContext>(id, controlId_, "call",
                                            std::map<std::string, std::string>{{"Text", text.toStdString()}});
    // The handler runs inside this line, so a result must be set before it returns; one set later
    // is not seen by the page.
    Raise(ctx.get(), spec.toStdString(), 10);
    if (!ctx->HasResult()) return QVariant();
    return QString::fromStdString(ctx->Result()->ResultText());
  }
  // Event 9: the call's number; its result arrives later with asyncResult.
  Q_INVOKABLE int callAsync(const QString& spec, const QString& text) {
    const int id = ++lastCallId_;
    auto ctx = sorrel::MakeRef<TAppContext>(id, controlId_, "callAsync",
                                            std::map<std::string, std::string>{{"Text", text.toStdString()}});
    // The handler gets the number from the context before the page learns it from the return
    // value. PageScript copes with either order.
    Raise(ctx.get(), spec.toStdString(), 9);
    return id;
  }

  void Raise(IAppContext* ctx, const std::string& data, int type) {
    // The text pointer is valid only during the call, so a handler must copy what it wants to
    // keep.
    if (event_.proc) event_.proc(event_.data, ctx, data.c_str(), type);
  }
  void RaiseSimple(const char* name, std::map<std::string, std::string> params, int type) {
    auto ctx = sorrel::MakeRef<TAppContext>(0, controlId_, name, std::move(params));
    Raise(ctx.get(), "", type);
  }

 signals:
  void asyncResult(int id, const QString& text);

 private:
  int controlId_;
  TWebEvent event_;
  int lastCallId_ = 0;
};

// The web control placed in a portal panel; fills its parent.
class TMutiProcCef : public QWidget {
  Q_OBJECT
 public:
  TMutiProcCef(QWidget* parent, int id, TWebEvent event, QWebEngineProfile* profile);
  QWebEngineView* View() const { return view_; }
  TWebCSChannelObject* ChannelObject() const { return object_; }
  int Id() const { return id_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Follows the parent's size. The event is only watched, not consumed, so the parent still
    // handles its own resize.
    if (watched == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, e);
  }

 private:
  int id_;
  QWebEngineView* view_;
  TWebCSChannelObject* object_;
};

namespace {

// The script every page of the controls gets (main world, at document creation): the
// channel's script, then the object "webcs" over it.
QString PageScript() {
  QString source;
  QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  // If the resource cannot be read, the script below finds no QWebChannel and returns, leaving the
  // page without "webcs".
  if (f.open(QIODevice::ReadOnly)) source = QString::fromUtf8(f.readAll());
  // Calls made before the channel is up wait on `ready`. A callAsync result is matched by number
  // in whichever order the two arrive: if the result for 5 comes first, it is parked in `early`
  // and taken when 5 is returned; otherwise the resolver waits in `waiting`. Either entry is
  // deleted once used.
  source += QStringLiteral(R"JS(
;(function () {
  if (window.webcs || typeof QWebChannel === 'undefined' || !window.qt || !qt.webChannelTransport) return;
  var waiting = {}, early = {};
  var ready = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var host = channel.objects.webcs;
      host.asyncResult.connect(function (id, text) {
        if (waiting[id]) { var r = waiting[id]; delete waiting[id]; r(text); } else { early[id] = text; }
      });
      resolve(host);
    });
  });
  var api = {
    call: function (spec, text) {
      return ready.then(function (host) {
        return new Promise(function (resolve) { host.call(String(spec), String(text === undefined ? '' : text), resolve); });
      });
    },
    callAsync: function (spec, text) {
      return ready.then(function (host) {
        return new Promise(function (resolve) {
          host.callAsync(String(spec), String(text === undefined ? '' : text), function (id) {
            if (id in early) { var t = early[id]; delete early[id]; resolve(t); } else { waiting[id] = resolve; }
          });
        });
      });
    }
  };
  Object.defineProperty(window, 'webcs', { value: Object.freeze(api), writable: false, configurable: false });
})();
)JS");
  return source;
}

QWebEngineProfile* Profile() {
  static QPointer<QWebEngineProfile> profile;
  // A profile made without a storage name keeps its data off the disk. The application owns it,
  // and the guarded pointer turns null when it is deleted, so a later call makes a new one.
  if (!profile) profile = new QWebEngineProfile(qApp);  // in memory
  return profile;
}

// Guards both the map and the counter below.
std::mutex g_controlsMutex;
std::map<int, QPointer<TMutiProcCef>> g_controls;  // GUI thread
int g_lastControlId = 0;

class TWebControl final : public sorrel::TInterfacedObject<IMutiProcWebControl> {
 public:
  explicit TWebControl(TMutiProcCef* w) : widget_(w) {}
  void SetUrl(const std::string& url) noexcept override {
    try {
      // The handle does not own the widget: once Qt has destroyed it with its parent, the pointer
      // is null and the address is dropped.
      if (widget_) widget_->View()->setUrl(QUrl(QString::fromStdString(url)));
    } catch (...) {
    }
  }

 private:
  QPointer<TMutiProcCef> widget_;
};

class TResultSender final : public sorrel::TInterfacedObject<IWebCSResultSender> {
 public:
  // The control's id comes first and the call's number second, the reverse of the order in the
  // context.
  void SendResult(int32_t secondId, int32_t firstId, const std::string& text) noexcept override {
    try {
      const QString t = QString::fromStdString(text);
      // Web objects belong to the GUI thread, so the work is posted there. The queued type also
      // delays it when the caller is already on that thread, so the signal is never raised inside
      // the handler's own call.
      QMetaObject::invokeMethod(
          qApp,
          [secondId, firstId, t] {
            // The pointer is copied under the lock and used after it. Destroying a control takes
            // the same non-recursive mutex, so emitting with the lock held could deadlock.
            QPointer<TMutiProcCef> w;
            {
              std::lock_guard lock(g_controlsMutex);
              auto it = g_controls.find(secondId);
              // An id no longer in the map leaves the pointer null, and the result is dropped.
              if (it != g_controls.end()) w = it->second;
            }
            if (w) emit w->ChannelObject()->asyncResult(firstId, t);
          },
          Qt::QueuedConnection);
    } catch (...) {
    }
  }
};

class THalvane final : public sorrel::TInterfacedObject<IMutiProcCefInf> {
 public:
  void StartChild(void*, const char* name, const char* config) noexcept override {
    try {
      name_ = name ? name : "";
      config_ = config ? config : "";
      // Set last, so a failed copy of the texts leaves the object not started.
      started_ = true;
    } catch (...) {
    }
  }
  bool IsStarted() noexcept override { return started_; }
  IInterface* IncWebControl(QWidget* parent, void*, intptr_t, intptr_t, TWebEvent event, intptr_t) noexcept override {
    // A control needs a parent to fill, an earlier StartChild and a living application; otherwise
    // the caller gets null.
    if (!parent || !started_ || !qApp) return nullptr;
    try {
      int id;
      {
        std::lock_guard lock(g_controlsMutex);
        // The counter only goes up, so a late result for a destroyed control does not reach a
        // newer one.
        id = ++g_lastControlId;
      }
      // The parent widget owns the control and deletes it. It is built outside the lock, which is
      // taken again just to register it.
      auto* w = new TMutiProcCef(parent, id, event, Profile());
      {
        std::lock_guard lock(g_controlsMutex);
        g_controls[id] = w;
      }
      // Captures the id alone, because the control is already being torn down when this runs; it
      // removes the map entry.
      QObject::connect(w, &QObject::destroyed, [id] {
        std::lock_guard lock(g_controlsMutex);
        g_controls.erase(id);
      });
      auto* c = new TWebControl(w);
      // This reference goes out with the raw pointer, and the caller has to release it.
      c->AddRef();
      return static_cast<IMutiProcWebControl*>(c);
    } catch (...) {
      return nullptr;
    }
  }
  // Senders hold no state and look controls up in the shared map, so a new one for each request
  // works as well as a kept one.
  Ref<IWebCSResultSender> GetResultSender() noexcept override { return sorrel::MakeRef<TResultSender>(); }

 private:
  std::string name_, config_;
  bool started_ = false;
};

}  // namespace

TMutiProcCef::TMutiProcCef(QWidget* parent, int id, TWebEvent event, QWebEngineProfile* profile)
    : QWidget(parent), id_(id) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  view_ = new QWebEngineView(this);
  auto* page = new QWebEnginePage(profile, view_);
  view_->setPage(page);
  box->addWidget(view_);
  object_ = new TWebCSChannelObject(id, event, this);
  auto* channel = new QWebChannel(page);
  // The name must match `channel.objects.webcs` in PageScript.
  channel->registerObject(QStringLiteral("webcs"), object_);
  // The channel's transport object exists only in the world named here, so the script has to run
  // in the same one.
  page->setWebChannel(channel, QWebEngineScript::MainWorld);
  QWebEngineScript script;
  script.setName(QStringLiteral("webcs"));
  // Runs before the page's own scripts, which can therefore use "webcs" from their first line.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  // Frames inside the page do not get the object.
  script.setRunsOnSubFrames(false);
  script.setSourceCode(PageScript());
  page->scripts().insert(script);
  TWebCSChannelObject* o = object_;
  // The channel object is the connection's context, so these handlers are cut off when it is
  // destroyed.
  QObject::connect(page, &QWebEnginePage::titleChanged, o,
                   [o](const QString& t) { o->RaiseSimple("TitleChange", {{"Text", t.toStdString()}}, 1); });
  QObject::connect(page, &QWebEnginePage::loadFinished, o, [o, page](bool ok) {
    o->RaiseSimple("LoadEnd", {{"Url", page->url().toString().toStdString()}, {"Ok", ok ? "1" : "0"}}, 3);
  });
  // The request is only passed on as an event; the control itself stays open.
  QObject::connect(page, &QWebEnginePage::windowCloseRequested, o, [o] { o->RaiseSimple("Close", {}, 8); });
  // Takes the parent's present size; the event filter handles later changes.
  setGeometry(parent->rect());
  parent->installEventFilter(this);
  // A child added to a parent that is already visible stays hidden until shown.
  show();
}

extern "C" __attribute__((visibility("default"))) bool GetMutiProcCefInf(IMutiProcCefInf** out) noexcept {
  if (!out) return false;
  // A local static is initialised once even when several threads call together, so all callers
  // share one object and its started state.
  static THalvane* inf = [] {
    auto* h = new THalvane;
    h->AddRef();  // the library's own reference: the object lives as long as the library
    return h;
  }();
  // A separate reference for each caller, so releasing it leaves the library's own in place.
  inf->AddRef();
  *out = inf;
  return true;
}

#include "halvane.moc"
