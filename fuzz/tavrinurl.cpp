// The "tavrin" scheme's readers of page-supplied URLs: the request of a local page, the
// navigation command interpreter and the host navigation classifier.
// Input: url NUL page-url NUL host-event-url.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/scheme/tavrinscheme.h"
#include "split.h"

using namespace corvell::scheme;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitInput(data, size, 3);
  const std::string& url = parts[0];
  const std::string& page = parts[1];

  static TSchemeDomains domains;
  static bool ready = false;
  static int executed = 0;
  if (!ready) {
    domains.SetDomain("app", "/nonexistent-corvell-fuzz-folder", "index.html");
    SetWindowCommandProc([](win::HWND, TWindowCommand) {});
    SetExecuteFuncSProc([](std::string_view, std::string_view, std::string&, std::size_t) {
      ++executed;
      return 0;
    });
    ready = true;
  }

  TTavrinScheme scheme(domains);
  FUZZ_CHECK(scheme.ProcessRequest(url));
  FUZZ_CHECK(scheme.Status() == 404);  // the folder does not exist
  const std::string& body = scheme.Body();
  const std::size_t h1 = body.find("<h1>");
  const std::size_t end = body.find("</h1>");
  FUZZ_CHECK(h1 != std::string::npos && end != std::string::npos);
  FUZZ_CHECK(body.substr(h1 + 4, end - h1 - 4).find_first_of("<>\"") == std::string::npos);

  const int before = executed;
  bool handled = false;
  RunNavigationCommand(1, url, handled, page, domains);
  if (!IsLocalPageUrl(page, domains)) FUZZ_CHECK(executed == before);

  std::string params = "URL=" + parts[2];
  bool sync = false, posted = false;
  std::string name;
  std::vector<std::string> segments;
  if (ClassifyHostUrl("OnBeforeNavigate2", params, sync, posted, name, segments)) FUZZ_CHECK(!name.empty());
  return 0;
}
