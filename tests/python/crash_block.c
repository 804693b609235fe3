/* A user block that crashes its process, as a faulty library would, when its second input is
 * not 0; otherwise it passes its first input on. */
#include <stdlib.h>

__attribute__((visibility("default"))) void crash_when_asked(double time, double step,
                                                             double* inputs, double* outputs) {
  (void)time;
  (void)step;
  if (inputs[1] != 0) abort();
  outputs[0] = inputs[0];
}
