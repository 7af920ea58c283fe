// Exports for the library wrapper tests.
extern "C" __attribute__((visibility("default"))) int StartupTestAnswer() { return 42; }
