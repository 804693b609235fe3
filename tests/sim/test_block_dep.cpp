// A library that a block library depends on; its exports have the form of block functions.

#include <cstdio>

#define TARN_BLOCK extern "C" __attribute__((visibility("default")))

TARN_BLOCK void tarn_dep_block(double, double, double* inputs, double* outputs) {
  outputs[0] = inputs[0] + 1.0;
}

// Leaves a file behind, so a test can tell that it was called.
TARN_BLOCK void tarn_dep_mark(double, double, double*, double* outputs) {
  if (std::FILE* file = std::fopen(TARN_TEST_DEP_MARK, "w")) std::fclose(file);
  outputs[0] = -1.0;
}
