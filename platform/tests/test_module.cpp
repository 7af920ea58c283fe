// The module library the LoadLibrary tests load.
extern "C" __attribute__((visibility("default"))) int PlatformTestAdd(int a, int b) {
  return a + b;
}
