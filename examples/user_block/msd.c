/* msd.c - a mass-spring-damper, m x'' + c x' + k x = F, as a tarn block with two continuous
 * states (the position x and the velocity v) and the outputs x and v.
 *
 * Build: cc -shared -fPIC -O2 -I/usr/include -o msd.so msd.c
 * (from a source tree: -I include in place of -I/usr/include), then put msd.so into
 * ~/.local/share/tarn/components/ and run msd.msm. */
#include <stdio.h>

#include <tarn/block.h>

/* The number parameters, in the order declared below. */
enum { M, C, K, F };
static const struct tarn_number_parameter parameters[] = {
    {"m", 1.0}, /* mass */
    {"c", 0.5}, /* damping */
    {"k", 4.0}, /* stiffness */
    {"F", 1.0}, /* constant force */
};

static int init(struct tarn_block* block, double* x0, double* xd0) {
  (void)xd0;
  if (!(block->numbers[M] > 0)) {
    snprintf(block->message, sizeof block->message, "质量 m 必须大于 0，而不是 %g",
             block->numbers[M]);
    return 1;
  }
  if (block->output_count != 2) {
    snprintf(block->message, sizeof block->message, "需要两个输出 x 和 v，而不是 %d 个",
             block->output_count);
    return 2;
  }
  x0[0] = 0.0; /* starts at rest */
  x0[1] = 0.0;
  return 0;
}

static int derivatives(struct tarn_block* block, double t, const double* x, const double* u,
                       double* dx) {
  const double* p = block->numbers;
  (void)t;
  (void)u;
  dx[0] = x[1];
  dx[1] = (p[F] - p[C] * x[1] - p[K] * x[0]) / p[M];
  return 0;
}

static int outputs(struct tarn_block* block, double t, const double* x, const double* xd,
                   const double* u, double* y) {
  (void)block;
  (void)t;
  (void)xd;
  (void)u;
  y[0] = x[0];
  y[1] = x[1];
  return 0;
}

static const struct tarn_block_type msd_type = {
    .api_version = TARN_BLOCK_API_VERSION,
    .continuous_states = 2,
    .feedthrough = TARN_FEEDTHROUGH_NONE,
    .number_parameter_count = 4,
    .number_parameters = parameters,
    .init = init,
    .derivatives = derivatives,
    .outputs = outputs,
};

/* The block whose function name is "msd". */
TARN_BLOCK_TYPE(msd) {
  return &msd_type;
}
