#pragma once
// The background task service (registered under iid::IBgTaskService): a queue of small
// persistent tasks, each recorded as a section of the task file "Task/TaskFile.ini" of the
// declaration client's folder, run one at a time on the service's worker thread. The
// employee downloads queue their page and completion tasks here; the module loads the
// task file and starts the worker after its registrations and stops it first when it ends.
#include <cstdint>

#include "declservice/iids.h"
#include "sorrel/intf.h"

namespace declservice {

class TBgTask;  // declservice/bgtaskimpl.h

class IBgTaskService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IBgTaskService;
  // Starts the worker; a second call does nothing. After Stop it starts a new worker.
  virtual void Start() = 0;
  // Tells the worker to end and waits until it has.
  virtual void Stop() = 0;
  // Queues the task and takes it over, unless the same object is queued already.
  virtual void AddTask(TBgTask* task) = 0;
  // Removes and answers the first queued task (the caller then owns it); null when the
  // queue is empty.
  virtual TBgTask* PopTask() = 0;
  // Queues one new task per section of the task file; sections whose type names no task
  // class are erased.
  virtual void LoadTasks() = 0;
  virtual int32_t GetTaskCount() = 0;
  // Wakes the worker when it waits for work.
  virtual void WakeUp() = 0;

 protected:
  ~IBgTaskService() = default;
};

}  // namespace declservice
