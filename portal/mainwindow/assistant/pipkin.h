#pragma once
// The wrapper of the assistant library. TAbstractPipkin declares its operations in slot
// order, so other modules of the process can call the object the assistant helper
// publishes under "PIPKINOBJ"; TPipkin loads the library and implements them.
//
// Texts are copied into buffers of fixed sizes (cut to the size - 1 bytes without splitting
// a UTF-8 character); result texts are copied back. A missing export, or a failure the
// library reports, follows these rules:
//  - operations with a result text (GetAppRegListInfo, ExecAppRegFunc, ExecAppRegFuncByCode,
//    CheckFuncDisplay, ExecFuncode, InitMonitor): "ResultStrMsg" is set in that text to
//    "未找到导出方法 <name>" or "<name> 执行异常 <error>", and the result is the one given below;
//  - the others: a missing export does nothing (the integer results are 0); a failure
//    raises std::runtime_error("<name>  执行异常 <error>"), except SetApplicationHandle,
//    RefreshPipkin, ClosePipkin, SetApplicationHandleEx and NotifyAppRegItemClickInfo, which
//    raise the library's error text unchanged.
#include <cstdint>
#include <string>
#include <vector>

#include "mainwindow/assistant/pipkinabi.h"

namespace corvell {

class TAbstractPipkin {
 public:
  virtual ~TAbstractPipkin() = default;
  virtual void StartAppMonitor(int32_t a, int32_t b) = 0;                                       // 0
  virtual void StopAppMonitor() = 0;                                                            // 1
  virtual void HidePipkin() = 0;                                                                // 2
  virtual void GetAppRegListInfo(int32_t a, const std::string& request, std::string& reply) = 0;  // 3
  virtual int32_t ExecAppRegFunc(int32_t a, int32_t b, const std::string& code, std::string& params) = 0;  // 4
  virtual int32_t ExecAppRegFuncByCode(int32_t a, int32_t b, const std::string& code, std::string& params) = 0;  // 5
  virtual void GetAppRegProductList(std::string& list) = 0;                                     // 6
  virtual bool CheckFuncDisplay(const std::string& code, std::string& reply) = 0;               // 7
  virtual int32_t ExecFuncode(int32_t a, const std::string& code, std::string& reply) = 0;      // 8
  virtual void GetItemIDByCode(const std::string& code, std::string& itemId) = 0;               // 9
  virtual void InitMonitor(intptr_t window, std::string& params, const PipkinCallbacks& callbacks) = 0;  // 10
  virtual int32_t SetApplicationHandle(intptr_t a, intptr_t b) = 0;                             // 11
  virtual void ClearFixedOptions(const std::string& topic) = 0;                                 // 12
  virtual void AddFixedOptions(const std::string& topic, const std::string& options) = 0;       // 13
  virtual void ShowPipkinDialog(const std::string& a, const std::string& b, const std::string& c) = 0;  // 14
  virtual int32_t ShowPipkinDialogEx(bool flag, const std::string& text, const std::vector<std::string>& texts) = 0;  // 15
  virtual void ShowPipkin(int32_t flag) = 0;                                                    // 16
  virtual void RefreshPipkin() = 0;                                                             // 17
  virtual void ClosePipkin() = 0;                                                               // 18
  virtual void MovePipkin(int32_t x, int32_t y, uint8_t flag) = 0;                              // 19
  virtual void SetCustomPipkin(int32_t a, const std::string& b, const std::string& c) = 0;      // 20
  virtual void ShowPipkinCG(int32_t flag) = 0;                                                  // 21
  virtual int32_t SetApplicationHandleEx(intptr_t a, intptr_t b, void* value) = 0;              // 22
  virtual void NotifyAppRegItemClickInfo(intptr_t a, intptr_t b) = 0;                          // 23
  virtual void ChangePipkinStyle(const std::string& topic, const std::string& params) = 0;      // 24
};

// Buffer sizes of the wrapper.
inline constexpr std::size_t kPipkinCodeSize = 255;
inline constexpr std::size_t kPipkinLongCodeSize = 1024;
inline constexpr std::size_t kPipkinTextSize = 10240;
inline constexpr std::size_t kPipkinLargeSize = 1048576;
inline constexpr std::size_t kPipkinAppHandleSize = 500;

// The text cut to at most maxBytes bytes, never inside a UTF-8 character.
std::string CutUtf8(const std::string& text, std::size_t maxBytes);

class TPipkin : public TAbstractPipkin {
 public:
  // The library of the program folder: "Pipkin\Pipkin.dll" ("Pipkin/Pipkin.so").
  TPipkin();
  ~TPipkin() override;
  TPipkin(const TPipkin&) = delete;
  TPipkin& operator=(const TPipkin&) = delete;

  // Loads the library and binds its exports; then announces the application handles
  // (SetApplicationHandleEx with brantle::GetModuleAppHandle(), mainForm and a 500-byte
  // buffer holding "ImpMode=local"). Logs and binds nothing when it does not load.
  void LoadDLL(intptr_t mainForm = 0);
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Path() const { return path_; }

  void StartAppMonitor(int32_t a, int32_t b) override;
  void StopAppMonitor() override;
  void HidePipkin() override;
  void GetAppRegListInfo(int32_t a, const std::string& request, std::string& reply) override;
  int32_t ExecAppRegFunc(int32_t a, int32_t b, const std::string& code, std::string& params) override;
  int32_t ExecAppRegFuncByCode(int32_t a, int32_t b, const std::string& code, std::string& params) override;
  void GetAppRegProductList(std::string& list) override;
  bool CheckFuncDisplay(const std::string& code, std::string& reply) override;
  int32_t ExecFuncode(int32_t a, const std::string& code, std::string& reply) override;
  void GetItemIDByCode(const std::string& code, std::string& itemId) override;
  void InitMonitor(intptr_t window, std::string& params, const PipkinCallbacks& callbacks) override;
  int32_t SetApplicationHandle(intptr_t a, intptr_t b) override;
  void ClearFixedOptions(const std::string& topic) override;
  void AddFixedOptions(const std::string& topic, const std::string& options) override;
  void ShowPipkinDialog(const std::string& a, const std::string& b, const std::string& c) override;
  int32_t ShowPipkinDialogEx(bool flag, const std::string& text, const std::vector<std::string>& texts) override;
  void ShowPipkin(int32_t flag) override;
  void RefreshPipkin() override;
  void ClosePipkin() override;
  void MovePipkin(int32_t x, int32_t y, uint8_t flag) override;
  void SetCustomPipkin(int32_t a, const std::string& b, const std::string& c) override;
  void ShowPipkinCG(int32_t flag) override;
  int32_t SetApplicationHandleEx(intptr_t a, intptr_t b, void* value) override;
  void NotifyAppRegItemClickInfo(intptr_t a, intptr_t b) override;
  void ChangePipkinStyle(const std::string& topic, const std::string& params) override;

 private:
  void ClearEntries();

  std::string path_;
  void* handle_ = nullptr;
  PipkinStartAppMonitor startAppMonitor_ = nullptr;
  PipkinStopAppMonitor stopAppMonitor_ = nullptr;
  PipkinHidePipkin hidePipkin_ = nullptr;
  PipkinGetAppRegListInfo getAppRegListInfo_ = nullptr;
  PipkinExecAppRegFunc execAppRegFunc_ = nullptr;
  PipkinExecAppRegFuncByCode execAppRegFuncByCode_ = nullptr;
  PipkinGetAppRegProductList getAppRegProductList_ = nullptr;
  PipkinCheckFuncDisplay checkFuncDisplay_ = nullptr;
  PipkinExecFuncode execFuncode_ = nullptr;
  PipkinGetItemIDByCode getItemIDByCode_ = nullptr;
  PipkinInitMonitor initMonitor_ = nullptr;
  PipkinSetApplicationHandle setApplicationHandle_ = nullptr;
  PipkinClearFixedOptions clearFixedOptions_ = nullptr;
  PipkinAddFixedOptions addFixedOptions_ = nullptr;
  PipkinShowPipkinDialog showPipkinDialog_ = nullptr;
  PipkinShowPipkinDialogEx showPipkinDialogEx_ = nullptr;
  PipkinShowPipkin showPipkin_ = nullptr;
  PipkinRefreshPipkin refreshPipkin_ = nullptr;
  PipkinClosePipkin closePipkin_ = nullptr;
  PipkinMovePipkin movePipkin_ = nullptr;
  PipkinSetCustomPipkin setCustomPipkin_ = nullptr;
  PipkinShowPipkinCG showPipkinCG_ = nullptr;
  PipkinSetApplicationHandleEx setApplicationHandleEx_ = nullptr;
  PipkinNotifyAppRegItemClickInfo notifyAppRegItemClickInfo_ = nullptr;
  PipkinChangePipkinStyle changePipkinStyle_ = nullptr;
};

}  // namespace corvell
