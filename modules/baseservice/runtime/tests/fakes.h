/*
 * Plays the service library's side in memory, so that tests can see what the runtime asks for and
 * what becomes of the objects it creates. FakeFactory owns a debugger, a class list and a
 * system-objects holder that hands out that same list, so a class registered by the runtime is one
 * the factory can then create. Creation looks up the key, runs the class's create function and
 * asks the result for the wanted interface. Counters, call texts and failure switches are public,
 * and tests use them directly. Objects start with a reference count of 0, so a new one belongs in
 * a Ref at once.
 */
#pragma once
// Stand-ins for the service library's factory, class list and debugger that record what
// the runtime asks of them, and a small sample service.
#include <atomic>
#include <chrono>
#include <thread>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "sorrel/interfaces.h"

namespace runtime_test {

using sorrel::IInterface;
using sorrel::Ref;
using sorrel::TGUID;

// Supplies the reference count and interface lookup for a class that implements one or more
// interfaces. First also provides the object's IInterface base, so it has to derive from
// IInterface.
template <class First, class... Rest>
class TObject : public First, public Rest... {
 public:
  sorrel::HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    // An object with several interfaces has several IInterface bases. Going through First gives
    // the same one each time, so IInterface pointers to one object can be compared for identity.
    if (iid == IInterface::IID)
      *object = static_cast<IInterface*>(static_cast<First*>(this));
    else if (iid == First::IID)
      *object = static_cast<First*>(this);
    else
      ((iid == Rest::IID ? (void)(*object = static_cast<Rest*>(this)) : (void)0), ...);
    if (!*object) return sorrel::E_NOINTERFACE;
    // The caller gets a reference of its own to release. The E_NOINTERFACE exit above leaves the
    // count alone and the out pointer null.
    AddRef();
    return sorrel::S_OK;
  }
  int32_t AddRef() noexcept override { return ++refs_; }
  int32_t Release() noexcept override {
    // Kept in a local because the object, and refs_ with it, is gone after the delete.
    const int32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  int32_t RefCount() const { return refs_.load(); }

 protected:
  // Virtual because Release deletes through this base and has to reach the derived destructor,
  // such as the one of TSample that lowers alive.
  virtual ~TObject() = default;

 private:
  std::atomic<int32_t> refs_{0};
};

class ISample : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{30577B5D-465A-4E0B-81E9-AA6A8BC02A5B}");
  virtual int Id() = 0;
};

class IOther : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{9640E232-5475-4A95-BF2F-AF911D19DA67}");
};

class TSample final : public TObject<ISample> {
 public:
  // The id is the counter after its increment: 1 for the first object of the process, 2 for the
  // next. The counters run on from test to test, so tests compare differences.
  TSample() : id_(++created) { ++alive; }
  ~TSample() override { --alive; }
  int Id() override { return id_; }
  static inline std::atomic<int> created{0};
  static inline std::atomic<int> alive{0};

 private:
  int id_;
};

// Returns the object with a count of 1 that now belongs to the caller. Detach gives up the local
// Ref without releasing, and FakeFactory::Create takes the reference over with Adopt.
inline IInterface* NewSample() noexcept {
  Ref<ISample> object(new TSample());
  return object.Detach();
}
inline IInterface* NewNothing() noexcept { return nullptr; }
// Takes its time, so that threads that ask at once all arrive while it is being made.
inline IInterface* NewSlowSample() noexcept {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  return NewSample();
}

inline constexpr TGUID kSampleIids[] = {ISample::IID};
// Apart from BrokenClass, these classes make TSample objects, so tests tell the entries apart by
// address or class name. BrokenClass makes null, which Create reports as a failed creation.
inline const sorrel::ServiceClass SampleClass{"TSample", &NewSample, kSampleIids};
inline const sorrel::ServiceClass OtherClass{"TOther", &NewSample, kSampleIids};
inline const sorrel::ServiceClass SlowClass{"TSlow", &NewSlowSample, kSampleIids};
inline const sorrel::ServiceClass BrokenClass{"TBroken", &NewNothing, kSampleIids};

class RecordingDebugger final : public TObject<sorrel::IDebugger> {
 public:
  bool active = false;
  bool IsActive() override { return active; }
  void EnterMethod(std::string_view name, std::string_view source) override { Add("EnterMethod", name, source); }
  void LeaveMethod(std::string_view name, std::string_view source) override { Add("LeaveMethod", name, source); }
  void Log(std::string_view text, std::string_view source, int32_t) override { Add("Log", text, source); }
  void Error(std::string_view text, std::string_view source, int32_t) override { Add("Error", text, source); }
  void ErrorW(std::string_view text, std::string_view source, int32_t) override { Add("ErrorW", text, source); }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  // Builds one text per call, such as "Log:log|src". With an empty source the bar is left out too,
  // giving "Log:log".
  void Add(const char* what, std::string_view text, std::string_view source) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::string(what) + ":" + std::string(text) + (source.empty() ? "" : "|" + std::string(source)));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class FakeClassList final : public TObject<sorrel::INamedClassList> {
 public:
  // Makes Add throw before it touches the list, so items stays as it was.
  bool failAdd = false;
  bool failIndexOf = false;
  const sorrel::ServiceClass* GetClass(int32_t index) override { return items.at(Checked(index)).second; }
  void SetClass(int32_t index, const sorrel::ServiceClass* c) override { items.at(Checked(index)).second = c; }
  // Appends without looking for an equal key. Keeping one entry per key is up to the code that
  // registers classes.
  int32_t Add(std::string_view key, const sorrel::ServiceClass* c) override {
    if (failAdd) throw std::runtime_error("class list refused");
    items.emplace_back(std::string(key), c);
    return static_cast<int32_t>(items.size() - 1);
  }
  // Compares without regard to ASCII case and answers the first match, or -1. A lower-case GUID
  // text therefore finds the entry stored in upper case.
  int32_t IndexOf(std::string_view key) override {
    if (failIndexOf) throw std::runtime_error("class list broken");
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string& k = items[i].first;
      if (k.size() == key.size() && std::equal(k.begin(), k.end(), key.begin(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
          }))
        return static_cast<int32_t>(i);
    }
    return -1;
  }
  void Delete(int32_t index) override { items.erase(items.begin() + Checked(index)); }
  std::vector<std::pair<std::string, const sorrel::ServiceClass*>> items;

 private:
  // The negative test comes first, since a negative index cast to size_t would become a huge
  // number.
  size_t Checked(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= items.size()) throw std::out_of_range("List index out of bounds");
    return static_cast<size_t>(index);
  }
};

class FakeSystemObjects final : public TObject<sorrel::ISystemObjects> {
 public:
  explicit FakeSystemObjects(FakeClassList* list) : list_(list) {}
  std::atomic<int> asked{0};
  // Counts each request, even for a number it does not know, and clears the out reference first so
  // that a false answer comes with an empty object.
  bool GetSystemObject(int32_t number, Ref<IInterface>& object) override {
    ++asked;
    object.Reset();
    if (number != sorrel::SystemObjectClassList) return false;
    object = Ref<IInterface>(static_cast<sorrel::INamedClassList*>(list_.get()));
    return true;
  }

 private:
  Ref<FakeClassList> list_;
};

class FakeFactory final : public TObject<sorrel::IServiceFactory> {
 public:
  FakeFactory()
      : classList(new FakeClassList()), objects(new FakeSystemObjects(classList.get())), debugger(new RecordingDebugger()) {}

  // Declared before objects on purpose: members are initialised in declaration order, and the
  // constructor passes classList to FakeSystemObjects.
  Ref<FakeClassList> classList;
  Ref<FakeSystemObjects> objects;
  Ref<RecordingDebugger> debugger;
  // While set, both create operations answer false before the class list is consulted. Their
  // counters and call texts still record the attempt.
  std::atomic<bool> refuse{false};
  std::atomic<int> gets{0}, creates{0}, registers{0}, locks{0}, unlocks{0};
  std::vector<std::string> calls;  // operation names in order, with the name where there is one

  void GetConfig(Ref<sorrel::IServiceConfig>& reader) override { reader.Reset(); }
  void GetSystemObjects(Ref<sorrel::ISystemObjects>& o) override { o = objects; }
  void GetDebugger(Ref<sorrel::IDebugger>& d) override { d = debugger; }
  void GetSingleton(const TGUID& iid, Ref<IInterface>& object) override {
    ++gets;
    Note("GetSingleton");
    Find(sorrel::GUIDToString(iid), object);
  }
  // Named objects share the map with unnamed ones under a longer key, the GUID text followed by
  // "/Default" for the name Default, so the two kinds do not replace each other.
  void GetNamedSingleton(const TGUID& iid, std::string_view name, Ref<IInterface>& object) override {
    ++gets;
    Note("GetNamedSingleton:" + std::string(name));
    Find(sorrel::GUIDToString(iid) + "/" + std::string(name), object);
  }
  void RegisterSingleton(const TGUID& iid, IInterface* object) override {
    ++registers;
    Note("RegisterSingleton");
    std::lock_guard<std::mutex> lock(mutex_);
    singletons[sorrel::GUIDToString(iid)] = Ref<IInterface>(object);
  }
  void RegisterNamedSingleton(const TGUID& iid, std::string_view name, IInterface* object) override {
    ++registers;
    Note("RegisterNamedSingleton:" + std::string(name));
    std::lock_guard<std::mutex> lock(mutex_);
    singletons[sorrel::GUIDToString(iid) + "/" + std::string(name)] = Ref<IInterface>(object);
  }
  bool CreateService(std::string_view key, const TGUID& iid, Ref<IInterface>& object) override {
    ++creates;
    Note("CreateService:" + std::string(key));
    return Create(key, iid, object);
  }
  bool CreateNamedService(std::string_view key, const TGUID& iid, std::string_view name,
                          Ref<IInterface>& object) override {
    ++creates;
    Note("CreateNamedService:" + std::string(name));
    return Create(key, iid, object);
  }
  // One recursive lock serves all interfaces and names. It is separate from mutex_, so its holder
  // can go on calling the factory. Both counters change while the lock is held.
  void LockSingleton(const TGUID&, std::string_view) override {
    lock_.lock();
    ++locks;
  }
  void UnlockSingleton(const TGUID&, std::string_view) override {
    ++unlocks;
    lock_.unlock();
  }
  void SwitchSubApp(std::string_view) override {}
  bool LoadServiceConfig(std::string_view, int32_t) override { return false; }

  std::map<std::string, Ref<IInterface>> singletons;

 private:
  void Note(std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back(std::move(what));
  }
  void Find(const std::string& key, Ref<IInterface>& object) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = singletons.find(key);
    object = it == singletons.end() ? Ref<IInterface>() : it->second;
  }
  // Runs without mutex_, so a slow create function does not block other factory calls. The out
  // object stays empty on each failing path.
  bool Create(std::string_view key, const TGUID& iid, Ref<IInterface>& object) {
    object.Reset();
    if (refuse) return false;
    const int32_t index = classList->IndexOf(key);
    if (index < 0) return false;
    const sorrel::ServiceClass* c = classList->GetClass(index);
    Ref<IInterface> made = Ref<IInterface>::Adopt(c->create());
    if (!made) return false;
    void* p = nullptr;
    // QueryInterface adds a reference, which Adopt takes over below, while made drops the one from
    // creation on return. If the interface is not supported, dropping made deletes the object.
    if (made->QueryInterface(iid, &p) != sorrel::S_OK) return false;
    object = Ref<IInterface>::Adopt(static_cast<IInterface*>(p));
    return true;
  }
  std::mutex mutex_;
  std::recursive_mutex lock_;
};

}  // namespace runtime_test
