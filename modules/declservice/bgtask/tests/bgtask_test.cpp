// The background task service on a keyed test database and a temporary client folder:
// loading the task file, the queue, the worker (start, stop, a task that raises), the
// page tasks' checks of cursor and file, and the completion tasks' markers and notices.
// The employee service is a stand-in registered as the factory's singleton.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "baseservice/kjywrinfo.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/bgtaskimpl.h"
#include "declservice/employee.h"
#include "declservice/employeedaoimpl.h"
#include "declservice/getters.h"
#include "declservice/sysparam.h"
#include "declservice/sysparamimpl.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/ini.h"
#include "win/window.h"

namespace {

using declservice::IBgTaskService;
using declservice::TBgTask;
using sorrel::Ref;
namespace fs = std::filesystem;
namespace iid = declservice::iid;

// The fixture makes kA the current employer while most task data names kB, so a task that wrongly
// worked for the current employer would show up under kA.
constexpr const char* kA = "10113200000000000001";
constexpr const char* kB = "10113200000000000099";

sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
fs::path g_m7;

// The update info and the employee service as far as the tasks use them.
class TFakeInfo final : public declservice::IEmployeeUpdateInfo {
 public:
  sorrel::HRESULT QueryInterface(const sorrel::TGUID&, void** object) noexcept override {
    if (object) *object = nullptr;
    return sorrel::E_NOINTERFACE;
  }
  // The object lives inside the global fake service, so references are not counted and releasing
  // one does not delete it.
  int32_t AddRef() noexcept override { return 1; }
  int32_t Release() noexcept override { return 1; }
  int32_t GetAddCount() override { return add; }
  int32_t GetUpdateCount() override { return update; }
  void SetAddCount(int32_t c) override { add = c; }
  void SetUpdateCount(int32_t c) override { update = c; }
  std::string GetErrorText() override { return {}; }
  bool GetSuccess() override { return false; }
  void SetErrorText(std::string_view) override {}
  void SetSuccess(bool) override {}
  bool GetYgcbxxDone() override { return ygcbxxDone; }
  bool GetYgjfjsDone() override { return ygjfjsDone; }
  void SetYgcbxxDone(bool d) override { ygcbxxDone = d; }
  void SetYgjfjsDone(bool d) override { ygjfjsDone = d; }
  bool GetExtraFlag() override { return extra; }
  void SetExtraFlag(bool f) override { extra = f; }
  void Reset() override { add = update = 0, ygcbxxDone = ygjfjsDone = false; }
  bool GetYgjfjsSuccess() override { return false; }
  std::string GetYgjfjsErrorText() override { return {}; }
  // Atomic because the worker thread writes these values while the test thread reads them.
  std::atomic<int32_t> add{0}, update{0};
  // extra starts as true, the opposite of what the staff completion sets, so the test can see it
  // being cleared.
  std::atomic<bool> ygcbxxDone{false}, ygjfjsDone{false}, extra{true};
};

class TFakeEmployeeService final : public declservice::IEmployeeService {
 public:
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& id, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    // Answers for its own interface and the root interface, and clears the output for any other
    // id.
    if (id == declservice::IEmployeeService::IID || id == sorrel::IInterface::IID) {
      *object = static_cast<declservice::IEmployeeService*>(this);
      return sorrel::S_OK;
    }
    *object = nullptr;
    return sorrel::E_NOINTERFACE;
  }
  int32_t AddRef() noexcept override { return 1; }
  int32_t Release() noexcept override { return 1; }
  void GetUpdateInfo(Ref<declservice::IEmployeeUpdateInfo>& out) override {
    // Hands out the one shared info object, so the tests can read directly what a task wrote to
    // it.
    out = Ref<declservice::IEmployeeUpdateInfo>(&info);
  }
  // The list, count, update and export methods are not called by the tasks; they are here to
  // complete the interface and answer false, zero or nothing.
  bool GetYgcbxxList(std::string_view, declservice::TYgcbxxList&, std::string&, int32_t, int32_t, std::string_view,
                     std::string_view, std::string_view, int32_t, std::string_view) override {
    return false;
  }
  bool GetRyCounts(std::string_view, int32_t&, int32_t&, int32_t&, std::string&) override { return false; }
  bool updateYgcbxx(std::string_view, std::string&) override { return false; }
  bool updateYgjfjs(std::string_view, std::string&) override { return false; }
  void StartUpdateYgcbxx(std::string_view) override {}
  void StartUpdateYgjfjs(std::string_view) override {}
  bool getJfjscxData(std::string_view, declservice::TYgjfjscxList&, std::string&, int32_t, int32_t, std::string_view,
                     std::string_view, std::string_view) override {
    return false;
  }
  bool exportData(std::string_view, const declservice::TYgcbxxList&, std::string&) override { return false; }
  bool exportJfjscxData(std::string_view, const declservice::TYgjfjscxList&, std::string&) override { return false; }
  int32_t GetYgzs(std::string_view) override { return 0; }
  bool GetRyxxByGrsbbm(std::string_view, declservice::TYgcbxxEntity&, std::string_view, std::string_view,
                       std::string&) override {
    return false;
  }
  void UpdateRyJfgz(std::string_view djxh) override {
    // Lets a test break the staff completion in mid-run, before its done flag and notices.
    if (raise) throw std::runtime_error("wage update failed");
    // A plain string is enough: a task notifies the windows after this call, and the completion
    // test reads the value after it has received those notices.
    jfgzFor = std::string(djxh);
  }
  TFakeInfo info;
  std::atomic<bool> raise{false};
  std::string jfgzFor;
};
TFakeEmployeeService g_employees;

class BgTaskEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // must be static rather than locals of this method.
    static int argc = 1;
    static char name[] = "dunwick_bgtask_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    g_sandbox = new sorrel::testdb::TSorrelSandbox();
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    g_m7 = fs::path(g_sandbox->Folder()) / "M7";
    fs::create_directories(g_m7);
    // BgTaskFolder asks the platform manager for this path, so from here on the task file lies in
    // the temporary folder.
    g_sandbox->Host()->SetSubAppPath("M7", g_m7.string() + "/");
    veyra::SetCurSubAppCode("M7");
    // The parameter, DAO and task services are the real ones; only the employee service below is
    // replaced.
    baseservice::RegisterServiceClass(baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass);
    baseservice::RegisterServiceClass(iid::ISysParamIntf, &declservice::SysParamServiceClass);
    baseservice::RegisterServiceClass(iid::ISysParamDao, &declservice::SysParamDaoServiceClass);
    baseservice::RegisterServiceClass(iid::IEmployeeDao, &declservice::EmployeeDaoServiceClass);
    baseservice::RegisterServiceClass(iid::IBgTaskService, &declservice::BgTaskServiceClass);
    g_sandbox->Factory()->RegisterSingleton(iid::IEmployeeService, &g_employees);
  }
  void TearDown() override {
    try {
      Ref<IBgTaskService> tasks;
      declservice::GetBgTaskService(tasks);
      // The worker must be gone before the getters are reset and the sandbox is deleted, since its
      // tasks use both. A failure here is swallowed so that the rest of the cleanup still runs.
      tasks->Stop();
    } catch (...) {
    }
    declservice::ResetDeclServiceGetters();
    baseservice::ResetServiceGetters();
    for (const auto& id : {iid::ISysParamIntf, iid::ISysParamDao, iid::IEmployeeDao, iid::IBgTaskService,
                           baseservice::IKjywrInfo::IID})
      baseservice::UnregisterServiceClass(id);
    veyra::SetCurSubAppCode("");
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};
// Initialising this variable registers the environment before the tests run. GoogleTest takes
// ownership of the object and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new BgTaskEnvironment());

// Polls every 5 ms for at most 60 s and answers false on timeout. The condition is tested before
// the deadline, so one that already holds returns true at once.
bool WaitUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // Runs pending Qt events on the test thread, so that work queued to it can happen while the
    // test waits.
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

Ref<IBgTaskService> Service() {
  Ref<IBgTaskService> service;
  declservice::GetBgTaskService(service);
  return service;
}

Ref<declservice::ISysParamIntf> Params() {
  Ref<declservice::ISysParamIntf> params;
  declservice::GetSysParamIntf(params);
  return params;
}

// Reads the value through the DAO, not through the parameter service that wrote it; "" stands for
// a marker that was not set.
std::string Marker(const std::string& djxh, const std::string& key) {
  Ref<declservice::ISysParamDao> dao;
  declservice::GetSysParamDao(dao);
  std::string value;
  dao->getData(djxh, key, value);
  return value;
}

fs::path TaskFile() { return g_m7 / "Task" / "TaskFile.ini"; }

// Opens the file anew on each call, so it sees sections the worker has erased in the meantime.
std::vector<std::string> Sections() { return win::TIniFile(TaskFile().string()).ReadSections(); }

// On Linux this directory has one entry for each thread of the process.
int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A window that counts WM_STAFF_DATA_UPDATED, kept in the bag under the key.
class TRecorder {
 public:
  // Puts the window's handle into the bag under the key by which the completion tasks look it up,
  // so a recorder must exist before the task runs.
  explicit TRecorder(const char* key) : key_(key) {
    hwnd_ = win::AllocateHWnd([this](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) {
      if (msg == declservice::WM_STAFF_DATA_UPDATED) ++count_;
      return win::LRESULT{0};
    });
    Bag()->SetVariant(key_, baseservice::TVariant(static_cast<int64_t>(hwnd_)));
  }
  ~TRecorder() {
    // The handle is taken out of the bag before the window is destroyed, so that a later notice
    // does not find a dead window.
    Bag()->SetVariant(key_, baseservice::TVariant(int64_t{0}));
    win::DeallocateHWnd(hwnd_);
  }
  bool WaitFor(int n) const {
    // Waits for at least n messages, so extra ones do not fail the test.
    return WaitUntil([&] { return count_ >= n; });
  }
  static Ref<baseservice::IDataVO> Bag() {
    Ref<baseservice::IDataVO> bag;
    Params()->GetGlobalParams(bag);
    return bag;
  }

 private:
  std::string key_;
  win::HWND hwnd_ = 0;
  std::atomic<int> count_{0};
};

class BgTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The worker is stopped before the queue is emptied; otherwise both could be taking tasks, and
    // a leftover one could write to the tables being cleared.
    Service()->Stop();
    while (TBgTask* t = Service()->PopTask()) delete t;
    std::string error;
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    // Removes the task file together with its pages. The next call of BgTaskFolder creates the
    // folder again.
    fs::remove_all(g_m7 / "Task");
    g_employees.raise = false;
    g_employees.info.Reset();
    Params()->SetDjxh(kA);
  }
  // Runs after a failed assertion too, so no worker goes on into the next test.
  void TearDown() override { Service()->Stop(); }

  // Creates a task and writes its section, as a caller does before queueing it. The result belongs
  // to the test, which either releases it to AddTask or runs it directly.
  static std::unique_ptr<TBgTask> Saved(const char* alias, const std::string& id, const std::string& data) {
    std::unique_ptr<TBgTask> task = TBgTask::CreateTask(alias, id, data);
    EXPECT_TRUE(task);
    task->Save();
    return task;
  }
};

TEST_F(BgTaskTest, LoadTasksQueuesKnownSectionsInFileOrderAndErasesTheOthers) {
  fs::create_directories(g_m7 / "Task");
  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // before LoadTasks reads it. The unknown type stands in the middle to show that the sections
  // after it are still loaded.
  std::ofstream(TaskFile()) << "[T1]\r\nTaskType=dunlin_task_TBgTask_YgjfjsDone\r\nTaskData={\"djxh\":\"D1\"}\r\n"
                            << "[T2]\r\nTaskType=dunlin_task_TBgTask_Unknown\r\nTaskData={}\r\n"
                            << "[T3]\r\nTaskType=dunlin_task_TBgTask_Ygcbxx\r\nTaskData={\"djxh\":\"D3\"}\r\n";
  Service()->LoadTasks();
  EXPECT_EQ(Service()->GetTaskCount(), 2);
  // PopTask gives up ownership, so the test must hold the tasks in owning pointers.
  std::unique_ptr<TBgTask> first(Service()->PopTask());
  std::unique_ptr<TBgTask> second(Service()->PopTask());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Identity(), "T1");
  EXPECT_STREQ(first->ClassName(), "TBgTask_YgjfjsDone");
  EXPECT_EQ(first->Data(), "{\"djxh\":\"D1\"}");
  EXPECT_EQ(second->Identity(), "T3");
  EXPECT_STREQ(second->ClassName(), "TBgTask_Ygcbxx");
  EXPECT_EQ(Service()->PopTask(), nullptr);
  // Only T2 is gone. Taking tasks from the queue leaves their sections in the file, since those go
  // when a task deletes itself.
  EXPECT_EQ(Sections(), (std::vector<std::string>{"T1", "T3"}));
}

TEST_F(BgTaskTest, QueueHoldsEachTaskOnceAndSavesItsSection) {
  EXPECT_EQ(TBgTask::CreateTask("TBgTask_Nothing"), nullptr);
  ASSERT_TRUE(TBgTask::CreateTask("TBgTask_YgcbxxDone"));
  std::unique_ptr<TBgTask> task = Saved("dunlin_task_TBgTask_YgcbxxDone", "S1", "{\"djxh\":\"D\"}");
  // The raw pointer is needed to add the same object twice. The queue owns it after the first call
  // and must ignore the second, or the object would be deleted twice.
  TBgTask* raw = task.release();
  Service()->AddTask(raw);
  Service()->AddTask(raw);
  EXPECT_EQ(Service()->GetTaskCount(), 1);
  win::TIniFile ini(TaskFile().string());
  EXPECT_EQ(ini.ReadString("S1", "TaskType", ""), "dunlin_task_TBgTask_YgcbxxDone");
  EXPECT_EQ(ini.ReadString("S1", "TaskData", ""), "{\"djxh\":\"D\"}");
  // The popped task is deleted without being run, so this only shows that the queue is empty
  // afterwards.
  delete Service()->PopTask();
  EXPECT_EQ(Service()->GetTaskCount(), 0);
}

TEST_F(BgTaskTest, CompletionTasksMarkTheirOwnEmployerAndNotify) {
  TRecorder staff("ygcbxx_handle"), home("homepage_handle"), bases("ygjfjscx_handle");
  ASSERT_TRUE(g_sandbox->PlatformManager());
  Ref<sorrel::IDBObject> db;
  g_sandbox->PlatformManager()->GetConnection("DunlinMainCon", db);
  // Gives kB one staff row, without which the staff completion would not set "ygcbxx_updated".
  ASSERT_TRUE(db->ExecSQL(std::string("INSERT INTO sb_ryxxb (djxh, rydjxh) VALUES ('") + kB + "', 'R1')", {}));
  Params()->SetDjxh(kA);  // the user works with A meanwhile
  Service()->Start();
  Service()->AddTask(Saved("dunlin_task_TBgTask_YgcbxxDone", "C1", std::string("{\"djxh\":\"") + kB + "\"}").release());
  Service()->AddTask(Saved("dunlin_task_TBgTask_YgjfjsDone", "C2", std::string("{\"djxh\":\"") + kB + "\"}").release());
  // The worker was started with an empty queue and may already be in its 30 s wait; this call ends
  // it.
  Service()->WakeUp();
  ASSERT_TRUE(staff.WaitFor(1));
  ASSERT_TRUE(home.WaitFor(1));
  ASSERT_TRUE(bases.WaitFor(1));
  // The markers must appear under kB, which the task data names, and not under kA, which is the
  // current employer while the tasks run.
  EXPECT_EQ(Marker(kB, "ygcbxx_updated"), "1");
  EXPECT_EQ(Marker(kB, "ygcbxx_qlgx"), "y");
  EXPECT_EQ(Marker(kB, "ygjfjs_updated"), "1");
  EXPECT_EQ(Marker(kA, "ygcbxx_updated"), "");
  EXPECT_EQ(Marker(kA, "ygjfjs_updated"), "");
  EXPECT_EQ(g_employees.jfgzFor, kB);
  EXPECT_TRUE(g_employees.info.GetYgcbxxDone());
  EXPECT_TRUE(g_employees.info.GetYgjfjsDone());
  EXPECT_FALSE(g_employees.info.GetExtraFlag());
  // This has to be waited for: a section is erased after the task's steps, so the windows are
  // notified while it is still in the file.
  EXPECT_TRUE(WaitUntil([] { return Sections().empty(); }));

  // A task of an older file, without "djxh", works for the current payer; with no staff
  // rows "ygcbxx_updated" stays unset.
  Ref<baseservice::IKjywrInfo> payer;
  baseservice::GetKjywrInfo(payer);
  // With {} as data TaskEmployer finds no "djxh" and falls back to this payer. kA has no staff
  // rows here, so of the two staff markers only "ygcbxx_qlgx" is written.
  payer->SetDJXH(kA);
  std::unique_ptr<TBgTask> old = Saved("dunlin_task_TBgTask_YgcbxxDone", "C3", "{}");
  // Runs on the test thread, so the results can be checked without waiting.
  old->Execute();
  EXPECT_EQ(Marker(kA, "ygcbxx_qlgx"), "y");
  EXPECT_EQ(Marker(kA, "ygcbxx_updated"), "");
  EXPECT_EQ(g_employees.jfgzFor, kA);
}

TEST_F(BgTaskTest, CompletionTaskThatRaisesLosesItsSectionAndTheWorkerGoesOn) {
  g_employees.raise = true;
  std::unique_ptr<TBgTask> direct = Saved("dunlin_task_TBgTask_YgcbxxDone", "R1", "{\"djxh\":\"D\"}");
  // Running the task directly shows the exception itself, which the worker loop would catch and
  // log.
  EXPECT_THROW(direct->Execute(), std::runtime_error);
  EXPECT_TRUE(Sections().empty());

  Service()->Start();
  // R2 raises on the worker and R3, queued behind it, must still run.
  Service()->AddTask(Saved("dunlin_task_TBgTask_YgcbxxDone", "R2", "{\"djxh\":\"D\"}").release());
  Service()->AddTask(Saved("dunlin_task_TBgTask_YgjfjsDone", "R3", "{\"djxh\":\"D\"}").release());
  Service()->WakeUp();
  // An empty queue alone would not be enough, because a task leaves it before it runs; the erased
  // sections show that both tasks have ended.
  ASSERT_TRUE(WaitUntil([] { return Sections().empty() && Service()->GetTaskCount() == 0; }));
  EXPECT_TRUE(WaitUntil([] { return Marker("D", "ygjfjs_updated") == "1"; }));
}

// A page of "0003" for one employee, saved as the page tasks find it.
std::string StaffPage(const std::string& gxsj, const std::string& maxid) {
  // The gxsj and maxid of the page are the cursor that storing it moves the employer to, not the
  // one it was requested at. It holds the single employee R9, so a stored page adds exactly one
  // row.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML><gxsj>" + gxsj + "</gxsj><maxid>" + maxid +
         "</maxid><ygDjxxList><ygDjxx><djxh>R9</djxh><jfrsbh>N9</jfrsbh><xm>页面员工</xm><sfzjlx>201</sfzjlx>"
         "<sfzjhm>X9</sfzjhm><gjDm>156</gjDm><csrq>1990-01-01</csrq><sex>1</sex><ygCbxxList><ygCbxx>"
         "<sbjbjgDm>S</sbjbjgDm><dwsbbm>U</dwsbbm><ygsbbm>G9</ygsbbm><ygCbxzList/></ygCbxx></ygCbxxList>"
         "</ygDjxx></ygDjxxList></taxML>";
}

int StaffRows(const std::string& djxh) {
  Ref<sorrel::IDBObject> db;
  g_sandbox->PlatformManager()->GetConnection("DunlinMainCon", db);
  Ref<sorrel::IDBRecordSet> rows;
  // A count query returns one row even when nothing matches, so the field can be read without
  // first testing for a row.
  EXPECT_TRUE(db->OpenQuery("SELECT count(*) AS n FROM sb_ryxxb WHERE djxh = ?", {djxh}, rows));
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> n;
  fields->FieldByName("n", n);
  return std::stoi(n->AsString());
}

TEST_F(BgTaskTest, PageTasksStoreOnlyAtTheirCursorAndOnlyFilesOfTheTaskFolder) {
  struct TCase {
    const char* name;
    std::string file;     // relative to the M7 folder
    std::string preGxsj;  // the stored cursor is ("G0", "M0")
    int stored;           // employees afterwards
    bool fileRemains;
  };
  // The first case writes "g0" against the stored "G0" to show that letter case is ignored. The
  // third has a matching cursor, so only its location, one level above the task folder, can keep
  // it from being stored.
  const TCase cases[] = {
      {"matching cursor", "Task/page1.xml", "g0", 1, false},
      {"stale cursor", "Task/page2.xml", "G-old", 0, false},
      {"outside the task folder", "Task/../outside.xml", "G0", 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Each case starts from empty tables and zero counts; otherwise the employee stored by the
    // first case would be counted in the others.
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    g_employees.info.Reset();
    // The cursor is set for kB, the employer in the task data, and must be in place before the
    // task compares it with "preGxsj" and "preMaxid".
    Params()->SetDjxhValue(kB, "ygcbxx_gxsj", "G0");
    Params()->SetDjxhValue(kB, "ygcbxx_maxid", "M0");
    fs::create_directories(g_m7 / "Task");
    const fs::path page = g_m7 / c.file;
    std::ofstream(page) << StaffPage("G1", "M1");
    const nlohmann::json data = {{"djxh", kB},
                                 {"filename", page.string()},
                                 {"preGxsj", c.preGxsj},
                                 {"preMaxid", "M0"}};
    std::unique_ptr<TBgTask> task = Saved("dunlin_task_TBgTask_Ygcbxx", "P1", data.dump());
    task->Execute();
    EXPECT_EQ(StaffRows(kB), c.stored);
    // A page of the task folder is removed whether it was stored or stale, while a file outside
    // the folder is neither read nor removed.
    EXPECT_EQ(fs::exists(page), c.fileRemains);
    EXPECT_TRUE(Sections().empty());
    EXPECT_EQ(g_employees.info.GetAddCount(), c.stored);
    // Storing the page moves the cursor from "M0" to its own "M1"; a page that was not stored
    // leaves it where it was.
    EXPECT_EQ(Marker(kB, "ygcbxx_maxid"), c.stored ? "M1" : "M0");
    // Clears away the outside file, which the task leaves in place. For the other two cases there
    // is nothing left to remove, and that is not an error.
    fs::remove(page);
  }
}

TEST_F(BgTaskTest, StopEndsTheWorkerAndStartMakesANewOne) {
  // Other threads may exist in the process, so the test compares with this starting count rather
  // than with a fixed number.
  const int before = ThreadCount();
  Service()->Start();
  Service()->Start();  // a second call does nothing
  // One thread more, not two, after two calls of Start.
  EXPECT_EQ(ThreadCount(), before + 1);
  Service()->Stop();
  // A joined thread can stay listed for a moment after the join returns.
  EXPECT_TRUE(WaitUntil([before] { return ThreadCount() == before; }));
  // Stop resets the started flag, so this call creates a new worker, and the task below proves
  // that it really takes work from the queue.
  Service()->Start();
  Service()->AddTask(Saved("dunlin_task_TBgTask_YgjfjsDone", "N1", "{\"djxh\":\"N\"}").release());
  Service()->WakeUp();
  EXPECT_TRUE(WaitUntil([] { return Marker("N", "ygjfjs_updated") == "1"; }));
  Service()->Stop();
  EXPECT_TRUE(WaitUntil([before] { return ThreadCount() == before; }));
}

}  // namespace
