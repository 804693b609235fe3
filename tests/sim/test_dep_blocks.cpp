// A block library whose own block function calls into the library it links to.

#define TARN_BLOCK extern "C" __attribute__((visibility("default")))

extern "C" void tarn_dep_block(double time, double step, double* inputs, double* outputs);

TARN_BLOCK void tdb_double_dep(double time, double step, double* inputs, double* outputs) {
  tarn_dep_block(time, step, inputs, outputs);
  outputs[0] *= 2.0;
}
