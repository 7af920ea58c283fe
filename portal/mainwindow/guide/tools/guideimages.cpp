// Writes the step guide's default pictures into a folder: guideimages <folder>
#include <cstdio>
#include <string>

#include "guide/guidepictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: guideimages <folder>\n");
    return 2;
  }
  std::string error;
  if (!corvell::WriteDefaultGuidePictures(QString::fromLocal8Bit(argv[1]), &error)) {
    std::fprintf(stderr, "guideimages: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
