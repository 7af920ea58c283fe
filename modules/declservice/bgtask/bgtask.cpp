// The background task service: a queue of persistent tasks run one at a time on a worker
// thread, and the four tasks that finish the employee downloads.
//
// The worker holds no counted reference to the service: Stop (and the service's end)
// wakes it and waits until it has ended, so the module is never unloaded under it.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/zevothread.h"
#include "declservice/bgtaskimpl.h"
#include "declservice/employeedao.h"
#include "declservice/employeeserviceimpl.h"
#include "declservice/getters.h"
#include "declservice/sbbase.h"
#include "win/files.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace declservice {

namespace fs = std::filesystem;

// ---- Files ----

std::string BgTaskFolder() {
  sorrel::Ref<sorrel::IPlatformManager> platform;
  try {
    // No platform manager means no known folder. The caller gets "" and works without a task file
    // instead of seeing the exception.
    baseservice::GetPlatformManager(platform);
  } catch (const std::exception&) {
    return {};
  }
  const std::string root = platform ? platform->GetSubAppPath("M7") : std::string();
  if (root.empty()) return {};
  std::string folder = win::NativePath(root);
  // The separator is added only when it is missing, so a root of "/x/M7" and one of "/x/M7/" both
  // give "/x/M7/Task/".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += "Task/";
  if (!win::DirectoryExists(folder)) win::ForceDirectories(folder);
  return folder;
}

std::string BgTaskFileName() {
  // The empty folder must be passed on as "". Appending the name to it would give the relative
  // path "TaskFile.ini" in the working directory.
  const std::string folder = BgTaskFolder();
  return folder.empty() ? std::string() : folder + "TaskFile.ini";
}

namespace {

// ---- Registry of task classes ----
using TTaskFactory = std::unique_ptr<TBgTask> (*)();

template <class T>
std::unique_ptr<TBgTask> Make() {
  return std::make_unique<T>();
}

// The name must be the text the class's ClassName() returns: Save writes that text to the file,
// and CreateTask looks it up here when the file is loaded.
struct TTaskClass {
  const char* name;
  TTaskFactory create;
};

const std::vector<TTaskClass>& TaskClasses();

// ---- Helpers of the tasks ----
nlohmann::json DataObject(const std::string& data) {
  // Parsing runs with exceptions off, so malformed text gives a discarded value. That is not an
  // object, and neither is an array or a number, so each of them becomes {} and its members read
  // as "".
  nlohmann::json j = nlohmann::json::parse(data, nullptr, false);
  return j.is_object() ? j : nlohmann::json::object();
}

// Gives a member as text: a string as it stands, any other value in its JSON form (5 gives "5",
// true gives "true"). A missing or null member gives "".
std::string Member(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// The task's employer, or the current payer's for a task written without one.
std::string TaskEmployer(const nlohmann::json& data) {
  std::string djxh = Member(data, "djxh");
  if (djxh.empty()) {
    sorrel::Ref<baseservice::IKjywrInfo> payer;
    baseservice::GetKjywrInfo(payer);
    if (payer) djxh = payer->GetDJXH();
  }
  return djxh;
}

void SetBagBoolean(const char* key, bool value) {
  sorrel::Ref<ISysParamIntf> params;
  GetSysParamIntf(params);
  sorrel::Ref<baseservice::IDataVO> bag;
  params->GetGlobalParams(bag);
  if (bag) bag->SetBoolean(key, value);
}

// The page file only when it lies inside the task folder; "" otherwise.
std::string PageFileInTaskFolder(const std::string& name) {
  const std::string folder = BgTaskFolder();
  if (folder.empty() || name.empty()) return {};
  std::error_code ec;
  // Both paths are made canonical before they are compared, so links and ".." are resolved first.
  // The error code overload answers "" instead of throwing.
  const fs::path base = fs::weakly_canonical(fs::path(folder), ec);
  if (ec) return {};
  fs::path file = fs::path(win::NativePath(name));
  // A relative name counts from the task folder, not from the working directory of the process.
  if (file.is_relative()) file = base / file;
  const fs::path full = fs::weakly_canonical(file, ec);
  if (ec) return {};
  const fs::path rel = full.lexically_relative(base);
  // For "Task/../outside.xml" the path relative to the folder is "../outside.xml", whose first
  // part is "..", so it is refused. The relative path is empty when the two paths have no common
  // root.
  if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return {};
  return full.string();
}

// A stored page of a download: stored only while the employer's cursor is still the one
// the page was saved under; the file and the section go in every case.
class TPageTask : public TBgTask {
 protected:
  // What sets the two downloads apart: the parameter keys of the employer's cursor, the bag key
  // set when a page is not stored, and whether the page goes to the staff table call or to the
  // base call.
  struct TKind {
    const char* gxsjKey;
    const char* maxidKey;
    const char* canceledKey;
    bool staff;
  };
  void Run(const TKind& kind) {
    // Declared outside the try block so that the catch branch can still remove the page file.
    std::string file;
    try {
      const nlohmann::json data = DataObject(Data());
      const std::string djxh = TaskEmployer(data);
      file = PageFileInTaskFolder(Member(data, "filename"));
      // A name that was given but refused is logged; a task without a name passes silently. In
      // both cases file stays "", so nothing is read, no file is removed, and only the section
      // goes.
      if (file.empty() && !Member(data, "filename").empty())
        baseservice::DebugError(std::string("[") + ClassName() + ".Execute]异常：页面文件不在任务目录内，未读取");
      sorrel::Ref<ISysParamDao> dao;
      GetSysParamDao(dao);
      std::string gxsj, maxid;
      dao->getData(djxh, kind.gxsjKey, gxsj);
      dao->getData(djxh, kind.maxidKey, maxid);
      // Both halves of the cursor must match, ignoring ASCII case. A page saved at ("G0", "M0") is
      // dropped once either stored value has moved on, because storing it then would put an old
      // page over newer data.
      if (!file.empty() && win::SameTextAscii(gxsj, Member(data, "preGxsj")) &&
          win::SameTextAscii(maxid, Member(data, "preMaxid"))) {
        const std::optional<std::string> xml = win::ReadFileBytes(file);
        // An unreadable page raises, and the catch below erases its section too, so it is not
        // tried again at the next start.
        if (!xml) throw std::runtime_error("无法读取文件：" + file);
        sorrel::Ref<IEmployeeDao> staff;
        GetEmployeeDao(staff);
        std::string error;
        bool ok;
        if (kind.staff) {
          int32_t added = 0, changed = 0;
          // The last argument is true when HasStaffRows finds nothing for the employer. It is
          // worked out before the call stores the page, so the page's own rows don't count.
          ok = staff->addOrUpdateYgcbxx(djxh, *xml, added, changed, error, !HasStaffRows(djxh));
          if (ok) {
            sorrel::Ref<IEmployeeService> service;
            GetEmployeeService(service);
            sorrel::Ref<IEmployeeUpdateInfo> info;
            service->GetUpdateInfo(info);
            if (info) {
              // The counts add up over the pages of one download: with 200 added so far, a page
              // that adds 50 leaves 250.
              info->SetAddCount(info->GetAddCount() + added);
              info->SetUpdateCount(info->GetUpdateCount() + changed);
            }
          }
        } else {
          ok = staff->addOrUpdateYgjfjs(djxh, *xml, error, !HasBaseRows(djxh));
        }
        // A page the DAO turns down does not raise. It sets the canceled flag in the bag, and the
        // file and the section are still removed.
        if (!ok) SetBagBoolean(kind.canceledKey, true);
      }
    } catch (...) {
      Finish(file);
      throw;
    }
    // This call stands outside the try block on purpose. Inside it, an exception from Delete would
    // reach the catch and run Finish a second time.
    Finish(file);
  }

 private:
  // The file goes before the section. If the process ended between the two steps, a section naming
  // a missing file would remain, which the next run clears; the other order would leave a page
  // file that no section names. The error code keeps a failed removal from skipping Delete.
  void Finish(const std::string& file) {
    if (!file.empty()) {
      std::error_code ec;
      fs::remove(file, ec);
    }
    Delete();
  }
};

class TBgTask_Ygcbxx final : public TPageTask {
 public:
  // This text is written to the task file, so changing it makes sections already stored unknown,
  // and LoadTasks erases those.
  const char* ClassName() const override { return "TBgTask_Ygcbxx"; }
  void Execute() override { Run({"ygcbxx_gxsj", "ygcbxx_maxid", "ygcbxx_update_canceled", true}); }
};

// Runs the same steps as the staff pages but with its own cursor keys, and leaves the add and
// update counts alone.
class TBgTask_Ygjfjs final : public TPageTask {
 public:
  const char* ClassName() const override { return "TBgTask_Ygjfjs"; }
  void Execute() override { Run({"ygjfjs_gxsj", "ygjfjs_maxid", "ygjfjs_update_canceled", false}); }
};

// Runs the steps; the section goes also when a step raised (the exception then reaches
// the worker loop).
template <class Steps>
void DeleteAfter(TBgTask& task, Steps steps) {
  try {
    steps();
  } catch (...) {
    // Delete appears once on each path and outside the try block, so it runs exactly once whether
    // the steps finish or raise.
    task.Delete();
    throw;
  }
  task.Delete();
}

class TBgTask_YgcbxxDone final : public TBgTask {
 public:
  const char* ClassName() const override { return "TBgTask_YgcbxxDone"; }
  void Execute() override {
    DeleteAfter(*this, [this] {
      const std::string djxh = TaskEmployer(DataObject(Data()));
      sorrel::Ref<ISysParamIntf> params;
      GetSysParamIntf(params);
      // This marker needs at least one staff row, while "ygcbxx_qlgx" below is set without that
      // test.
      if (HasStaffRows(djxh)) params->SetDjxhValue(djxh, "ygcbxx_updated", "1");
      sorrel::Ref<IEmployeeService> service;
      GetEmployeeService(service);
      // Runs before the done flag and the notices. If it raises, the windows are not told and
      // "ygcbxx_qlgx" is not written, though "ygcbxx_updated" may already be set.
      service->UpdateRyJfgz(djxh);
      sorrel::Ref<IEmployeeUpdateInfo> info;
      service->GetUpdateInfo(info);
      if (info) info->SetYgcbxxDone(true);
      params->SetDjxhValue(djxh, "ygcbxx_qlgx", "y");
      if (info && info->GetYgcbxxDone()) {
        info->SetExtraFlag(false);
        NotifyBagWindow("ygcbxx_handle");
        NotifyBagWindow("homepage_handle");
      }
    });
  }
};

// Unlike the staff completion, it sets its marker without looking for rows and runs no further
// update before it notifies.
class TBgTask_YgjfjsDone final : public TBgTask {
 public:
  const char* ClassName() const override { return "TBgTask_YgjfjsDone"; }
  void Execute() override {
    DeleteAfter(*this, [this] {
      const std::string djxh = TaskEmployer(DataObject(Data()));
      sorrel::Ref<ISysParamIntf> params;
      GetSysParamIntf(params);
      params->SetDjxhValue(djxh, "ygjfjs_updated", "1");
      sorrel::Ref<IEmployeeService> service;
      GetEmployeeService(service);
      sorrel::Ref<IEmployeeUpdateInfo> info;
      service->GetUpdateInfo(info);
      if (info) info->SetYgjfjsDone(true);
      if (info && info->GetYgjfjsDone()) NotifyBagWindow("ygjfjscx_handle");
    });
  }
};

const std::vector<TTaskClass>& TaskClasses() {
  // A new task class needs an entry here, or its stored sections count as unknown. The table is
  // built on the first call.
  static const std::vector<TTaskClass> classes = {
      {"TBgTask_Ygcbxx", &Make<TBgTask_Ygcbxx>},
      {"TBgTask_Ygjfjs", &Make<TBgTask_Ygjfjs>},
      {"TBgTask_YgcbxxDone", &Make<TBgTask_YgcbxxDone>},
      {"TBgTask_YgjfjsDone", &Make<TBgTask_YgjfjsDone>},
  };
  return classes;
}

}  // namespace

// ---- TBgTask ----

TBgTask::TBgTask() : fileName_(BgTaskFileName()) {}
TBgTask::~TBgTask() = default;

void TBgTask::Save() {
  // Without a file or an identity there is no section to write, and the task lives in memory only.
  // Delete uses the same test.
  if (fileName_.empty() || identity_.empty()) return;
  win::TIniFile ini(fileName_);
  if (!ini.WriteString(identity_, "TaskType", std::string(kBgTaskPrefix) + ClassName()) ||
      !ini.WriteString(identity_, "TaskData", data_))
    throw std::runtime_error("无法写入任务文件：" + fileName_);
}

void TBgTask::Delete() {
  if (fileName_.empty() || identity_.empty()) return;
  win::TIniFile ini(fileName_);
  ini.EraseSection(identity_);
}

// Both "TBgTask_Ygcbxx" and "dunlin_task_TBgTask_Ygcbxx" find the class, ignoring ASCII case. The
// task comes back without identity or data.
std::unique_ptr<TBgTask> TBgTask::CreateTask(std::string_view name) {
  for (const TTaskClass& c : TaskClasses()) {
    const std::string alias = std::string(kBgTaskPrefix) + c.name;
    if (win::SameTextAscii(name, c.name) || win::SameTextAscii(name, alias)) return c.create();
  }
  return nullptr;
}

std::unique_ptr<TBgTask> TBgTask::CreateTask(std::string_view name, std::string_view identity,
                                             std::string_view data) {
  // Only fills the fields; nothing reaches the task file until the caller runs Save.
  std::unique_ptr<TBgTask> task = CreateTask(name);
  if (task) {
    task->SetIdentity(identity);
    task->SetData(data);
  }
  return task;
}

// ---- The service ----
namespace {

// The worker and the service refer to each other, so the worker's Execute is defined after the
// service class, where PopTask is known.
class TBgTaskServiceImpl;

// The worker: waits 50 ms for the stop signal, takes the next task and runs it, or waits
// up to 30 s to be woken when there is none.
class TWorkerThread final : public baseservice::TZevoThread {
 public:
  explicit TWorkerThread(TBgTaskServiceImpl& service) : service_(service) {}

  // Signals the stop; the owner's free then joins the thread.
  void Stop() {
    {
      // The flag changes under the mutex. Set without it, the change could fall between the
      // worker's test of the flag and its sleep, and the notification would be lost.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cond_.notify_all();
    Terminate();
  }
  void WakeUp() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The wake-up is remembered: one that arrives while a task is running makes the next long
      // wait return at once.
      wake_ = true;
    }
    cond_.notify_all();
  }

 protected:
  void Execute() override;

 private:
  // Waits for the stop signal (and, with wake, also for a wake-up); true when told to stop.
  bool Wait(std::chrono::milliseconds ms, bool wake) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested again after each wake, so a spurious one does not end the wait. With
    // wake false, a pending wake-up is neither obeyed nor cleared.
    cond_.wait_for(lock, ms, [&] { return stop_ || (wake && wake_); });
    if (wake) wake_ = false;
    return stop_;
  }

  TBgTaskServiceImpl& service_;
  std::mutex mutex_;
  std::condition_variable cond_;
  bool stop_ = false;
  bool wake_ = false;
};

// The queue owns its tasks through raw pointers: AddTask takes a task over, PopTask hands it to
// the caller, and the destructor deletes what is left. One lock guards the worker and another the
// queue, and no method holds both at once.
class TBgTaskServiceImpl final : public baseservice::TImplements<baseservice::TBusinessObject, IBgTaskService> {
 public:
  TBgTaskServiceImpl() : fileName_(BgTaskFileName()) {}
  ~TBgTaskServiceImpl() override {
    // The worker must have ended before the queue is freed, since it pops from it.
    Stop();
    std::lock_guard<std::mutex> lock(queueLock_);
    for (TBgTask* task : queue_) delete task;
  }

  void Start() override {
    std::lock_guard<std::mutex> lock(workerLock_);
    if (started_) return;
    worker_ = baseservice::TZevoThread::Create<TWorkerThread>(false, *this);
    // Set after the thread exists, so a failed creation leaves the service startable.
    started_ = true;
  }

  void Stop() override {
    baseservice::TZevoThread::Ptr<TWorkerThread> worker;
    {
      std::lock_guard<std::mutex> lock(workerLock_);
      started_ = false;
      // The worker is moved out under the lock but joined after the lock is released. Joining
      // while holding it would deadlock with a running task that calls WakeUp. A second Stop finds
      // no worker and does nothing.
      worker = std::move(worker_);
    }
    if (worker) {
      // The signal is looked at between tasks, not inside them, so the join lasts as long as the
      // task now running.
      worker->Stop();
      worker.reset();  // joins the thread
    }
  }

  void AddTask(TBgTask* task) override {
    if (!task) return;
    std::lock_guard<std::mutex> lock(queueLock_);
    // Duplicates are told by pointer, not by identity. Adding neither saves the task nor wakes the
    // worker; without WakeUp an idle worker may take up to 30 s to notice it.
    if (std::find(queue_.begin(), queue_.end(), task) == queue_.end()) queue_.push_back(task);
  }

  TBgTask* PopTask() override {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (queue_.empty()) return nullptr;
    TBgTask* task = queue_.front();
    queue_.erase(queue_.begin());
    return task;
  }

  // Appends a new object for each known section, so calling it twice would queue the same sections
  // twice. The sections stay in the file until their tasks delete them.
  void LoadTasks() override {
    if (fileName_.empty()) return;
    std::lock_guard<std::mutex> lock(queueLock_);
    win::TIniFile ini(fileName_);
    std::vector<std::string> unknown;
    for (const std::string& section : ini.ReadSections()) {
      std::unique_ptr<TBgTask> task = TBgTask::CreateTask(ini.ReadString(section, "TaskType", ""));
      if (!task) {
        unknown.push_back(section);
        continue;
      }
      task->SetIdentity(section);
      task->SetData(ini.ReadString(section, "TaskData", ""));
      queue_.push_back(task.release());
    }
    // Sections that no class answers to are erased here, so they do not come back at the next
    // load.
    for (auto it = unknown.rbegin(); it != unknown.rend(); ++it) ini.EraseSection(*it);
  }

  int32_t GetTaskCount() override {
    std::lock_guard<std::mutex> lock(queueLock_);
    // Counts waiting tasks; the one being run has already left the queue.
    return static_cast<int32_t>(queue_.size());
  }

  void WakeUp() override {
    std::lock_guard<std::mutex> lock(workerLock_);
    if (worker_) worker_->WakeUp();
  }

 private:
  std::string fileName_;
  std::mutex workerLock_;  // guards started_ and worker_
  bool started_ = false;
  baseservice::TZevoThread::Ptr<TWorkerThread> worker_;
  std::mutex queueLock_;
  std::vector<TBgTask*> queue_;
};

void TWorkerThread::Execute() {
  using std::chrono::milliseconds;
  while (!Terminated()) {
    if (Wait(milliseconds(50), false)) break;
    try {
      // The pointer takes over the popped task, so it is freed even when its Execute raises.
      std::unique_ptr<TBgTask> task(service_.PopTask());
      if (task) {
        task->Execute();
        task.reset();
        // Together with the wait at the head of the loop this leaves about 100 ms between two
        // tasks.
        if (Wait(milliseconds(50), false)) break;
      } else if (Wait(milliseconds(30000), true)) {
        break;
      }
    } catch (const std::exception& e) {
      // The handlers sit inside the loop, so a failing task costs only itself and the next one
      // still runs.
      baseservice::DebugLogFmt("TWorkerThread.Execute [%s]", {e.what()});
    } catch (...) {
      baseservice::DebugLogFmt("TWorkerThread.Execute [%s]", {"unknown failure"});
    }
  }
}

constexpr sorrel::TGUID kIids[] = {IBgTaskService::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass BgTaskServiceClass{
    "TBgTaskServiceImpl", &baseservice::CreateBusinessObject<TBgTaskServiceImpl>, kIids};

void StartBgTaskService() noexcept {
  try {
    if (BgTaskFileName().empty()) return;  // no client folder: nothing to run
    sorrel::Ref<IBgTaskService> service;
    GetBgTaskService(service);
    // Loading comes before starting. A worker started first could find the queue empty and sleep
    // up to 30 s, because LoadTasks does not wake it.
    service->LoadTasks();
    service->Start();
  } catch (const std::exception& e) {
    LogOperationException("TBgTaskServiceImpl", "Start", e.what());
  } catch (...) {
  }
}

void StopBgTaskService() noexcept {
  try {
    sorrel::Ref<IBgTaskService> service;
    GetBgTaskService(service);
    service->Stop();
  } catch (const std::exception& e) {
    LogOperationException("TBgTaskServiceImpl", "Stop", e.what());
  } catch (...) {
  }
}

}  // namespace declservice
