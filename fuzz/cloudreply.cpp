// The readers of what the cloud service and its client library answer, on any text: the
// library's reader of the service's JSON answers (and the reply text it makes of one),
// the program's reader of reply texts, the listing body and the "userExtInfo" of a login
// body. Checks: a reply text the library made reads back as no more pieces than it has
// items; digests keep their directory a prefix of their id.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cloud/client/cloudbackup.h"
#include "cloud/client/tavrincloud.h"
#include "protocol.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (auto answer = nimbra::ParsePeerAnswer(text)) {
    const std::string reply = nimbra::ReplyTextOf(*answer);
    win::TStringList list;
    corvell::cloud::DecodeCloudReply(reply, list);
    // Every item and "errorMsg" make one piece at most (empty names are never sent).
    FUZZ_CHECK(list.Count() <= static_cast<int>(answer->items.size()) + 1);
    FUZZ_CHECK(nimbra::DecodeParamText(reply).size() == static_cast<std::size_t>(list.Count()));
  }
  win::TStringList reply;
  corvell::cloud::DecodeCloudReply(text, reply);
  (void)reply.Values("errorMsg");
  (void)nimbra::DecodeParamText(text);

  std::vector<corvell::cloud::TFileDigestInfo> digests;
  if (corvell::cloud::ParseFileDigests(text, digests))
    for (const auto& d : digests) FUZZ_CHECK(d.customFileId.compare(0, d.directory.size(), d.directory) == 0);
  const auto ext = corvell::cloud::UserExtInfoOfBody(text);
  (void)corvell::cloud::ReadUserExtInfo(ext);
  (void)corvell::cloud::ReadUserExtInfo(text);
  return 0;
}
