#pragma once
// The download engine: a queue of files, each with mirror addresses, fetched over HTTP or
// HTTPS (HEAD for unknown sizes, then GET in 64 KiB pieces straight into the target), with a
// progress model of texts and two bars and a progress event per step. Each request runs on
// a short-lived worker thread; the calling thread waits for it while serving its Qt queue
// and the platform layer's sent messages.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "deploy/downloadtexts.h"

namespace corvell {

// One queued file.
struct TDLFile {
  std::vector<std::string> urls;
  std::string fileName;
  std::uint32_t size = 0;  // 0 = missing
  bool sizeMissing = false;
};

// A run's failure: 1 cancelled, 3 failed.
class EErrorcode : public std::runtime_error {
 public:
  EErrorcode(int code, const std::string& text = {}) : std::runtime_error(text), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

class TDownloadModelLabel {
 public:
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text) {
    if (text != text_) text_ = text;
  }
  bool visible = true;

 private:
  std::string text_;
};

class TDownloadModelProgress {
 public:
  int Position() const { return position_; }
  void SetPosition(int position) {
    if (position != position_) position_ = position;
  }
  int max = 0;
  bool visible = true;

 private:
  int position_ = 0;
};

// A caption with its value.
struct TDownloadModelPair {
  TDownloadModelLabel caption;
  TDownloadModelLabel value;
};

class TDownloadUIModel {
 public:
  explicit TDownloadUIModel(const TITDStrings& strings);

  TDownloadModelLabel headline;
  TDownloadModelLabel totalText;
  TDownloadModelProgress currentBar;
  TDownloadModelProgress totalBar;
  TDownloadModelPair file;         // 300
  TDownloadModelPair speed;        // 301
  TDownloadModelPair status;       // 302
  TDownloadModelPair elapsed;      // 303
  TDownloadModelPair remaining;    // 304
  TDownloadModelPair currentFile;  // 305

  bool DetailsMode() const { return details_; }
  void SetDetailsMode(bool on);
  bool SingleFile() const { return single_; }
  void SetSingleFile(bool on);
  // The status value; the headline too unless details mode is on.
  void SetStatusText(const std::string& text);

 private:
  void UpdateVisibility();
  const TITDStrings& strings_;
  bool details_ = false;
  bool single_ = true;
};

// The warper's progress callback: status 0 starts, 1 data, 2 finished, 3 failed; the bytes
// received, the file and the answer's content length (0 when none). False means stop.
using TWarperProgress = std::function<bool(int status, std::uint32_t received, TDLFile* file, std::uint32_t contentLength)>;

class TISDownloadWarper;

// One request on its own thread.
class TRequestThread {
 public:
  TRequestThread(TISDownloadWarper& warper, std::string url) : warper_(warper), url_(std::move(url)) {}
  virtual ~TRequestThread();
  // Starts the thread and waits for it, serving messages, until it is done.
  void RunAndWait();

  long status = 0;
  bool success = false;
  bool exception = false;
  std::string message;
  std::int64_t contentLength = -1;
  int curlCode = 0;

 protected:
  virtual void Execute() = 0;
  TISDownloadWarper& warper_;
  std::string url_;

 private:
  std::atomic<bool> done_{false};
};

class THeadThread final : public TRequestThread {
 public:
  using TRequestThread::TRequestThread;

 protected:
  void Execute() override;
};

class TGetThread final : public TRequestThread {
 public:
  using TRequestThread::TRequestThread;

 protected:
  void Execute() override;
};

class TISDownloadWarper {
 public:
  std::uint32_t timeoutMs = 10000;
  std::string proxyName;  // "host:port", or "" for libcurl's default
  std::string userAgent;  // empty: none is sent
  std::string caFile;     // "" the configured one (tests set the peer's)
  TWarperProgress onProgress;

  bool Head(const std::string& url, std::uint32_t& size);
  bool Get(const std::string& url, std::FILE* stream, TDLFile* file);
  const std::string& LastError() const { return lastError_; }
  std::uint32_t Received() const { return received_; }

 private:
  friend class THeadThread;
  friend class TGetThread;
  bool Finish(TRequestThread& thread);
  std::string lastError_;
  std::uint32_t received_ = 0;
  std::FILE* stream_ = nullptr;
  TDLFile* file_ = nullptr;
  bool stopped_ = false;
};

// The engine's progress event: data pointer and status (0 a file starts, 1 data, 2 a file
// finished, 3 the run failed).
using TDownloadProgressEvent = std::function<void(void* data, int status)>;

class TISDownloadHelper {
 public:
  TISDownloadHelper();
  ~TISDownloadHelper();

  void AddFile(const std::string& url, const std::string& fileName, std::uint32_t size);
  TDownloadUIModel& EnsureModel();
  TDownloadUIModel* Model() { return model_.get(); }
  // 0 all queued files arrived, 1 cancelled, 3 failed.
  int Download();
  void Cancel() { cancel_ = true; }

  TDownloadProgressEvent OnProgress;
  void* progressData = nullptr;

  TISDownloadWarper& Warper() { return warper_; }
  TITDStrings& Strings() { return strings_; }
  const std::vector<std::unique_ptr<TDLFile>>& Queue() const { return queue_; }
  // The time source of the 500 ms throttle and of the texts (tests pin it).
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };

 private:
  bool FileProgress(int status, std::uint32_t received, TDLFile* file, std::uint32_t contentLength);
  void Run();
  void UpdateCurrentFileText(TDLFile* file, std::uint32_t received);
  void UpdateTotalText(std::uint32_t done, std::uint32_t total, bool totalMissing);
  void RaiseProgress(int status);

  TISDownloadWarper warper_;
  std::vector<std::unique_ptr<TDLFile>> queue_;
  TITDStrings strings_;
  std::unique_ptr<TDownloadUIModel> model_;
  std::chrono::steady_clock::time_point startTime_, fileStart_, lastUpdate_;
  bool haveUpdate_ = false;
  std::uint32_t finished_ = 0;
  std::atomic<bool> cancel_{false};
};

// The process-wide engine, made on first use (proxy from the proxy detection).
TISDownloadHelper& GetDownloadHelper();
// Frees the process-wide engine (tests).
void FreeDownloadHelper();

// The process-wide quit flag: set when the application is asked to quit while a request
// waits (or by NotifyQuitRequested); it stays set.
bool DownloadQuitRequested();
void NotifyQuitRequested();

// Serves the calling thread's Qt queue (when there is an application) and the platform
// layer's sent messages; notes a quit request.
void ProcessDownloadMessages();

}  // namespace corvell
