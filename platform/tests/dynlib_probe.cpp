// A tiny library for the loader test: one exported function.
extern "C" __attribute__((visibility("default"))) int QvProbeAnswer(int x) { return x * 2 + 1; }
