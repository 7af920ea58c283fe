/*
 * Downloads a queue of files one after another and turns their progress into texts, bar positions
 * and events. Download calls Run, which first asks for missing sizes by HEAD when a model exists,
 * then fetches each file by GET, trying its addresses in order until one works. Each request
 * executes on a worker thread while the caller serves messages; data progress goes from that
 * worker through the warper's onProgress into FileProgress, which updates the model. The quit and
 * cancel flags are atomic because both threads use them, and FileProgress answers false once
 * either is set, which stops the transfer.
 */
#include "deploy/downloadhelper.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "brantle/httpclient.h"
#include "deploy/httptexts.h"
#include "startup/proxydetect.h"
#include "win/window.h"

namespace corvell {
namespace {

// Nothing in this file clears the flag, so a quit noted during one download also stops later ones
// at their next piece of data.
std::atomic<bool> g_quit{false};

constexpr long kChunkBytes = 64 * 1024;

// Replaces just the first %s and returns a text without one unchanged. This is no printf format,
// so percent signs in a file name have no effect.
std::string FillName(std::string text, const std::string& name) {
  const auto pos = text.find("%s");
  if (pos != std::string::npos) text.replace(pos, 2, name);
  return text;
}

std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Notes a quit request that passes through the application while a request waits; the
// event goes on to the application unchanged.
class TQuitWatcher final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Quit) g_quit = true;
    return false;
  }
};

// Other codes, 206 and unfollowed redirects among them, count as failures.
bool IsSuccess(long status) { return status == 200 || status == 202 || status == 204; }

// FormatTime takes days as a fraction: 90 seconds become 90 / 86400, about 0.00104.
double DaysOf(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count() / 86400.0;
}

}  // namespace

bool DownloadQuitRequested() { return g_quit; }
void NotifyQuitRequested() { g_quit = true; }

// Qt requires a filter and the object it watches to live in the same thread, so on other threads
// only the sent messages are served. Handlers run from here can call Cancel, so callers test the
// flags again afterwards.
void ProcessDownloadMessages() {
  if (auto* app = QCoreApplication::instance()) {
    TQuitWatcher watcher;
    if (app->thread() == QThread::currentThread()) {
      app->installEventFilter(&watcher);
      QCoreApplication::processEvents();
      app->removeEventFilter(&watcher);
    }
  }
  win::DispatchSentMessages();
}

// ---- model ----

TDownloadUIModel::TDownloadUIModel(const TITDStrings& strings) : strings_(strings) {
  // The captions are read once, so a text changed later with SetString does not reach an existing
  // model. The model also keeps a reference to the strings, which must outlive it.
  file.caption.SetText(strings.GetString(300));
  speed.caption.SetText(strings.GetString(301));
  status.caption.SetText(strings.GetString(302));
  elapsed.caption.SetText(strings.GetString(303));
  remaining.caption.SetText(strings.GetString(304));
  currentFile.caption.SetText(strings.GetString(305));
  UpdateVisibility();
}

// Leaving details mode keeps the old headline until the next status text or data update replaces
// it.
void TDownloadUIModel::SetDetailsMode(bool on) {
  details_ = on;
  if (details_) headline.SetText(strings_.GetString(306));
  UpdateVisibility();
}

void TDownloadUIModel::SetSingleFile(bool on) {
  single_ = on;
  UpdateVisibility();
}

void TDownloadUIModel::SetStatusText(const std::string& text) {
  status.value.SetText(text);
  if (!details_) headline.SetText(text);
}

// The current-file bar and pair need both details mode and several files; with a single file the
// total bar already shows the same progress.
void TDownloadUIModel::UpdateVisibility() {
  const bool current = details_ && !single_;
  currentBar.visible = current;
  currentFile.caption.visible = currentFile.value.visible = current;
  for (TDownloadModelPair* pair : {&file, &speed, &status, &elapsed, &remaining}) {
    pair->caption.visible = details_;
    pair->value.visible = details_;
  }
}

// ---- requests ----

TRequestThread::~TRequestThread() = default;

void TRequestThread::RunAndWait() {
  std::mutex mutex;
  std::condition_variable wake;
  std::thread worker([&] {
    // An exception leaving a std::thread function would end the process, so each one is turned
    // into fields that Finish reads after the join.
    try {
      Execute();
    } catch (const std::exception& e) {
      exception = true;
      message = e.what();
    } catch (...) {
      exception = true;
      message = "unknown error";
    }
    {
      // Setting the flag under the mutex keeps the wake-up from falling between the waiter's test
      // of done_ and its sleep.
      std::lock_guard lock(mutex);
      done_ = true;
    }
    wake.notify_all();
  });
  for (;;) {
    {
      std::unique_lock lock(mutex);
      // The wait gives up after 10 ms so that messages are served during a long request. The lock
      // is released before they run, so the worker can finish meanwhile.
      if (wake.wait_for(lock, std::chrono::milliseconds(10), [&] { return done_.load(); })) break;
    }
    ProcessDownloadMessages();
  }
  // After the join the result fields can be read without a lock, and the worker no longer touches
  // the local mutex and condition variable.
  worker.join();
}

namespace {

brantle::THttpRequest BaseRequest(const TISDownloadWarper& w, const std::string& url, const char* method) {
  brantle::THttpRequest request;
  request.method = method;
  request.url = url;
  request.connectTimeoutMs = static_cast<long>(w.timeoutMs);
  request.stallTimeoutMs = static_cast<long>(w.timeoutMs);
  if (!w.userAgent.empty()) request.headers.emplace_back("User-Agent", w.userAgent);
  if (!w.proxyName.empty()) {
    brantle::TProxyInfor proxy;
    // Splits at the last colon: "proxy:8080" gives host "proxy" and port 8080. Without a colon the
    // whole text is the host and the port keeps its default.
    const auto colon = w.proxyName.rfind(':');
    proxy.useProxy = true;
    proxy.host = w.proxyName.substr(0, colon);
    if (colon != std::string::npos) proxy.port = std::atoi(w.proxyName.c_str() + colon + 1);
    request.proxy = proxy;
  }
  request.caFile = w.caFile;
  return request;
}

// An abort by the callback is not marked as an exception, because Finish reports it through
// stopped_. A completed answer with a code such as 404 has neither success nor exception set, so
// Finish uses the status text.
void Store(TRequestThread& t, const brantle::THttpResult& result) {
  t.status = result.status;
  t.curlCode = result.curlCode;
  t.contentLength = result.contentLength;
  t.success = result.Completed() && IsSuccess(result.status);
  if (!result.Completed() && result.curlCode != brantle::kHttpAbortedByCallback) {
    t.exception = true;
    t.message = WinHttpFailureText(WinHttpErrorOfCurl(result.curlCode));
  }
}

}  // namespace

void THeadThread::Execute() { Store(*this, brantle::HttpPerform(BaseRequest(warper_, url_, "HEAD"))); }

void TGetThread::Execute() {
  brantle::THttpRequest request = BaseRequest(warper_, url_, "GET");
  request.bufferSize = kChunkBytes;
  std::uint32_t contentLength = 0;
  request.onResponse = [&](long, std::int64_t length) {
    // A length that is unknown or does not fit 32 bits becomes 0, which FileProgress takes as no
    // length given.
    contentLength = length > 0 && length <= 0xFFFFFFFFll ? static_cast<std::uint32_t>(length) : 0;
  };
  request.onChunk = [&](const char* data, std::size_t size) {
    warper_.received_ += static_cast<std::uint32_t>(size);
    // A short write throws instead of returning false, so stopped_ stays unset and Finish does not
    // call it cancelled.
    if (std::fwrite(data, 1, size, warper_.stream_) != size) throw std::runtime_error("cannot write the file");
    if (warper_.onProgress && !warper_.onProgress(1, warper_.received_, warper_.file_, contentLength)) {
      warper_.stopped_ = true;
      return false;
    }
    return true;
  };
  Store(*this, brantle::HttpPerform(request));
  // Data may still sit in the stdio buffer, so a full disk can show up only at this flush. An
  // earlier failure keeps its own message.
  if (std::fflush(warper_.stream_) != 0 && success) {
    success = false;
    exception = true;
    message = "cannot write the file";
  }
}

bool TISDownloadWarper::Finish(TRequestThread& thread) {
  if (thread.success) return true;
  // The stop is tested first because a stopped transfer also arrives here as an unsuccessful one.
  if (stopped_) lastError_ = "cancelled";
  else if (thread.exception) lastError_ = thread.message;
  else lastError_ = HttpStatusText(static_cast<int>(thread.status));
  return false;
}

bool TISDownloadWarper::Head(const std::string& url, std::uint32_t& size) {
  try {
    THeadThread thread(*this, url);
    thread.RunAndWait();
    if (!Finish(thread)) return false;
    // An answer without a usable length still counts as success with size 0, so Run does not ask
    // the remaining addresses.
    size = thread.contentLength > 0 && thread.contentLength <= 0xFFFFFFFFll ? static_cast<std::uint32_t>(thread.contentLength) : 0;
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
}

bool TISDownloadWarper::Get(const std::string& url, std::FILE* stream, TDLFile* file) {
  try {
    received_ = 0;
    stream_ = stream;
    file_ = file;
    stopped_ = false;
    // A transfer from an earlier address may have left more bytes: start from empty.
    std::rewind(stream);
    // The rewind before this writes out buffered bytes; left in the buffer, they could land in the
    // file after it was emptied.
    if (::ftruncate(::fileno(stream), 0) != 0) throw std::runtime_error("cannot truncate the file");
    if (onProgress) onProgress(0, 0, file, 0);
    TGetThread thread(*this, url);
    thread.RunAndWait();
    const bool ok = Finish(thread);
    if (onProgress) onProgress(ok ? 2 : 3, received_, file, 0);
    return ok;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    if (onProgress) onProgress(3, received_, file, 0);
    return false;
  }
}

// ---- engine ----

TISDownloadHelper::TISDownloadHelper() {
  warper_.timeoutMs = 10000;
  warper_.userAgent.clear();
  // The lambda holds a plain this, so a copy of the warper must not outlive the helper.
  warper_.onProgress = [this](int status, std::uint32_t received, TDLFile* file, std::uint32_t length) {
    return FileProgress(status, received, file, length);
  };
}

TISDownloadHelper::~TISDownloadHelper() = default;

// Each file has its own allocation, so the raw pointer that Run and the warper hold does not move
// with the vector. Size 0 means unknown and leads to a HEAD request if there is a model.
void TISDownloadHelper::AddFile(const std::string& url, const std::string& fileName, std::uint32_t size) {
  auto file = std::make_unique<TDLFile>();
  file->urls.push_back(url);
  file->fileName = fileName;
  file->size = size;
  queue_.push_back(std::move(file));
}

// Creating the model also switches on the size requests in Run and the text updates; without it
// FileProgress just raises events.
TDownloadUIModel& TISDownloadHelper::EnsureModel() {
  if (!model_) model_ = std::make_unique<TDownloadUIModel>(strings_);
  return *model_;
}

void TISDownloadHelper::RaiseProgress(int status) {
  if (OnProgress) OnProgress(progressData, status);
}

void TISDownloadHelper::UpdateCurrentFileText(TDLFile* file, std::uint32_t received) {
  // More bytes than the known size means the size is missing or wrong, so the bar stays put: size
  // 0 with 2048 received shows 2 KB of an unknown total.
  if (file->size < received) {
    model_->currentFile.value.SetText(strings_.FormatProgress(received, 0, true));
  } else {
    model_->currentFile.value.SetText(strings_.FormatProgress(received, file->size, false));
    model_->currentBar.SetPosition(static_cast<int>(received));
  }
}

void TISDownloadHelper::UpdateTotalText(std::uint32_t done, std::uint32_t total, bool totalMissing) {
  model_->totalBar.max = static_cast<int>(total);
  if (totalMissing) {
    model_->totalText.SetText(strings_.FormatProgress(done, 0, true));
  } else {
    model_->totalText.SetText(strings_.FormatProgress(done, total, false));
    model_->totalBar.SetPosition(static_cast<int>(done));
  }
}

// Status 1 arrives on the worker thread, the others on the thread that called Get. Each failed
// address raises status 3, even if a later address delivers the file.
bool TISDownloadHelper::FileProgress(int status, std::uint32_t received, TDLFile* file, std::uint32_t contentLength) {
  if (g_quit || cancel_) return false;
  if (!model_) {
    RaiseProgress(status);
    return true;
  }
  if (contentLength != 0) {
    file->size = contentLength;
    model_->currentBar.max = static_cast<int>(contentLength);
  }
  // The current file is still in the queue, so its size is part of the total. With 1000 bytes
  // finished, 200 of 500 received and another file of 300 waiting, done is 1200 and total 1800.
  const std::uint32_t done = finished_ + received;
  std::uint32_t total = finished_;
  bool totalMissing = false;
  for (const auto& f : queue_) {
    total += f->size;
    if (f->size == 0) totalMissing = true;
  }
  const auto now = this->now();
  switch (status) {
    case 0:
      model_->SetStatusText(strings_.GetString(101));
      model_->file.value.SetText(BaseName(file->fileName));
      model_->currentBar.max = static_cast<int>(file->size);
      UpdateCurrentFileText(file, received);
      // Must follow SetStatusText, which has just put the start text into the headline.
      if (!model_->DetailsMode()) model_->headline.SetText(FillName(strings_.GetString(105), BaseName(file->fileName)));
      ProcessDownloadMessages();
      break;
    case 1: {
      // Texts change at most every 500 ms, but the event is raised for each piece. haveUpdate_
      // lets the first piece of a run through, when lastUpdate_ means nothing yet.
      if (haveUpdate_ && now - lastUpdate_ < std::chrono::milliseconds(500)) {
        RaiseProgress(status);
        return true;
      }
      haveUpdate_ = true;
      lastUpdate_ = now;
      if (model_->DetailsMode()) {
        model_->headline.SetText(strings_.GetString(306));
        model_->status.value.SetText(strings_.GetString(102));
      } else {
        model_->headline.SetText(FillName(strings_.GetString(105), BaseName(file->fileName)));
      }
      const double seconds = std::chrono::duration<double>(now - fileStart_).count();
      // The average since the file was started: 1048576 bytes in 2 seconds give 524288, shown as
      // 512 KB/s.
      if (seconds > 0) model_->speed.value.SetText(strings_.FormatSpeed(static_cast<std::uint32_t>(std::llround(received / seconds))));
      const auto elapsed = now - startTime_;
      model_->elapsed.value.SetText(strings_.FormatTime(DaysOf(elapsed)));
      if (totalMissing || done == 0) {
        model_->remaining.value.SetText(strings_.GetString(400));
      } else {
        const double e = DaysOf(elapsed);
        // Projects the whole run from its average pace: 10 seconds for a quarter of the bytes give
        // 40 in all, so 30 remain. The lower bound of 0 covers a done count above the total.
        model_->remaining.value.SetText(strings_.FormatTime(std::max(0.0, e * total / done - e)));
      }
      UpdateCurrentFileText(file, received);
      UpdateTotalText(done, total, totalMissing);
      // On the worker thread: the waiting thread serves the messages meanwhile.
      break;
    }
    case 2:
      // The received count replaces the announced size, so the total computed above is out of date
      // and is summed again.
      file->size = received;
      {
        std::uint32_t t = finished_;
        bool missing = false;
        for (const auto& f : queue_) {
          t += f->size;
          if (f->size == 0) missing = true;
        }
        model_->currentBar.max = static_cast<int>(file->size);
        UpdateCurrentFileText(file, received);
        UpdateTotalText(done, t, missing);
      }
      break;
    default:
      break;
  }
  RaiseProgress(status);
  return true;
}

void TISDownloadHelper::Run() {
  if (model_) {
    model_->SetStatusText(strings_.GetString(100));
    model_->elapsed.value.SetText("");
    model_->totalText.SetText("");
    model_->currentFile.value.SetText("");
    model_->currentBar.SetPosition(0);
    model_->SetSingleFile(queue_.size() <= 1);
    // A failed earlier run has hidden this text.
    model_->totalText.visible = true;
    for (auto& file : queue_) {
      if (file->size != 0) continue;
      bool found = false;
      for (std::size_t i = 0; i < file->urls.size() && !found; ++i) {
        std::uint32_t size = 0;
        if (warper_.Head(file->urls[i], size)) {
          found = true;
          file->size = size;
          file->sizeMissing = false;
          // Moves the address that answered to the front, so the GET tries it first: a, b, c with
          // i = 2 becomes c, a, b.
          std::rotate(file->urls.begin(), file->urls.begin() + static_cast<std::ptrdiff_t>(i),
                      file->urls.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
      }
      // Not a failure: the GET is still tried, and the total is shown as unknown.
      if (!found) {
        file->size = 0;
        file->sizeMissing = true;
      }
      ProcessDownloadMessages();
      if (g_quit || cancel_) throw EErrorcode(1);
    }
  }
  // Taken after the size requests, so they do not count as elapsed time.
  startTime_ = now();
  finished_ = 0;
  haveUpdate_ = false;
  while (!queue_.empty()) {
    TDLFile* file = queue_.front().get();
    fileStart_ = now();
    // Opening empties an existing target, and the deleter closes the stream when a throw leaves
    // the loop.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file->fileName.c_str(), "wb+"), &std::fclose);
    if (!stream) throw EErrorcode(3, "cannot create the file [" + file->fileName + "]");
    bool ok = false;
    for (const auto& url : file->urls) {
      if (warper_.Get(url, stream.get(), file)) {
        ok = true;
        break;
      }
      if (g_quit || cancel_) break;
    }
    // The throw leaves this file and those behind it queued, so another Download call starts with
    // it again.
    if (!ok) throw EErrorcode(g_quit || cancel_ ? 1 : 3);
    stream.reset();
    std::error_code ec;
    const auto onDisk = std::filesystem::file_size(file->fileName, ec);
    // finished_ takes over the bytes as the file leaves the queue, so the next totals count them
    // once. The erase also frees the object that file points to.
    if (!ec) finished_ += static_cast<std::uint32_t>(onDisk);
    queue_.erase(queue_.begin());
  }
  if (model_) {
    model_->SetStatusText(strings_.GetString(103));
    model_->file.value.SetText("");
    model_->speed.value.SetText("");
    model_->remaining.value.SetText("");
  }
}

int TISDownloadHelper::Download() {
  // Cleared before messages are served, so a Cancel made by a handler there still counts, while
  // one made before Download is forgotten.
  cancel_ = false;
  ProcessDownloadMessages();
  int code = 0;
  std::string text;
  try {
    Run();
    return 0;
  } catch (const EErrorcode& e) {
    code = e.Code();
    text = e.what();
  } catch (const std::exception& e) {
    code = 3;
    text = e.what();
  }
  if (model_) {
    // Run throws without a text when all addresses fail, so the warper's message is preferred.
    const std::string reason = warper_.LastError().empty() ? text : warper_.LastError();
    model_->SetStatusText(strings_.GetString(104) + "[" + reason + "]");
    model_->file.value.SetText("");
    model_->currentFile.value.SetText("");
    model_->speed.value.SetText("");
    model_->remaining.value.SetText("");
    model_->currentBar.SetPosition(0);
    model_->totalText.visible = false;
  }
  // Raised for a cancel too; the return code tells the two apart.
  RaiseProgress(3);
  return code;
}

// ---- the process-wide engine ----

namespace {
std::unique_ptr<TISDownloadHelper>& Engine() {
  static std::unique_ptr<TISDownloadHelper> engine;
  return engine;
}
}  // namespace

// The proxy is detected only when the engine is made, so a changed setting is noticed after
// FreeDownloadHelper, which also invalidates references returned earlier. If detection fails,
// proxyName stays empty and BaseRequest sets no proxy.
TISDownloadHelper& GetDownloadHelper() {
  auto& engine = Engine();
  if (!engine) {
    engine = std::make_unique<TISDownloadHelper>();
    std::string proxyText, host, bypass;
    bool automatic = false;
    int port = 0;
    if (GetIEProxyForTestUrl(proxyText, host, bypass, automatic, port) == 0 && !host.empty())
      engine->Warper().proxyName = host + ":" + std::to_string(port);
  }
  return *engine;
}

void FreeDownloadHelper() { Engine().reset(); }

}  // namespace corvell
