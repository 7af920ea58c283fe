#pragma once
// The current payer record (TKjywrInfoImpl, one per process) and the stored form of one
// payer (TKjywrEntity, one row of the payer table).
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "baseservice/businessobject.h"
#include "baseservice/services.h"

// The 26 text fields, in the order of the record's property table.
#define KJYWR_TEXT_FIELDS(X)                                                                                  \
  X(DJXH) X(KJYWRBM) X(KJYWRMC) X(ZGSWJG) X(ZGSWJGMC) X(ZGSWSKFJDM) X(ZGSWSKFJMC) X(LXDZ) X(LXDH) X(YZBM)   \
  X(DZXX) X(CWFZR) X(FRDB) X(HYDM) X(HYMC) X(DJZCLX) X(DJZCLXMC) X(BSRXM) X(XZQHDM) X(LXR) X(BZ) X(DJRQ)   \
  X(NSRZTDM) X(NSRZTMC) X(KZZTDJLXDM) X(KZZTDJLXMC)

namespace baseservice {

// The record's 27 values.
struct TKjywrFields {
#define KJYWR_MEMBER(F) std::string F;
  KJYWR_TEXT_FIELDS(KJYWR_MEMBER)
#undef KJYWR_MEMBER
  int32_t SFSSGS = 0;
};

class TKjywrInfoImpl : public TImplements<TBusinessObject, IKjywrInfo> {
  BO_DECLARE_PROPERTIES()
 public:
#define KJYWR_ACCESSORS(F)        \
  std::string Get##F() override;  \
  void Set##F(std::string_view value) override;
  KJYWR_TEXT_FIELDS(KJYWR_ACCESSORS)
#undef KJYWR_ACCESSORS
  int32_t GetSFSSGS() override;
  void SetSFSSGS(int32_t value) override;

  std::string ToJson() override;
  bool LoadFromJson(std::string_view json) override;

  // A copy of all fields, taken under the lock.
  TKjywrFields Snapshot();

 private:
  std::mutex mutex_;
  TKjywrFields fields_;
};

// One stored payer: a plain class, its fields in declaration order; only it has GLQR.
class TKjywrEntity {
 public:
  std::string BSRXM;
  std::string BZ;
  std::string CWFZR;
  std::string DJRQ;
  std::string DJXH;
  std::string DJZCLX;
  std::string DJZCLXMC;
  std::string DZXX;
  std::string FRDB;
  std::string GLQR;
  std::string HYDM;
  std::string HYMC;
  std::string KJYWRBM;
  std::string KJYWRMC;
  std::string LXDH;
  std::string LXDZ;
  std::string LXR;
  int32_t SFSSGS = 0;
  std::string XZQHDM;
  std::string YZBM;
  std::string ZGSWJG;
  std::string ZGSWJGMC;
  std::string ZGSWSKFJDM;
  std::string ZGSWSKFJMC;
  std::string NSRZTDM;
  std::string NSRZTMC;
  std::string KZZTDJLXDM;
  std::string KZZTDJLXMC;

  // The record's 27 members plus GLQR.
  std::string ToJson() const;
};

extern const sorrel::ServiceClass KjywrInfoServiceClass;

}  // namespace baseservice
