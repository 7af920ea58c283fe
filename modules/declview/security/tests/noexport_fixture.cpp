// A library without the export sbCAVerify.
extern "C" __attribute__((visibility("default"))) int sbCAOther() { return 1; }
