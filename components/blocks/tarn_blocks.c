/* The bundled block library. Every function has the form of a user block:
 *   void f(double time, double step, double* inputs, double* outputs)
 * inputs[i] is the block's input number i, outputs[j] its output number j. A parameter is an
 * input whose default value the user sets; a state is an input wired back from the block's own
 * output, which then reads the output of the previous step. */

#include <math.h>

#if defined(_WIN32)
#define TARN_BLOCK __declspec(dllexport)
#else
#define TARN_BLOCK __attribute__((visibility("default")))
#endif

/* y = u * k. Inputs: u, k. The palette offers the built-in 增益 instead; this stays for the
 * files that name it. */
TARN_BLOCK void tarn_gain(double time, double step, double* in, double* out) {
  (void)time;
  (void)step;
  out[0] = in[0] * in[1];
}

/* y = u limited to [lower, upper]. Inputs: u, lower, upper. The palette offers the built-in
 * 饱和 instead; this stays for the files that name it. */
TARN_BLOCK void tarn_saturation(double time, double step, double* in, double* out) {
  (void)time;
  (void)step;
  const double u = in[0], lower = in[1], upper = in[2];
  out[0] = u < lower ? lower : (u > upper ? upper : u);
}

/* y = |u|. Input: u. The palette offers the built-in 数学函数 (abs) instead; this stays for
 * the files that name it. */
TARN_BLOCK void tarn_abs(double time, double step, double* in, double* out) {
  (void)time;
  (void)step;
  out[0] = fabs(in[0]);
}

/* y = u ^ p. Inputs: u, p. */
TARN_BLOCK void tarn_power(double time, double step, double* in, double* out) {
  (void)time;
  (void)step;
  out[0] = pow(in[0], in[1]);
}

/* y = min(a, b), and max(a, b). Inputs: a, b. The palette offers the built-in 最小最大
 * instead; these stay for the files that name them. */
TARN_BLOCK void tarn_min(double time, double step, double* in, double* out) {
  (void)time;
  (void)step;
  out[0] = in[0] < in[1] ? in[0] : in[1];
}

TARN_BLOCK void tarn_max(double time, double step, double* in, double* out) {
  (void)time;
  (void)step;
  out[0] = in[0] > in[1] ? in[0] : in[1];
}

/* First-order lag, tau * dy/dt = u - y, one Euler step per time step.
 * Inputs: u, y_prev (wire the block's output y back here), tau (seconds). With tau <= 0 the
 * output follows u at once. The palette offers the built-in 一阶惯性 instead; this stays for the
 * files that name it. */
TARN_BLOCK void tarn_first_order_lag(double time, double step, double* in, double* out) {
  (void)time;
  const double u = in[0], y_prev = in[1], tau = in[2];
  out[0] = tau > 0 ? y_prev + step / tau * (u - y_prev) : u;
}

/* y = y_prev + u * step. Inputs: u, y_prev (wire the block's output y back here). The palette
 * offers the built-in 积分器 instead; this stays for the files that name it. */
TARN_BLOCK void tarn_integrator(double time, double step, double* in, double* out) {
  (void)time;
  out[0] = in[1] + in[0] * step;
}
