// Block functions of the test library.

#define TARN_BLOCK extern "C" __attribute__((visibility("default")))

namespace {
int calls = 0;
}

TARN_BLOCK void tb_gain(double, double, double* inputs, double* outputs) {
  outputs[0] = 2.0 * inputs[0];
}

// Counts its calls since the library was loaded.
TARN_BLOCK void tb_count(double, double, double*, double* outputs) {
  outputs[0] = ++calls;
}

TARN_BLOCK void tb_time_step(double time, double step, double*, double* outputs) {
  outputs[0] = time;
  outputs[1] = step;
}

// Not exported: looking it up must fail.
void tb_hidden(double, double, double*, double*) {}

// Exported data, not a function: binding it as a block must be refused.
extern "C" {
__attribute__((visibility("default"))) double tb_data = 1.0;
}
