#pragma once
// The background task service's classes: the task base TBgTask with its registry of task
// classes, the four tasks that finish the employee downloads, and the class record of
// TBgTaskServiceImpl (IBgTaskService) for the module's registration table.
//
// A task is a section of the task file (section name = the task's identity; "TaskType" =
// "dunlin_task_" + class name; "TaskData" = its data, a JSON object as text). The task
// file is "Task/TaskFile.ini" in the platform manager's folder of "M7"; without that folder
// tasks are kept in memory only.
#include <memory>
#include <string>
#include <string_view>

#include "declservice/bgtask.h"
#include "sorrel/intf.h"

namespace declservice {

// "dunlin_task_" + class name.
inline constexpr std::string_view kBgTaskPrefix = "dunlin_task_";

class TBgTask {
 public:
  TBgTask();
  virtual ~TBgTask();
  TBgTask(const TBgTask&) = delete;
  TBgTask& operator=(const TBgTask&) = delete;

  virtual const char* ClassName() const = 0;
  // The task's work; runs on the service's worker thread. It may throw.
  virtual void Execute() {}
  // Writes the task's section ("TaskType", "TaskData").
  virtual void Save();
  // Erases the task's section.
  virtual void Delete();

  // A new task of the class named by its class name or its alias ("dunlin_task_" + class
  // name); null when no class answers to the name.
  static std::unique_ptr<TBgTask> CreateTask(std::string_view name);
  // The same with its identity and data filled in.
  static std::unique_ptr<TBgTask> CreateTask(std::string_view name, std::string_view identity,
                                             std::string_view data);

  const std::string& FileName() const { return fileName_; }
  const std::string& Data() const { return data_; }
  void SetData(std::string_view data) { data_ = data; }
  const std::string& Identity() const { return identity_; }
  void SetIdentity(std::string_view identity) { identity_ = identity; }

 private:
  std::string fileName_;
  std::string data_;
  std::string identity_;
};

// The task file ("" when the client folder is unknown) and the folder of its page files
// ("<M7>/Task/", "" likewise). The folder is created when missing.
std::string BgTaskFileName();
std::string BgTaskFolder();

extern const sorrel::ServiceClass BgTaskServiceClass;

// The module's start and end of the service: loads the task file and starts the worker
// once the services are registered; stops and joins the worker before anything else is
// undone. Failures are logged, never thrown.
void StartBgTaskService() noexcept;
void StopBgTaskService() noexcept;

}  // namespace declservice
