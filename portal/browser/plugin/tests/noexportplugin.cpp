// A library without the browse plug-in export.
extern "C" __attribute__((visibility("default"))) int NotAPlugin() { return 1; }
