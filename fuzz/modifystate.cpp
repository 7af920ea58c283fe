// The modify-state buffer ("TVCloudBuffer.ini") as a company switch reads it: a taxpayer
// number and the file's bytes, separated by a NUL byte. Reading the stamp and the summary
// never fails; the check decides without error, and a stored state reads back and then
// needs no check.
#include <cstddef>
#include <cstdint>
#include <string>

#include "access/modifystate.h"
#include "installation.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvell::cloud;
  const auto parts = fuzz::SplitInput(data, size, 2);
  const std::string& nsrsbh = parts[0];
  TModifyStateBuffer buffer(fuzz::WriteInstallationFile("TVCloudBuffer.ini", parts[1]));

  const std::int64_t stored = buffer.ReadMaxId(nsrsbh);
  const std::string summary = buffer.ReadSummary(nsrsbh);
  FUZZ_CHECK(!buffer.NeedCheck(nsrsbh, {0, summary}));
  if (stored != kModifyStateAbsent && stored != 0) {
    FUZZ_CHECK(!buffer.NeedCheck(nsrsbh, {stored, summary}));
  }

  if (!fuzz::PlainIniNumber(nsrsbh)) return 0;
  const TModifyState state{123456789012345LL, "ZW=3|SB=-100|"};
  if (buffer.Save(nsrsbh, state)) {
    FUZZ_CHECK(buffer.ReadMaxId(nsrsbh) == state.maxId);
    FUZZ_CHECK(buffer.ReadSummary(nsrsbh) == state.summary);
    FUZZ_CHECK(!buffer.NeedCheck(nsrsbh, state));
    FUZZ_CHECK(buffer.NeedCheck(nsrsbh, {state.maxId, "ZW=4|"}));
  }
  return 0;
}
