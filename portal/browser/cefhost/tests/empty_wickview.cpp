// A library without the host's exports, for the binding's missing-export error.
extern "C" __attribute__((visibility("default"))) int NotAHost() { return 0; }
