// A library of ours for the dynamic-library tests: entry points by name and
// by ordinal.

#define KX_EXPORT extern "C" __attribute__((visibility("default")))

KX_EXPORT int kx_test_answer();
KX_EXPORT int kx_ordinal_1();
KX_EXPORT int kx_ordinal_3();

int kx_test_answer() { return 42; }
int kx_ordinal_1() { return 1; }
int kx_ordinal_3() { return 3; }
