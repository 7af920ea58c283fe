#pragma once
// The command model of a menu entry: what choosing a channel, a pop-up entry or a left-menu
// node does (switch to a sub-application or child view, execute a function code, log in to
// an external system, open a web address) and the parameter text that goes with it.
// Qt-free; main thread only.
#include <cstdint>
#include <string>

#include "common/UITypes.h"
#include "viewmodel/models.h"

namespace corvell {

class TAppMenuNode;

// LinkKind values (the portal's bar commands; not part of the interface).
inline constexpr std::uint8_t kLinkNone = 0;
inline constexpr std::uint8_t kLinkExternalLogin = 1;
inline constexpr std::uint8_t kLinkWebAddress = 2;

class TExecPropModel : public TObject, public TInfModel<IExecPropModel> {
 public:
  TExecPropModel() = default;
  TExecPropModel(std::string appCode, std::uint8_t execMode, std::string params, std::uint8_t linkKind = kLinkNone);

  const char* ClassName() const override { return "TExecPropModel"; }

  std::uint8_t GetAppType() const override { return AppType; }
  std::string GetAppCode() const override { return AppCode; }
  std::string GetFuncCode() const override { return FuncCode; }
  std::uint8_t GetExecMode() const override { return ExecMode; }
  std::string GetParams() const override { return Params; }
  std::uint8_t GetEventType() const override { return EventType; }
  void SetAppType(std::uint8_t value) override { AppType = value; }
  void SetAppCode(const std::string& value) override { AppCode = value; }
  void SetExecMode(std::uint8_t value) override { ExecMode = value; }
  void SetParams(const std::string& value) override { Params = value; }
  void SetEventType(std::uint8_t value) override { EventType = value; }
  void SetFuncCode(const std::string& value) override { FuncCode = value; }

  // Copies EventType, AppType, AppCode, FuncCode, Params and ExecMode (not the owner;
  // nothing without a model).
  void Assign(const IExecPropModel* source);

  // The element that carries the command: a collection item of a menu bar or pop-up list
  // (a channel or pop-up entry), or a node of the left menu; at most one of them, neither
  // for a bare command. Not owned.
  void SetOwner(TObject* item) {
    ownerItem_ = item;
    ownerNode_ = nullptr;
  }
  void SetOwner(TAppMenuNode* node) {
    ownerNode_ = node;
    ownerItem_ = nullptr;
  }
  TObject* OwnerItem() const { return ownerItem_; }
  TAppMenuNode* OwnerNode() const { return ownerNode_; }

  std::uint8_t EventType = kEventClick;
  std::uint8_t AppType = kAppTypePortal;
  std::string AppCode;
  std::string FuncCode;
  std::string Params;
  std::uint8_t ExecMode = kExecSwitch;
  std::uint8_t LinkKind = kLinkNone;

 private:
  TObject* ownerItem_ = nullptr;
  TAppMenuNode* ownerNode_ = nullptr;
};

}  // namespace corvell
