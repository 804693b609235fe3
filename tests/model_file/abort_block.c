/* A user block that crashes its process at its third step, as a faulty library would. */
#include <stdlib.h>

__attribute__((visibility("default"))) void abort_at_third_step(double time, double step,
                                                                double* inputs, double* outputs) {
  static int steps = 0;
  (void)time;
  (void)step;
  (void)inputs;
  outputs[0] = 1.0;
  if (++steps == 3) abort();
}
