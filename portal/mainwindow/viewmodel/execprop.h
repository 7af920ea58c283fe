#pragma once
// The command model of a menu entry: what choosing a channel, a pop-up entry or a left-menu
// node does (switch to a sub-application or child view, execute a function code, log in to
// an external system, open a web address) and the parameter text that goes with it.
// Qt-free; main thread only.
#include <cstdint>
#include <string>

#include "common/UITypes.h"

namespace corvell {

class TAppMenuNode;

// LinkKind values.
inline constexpr std::uint8_t kLinkNone = 0;
inline constexpr std::uint8_t kLinkExternalLogin = 1;
inline constexpr std::uint8_t kLinkWebAddress = 2;
// ExecKind values.
inline constexpr std::uint8_t kExecSwitch = 0;
inline constexpr std::uint8_t kExecFunction = 1;

// The command as holders outside the portal see it.
class IExecPropModel {
 public:
  virtual std::string GetAppCode() const = 0;
  virtual std::uint8_t GetLinkKind() const = 0;
  virtual std::uint8_t GetExecKind() const = 0;
  virtual std::string GetParams() const = 0;
  virtual void SetParams(const std::string& params) = 0;

 protected:
  ~IExecPropModel() = default;
};

class TExecPropModel : public TObject, public IExecPropModel {
 public:
  TExecPropModel() = default;
  TExecPropModel(std::string appCode, std::uint8_t execKind, std::string params, std::uint8_t linkKind = kLinkNone);

  const char* ClassName() const override { return "TExecPropModel"; }

  std::string GetAppCode() const override { return AppCode; }
  std::uint8_t GetLinkKind() const override { return LinkKind; }
  std::uint8_t GetExecKind() const override { return ExecKind; }
  std::string GetParams() const override { return Params; }
  void SetParams(const std::string& params) override { Params = params; }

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

  std::string AppCode;
  std::uint8_t LinkKind = kLinkNone;
  std::uint8_t ExecKind = kExecSwitch;
  std::string Params;

 private:
  TObject* ownerItem_ = nullptr;
  TAppMenuNode* ownerNode_ = nullptr;
};

}  // namespace corvell
