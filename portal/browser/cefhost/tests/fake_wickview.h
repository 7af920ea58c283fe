#pragma once
// What the tests' host library records (fake_wickview.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "win/window.h"

struct TFakeLog {
  int creates = 0;
  std::vector<std::string> calls;
  std::vector<std::uint8_t> lastStart;
  win::HWND lastParent = 0;
  win::HWND host = 0;
  bool makeWindow = true;
};
