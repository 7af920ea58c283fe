// Sends one WM_COPYDATA command to a window: splash_sender <hwnd> <number> <text>; prints
// the answer.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "brantle/copydata.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const win::HWND target = std::strtoull(argv[1], nullptr, 10);
  const win::LRESULT r = brantle::SendCopyDataMsgStr(target, std::atoi(argv[2]), argv[3], 5000);
  std::printf("answer %lld\n", static_cast<long long>(r));
  return 0;
}
