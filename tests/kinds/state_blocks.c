/* Blocks described through tarn/block.h, for the user block's tests: a few that work and one
 * for each way a description, a parameter or a function can be wrong. */
#include <stdio.h>
#include <string.h>

#include "tarn/block.h"

/* dx = gain * u, y = x, from x0; the input does not feed through. */
enum { INTEGRATOR_GAIN, INTEGRATOR_X0 };
/* The order has to match the enum above, because the functions read the values by index: gain at
   0, x0 at 1. */
static const struct tarn_number_parameter integrator_numbers[] = {{"gain", 1.0}, {"x0", 0.0}};

static int integrator_init(struct tarn_block* block, double* x0, double* xd0) {
  (void)xd0;
  /* Only the continuous start value is written, as the type declares no discrete state. */
  x0[0] = block->numbers[INTEGRATOR_X0];
  return 0;
}

static int integrator_derivatives(struct tarn_block* block, double t, const double* x,
                                  const double* u, double* dx) {
  (void)t;
  (void)x;
  /* The slope depends on the input alone, so with gain 2 and a constant input of 3 the state grows
     by 6 a second. */
  dx[0] = block->numbers[INTEGRATOR_GAIN] * u[0];
  return 0;
}

/* Shared with several of the refused descriptions further down. It reads nothing but x, which is
   what lets the integrator declare that its input does not feed through. */
static int state_outputs(struct tarn_block* block, double t, const double* x, const double* xd,
                         const double* u, double* y) {
  (void)block;
  (void)t;
  (void)xd;
  (void)u;
  y[0] = x[0];
  return 0;
}

static const struct tarn_block_type integrator = {
    .api_version = TARN_BLOCK_API_VERSION,
    .continuous_states = 1,
    .feedthrough = TARN_FEEDTHROUGH_NONE,
    .number_parameter_count = 2,
    .number_parameters = integrator_numbers,
    .init = integrator_init,
    .derivatives = integrator_derivatives,
    .outputs = state_outputs,
};
/* The description has static storage, so the pointer stays valid for as long as the library is
   loaded. */
TARN_BLOCK_TYPE(sb_integrator) {
  return &integrator;
}

/* xd += u at every sample (0.1), from "start"; y = xd. */
static const struct tarn_number_parameter counter_numbers[] = {{"start", 0.0}};

static int counter_init(struct tarn_block* block, double* x0, double* xd0) {
  (void)x0;
  xd0[0] = block->numbers[0];
  return 0;
}

/* Changes the state in place and ignores the time, so the result depends on how often it is
   called: from 0 with an input of 1, three samples give 3. */
static int counter_update(struct tarn_block* block, double t, double* xd, const double* u) {
  (void)block;
  (void)t;
  xd[0] += u[0];
  return 0;
}

static int counter_outputs(struct tarn_block* block, double t, const double* x, const double* xd,
                           const double* u, double* y) {
  (void)block;
  (void)t;
  (void)x;
  (void)u;
  y[0] = xd[0];
  return 0;
}

/* There are no continuous states, so derivatives stays null. Discrete states need both an update
   function and a sample time; two of the refused descriptions below lack one or the other. */
static const struct tarn_block_type counter = {
    .api_version = TARN_BLOCK_API_VERSION,
    .discrete_states = 1,
    .sample_time = 0.1,
    .feedthrough = TARN_FEEDTHROUGH_NONE,
    .number_parameter_count = 1,
    .number_parameters = counter_numbers,
    .init = counter_init,
    .update = counter_update,
    .outputs = counter_outputs,
};
TARN_BLOCK_TYPE(sb_counter) {
  return &counter;
}

/* No states: y = u * scale, or -u * scale when the text "mode" is "negate"; input 0 feeds
 * through, input 1 does not (y[1] = 0). */
static const struct tarn_number_parameter scale_numbers[] = {{"scale", 2.0}};
static const struct tarn_text_parameter scale_texts[] = {{"mode", "plain"}};
/* Entry i belongs to input i, and the count in the description has to agree with this length. */
static const int scale_feedthrough[] = {1, 0};

/* A nonzero result reports the failure and the message carries the reason. Because snprintf is
   given the size of the message, a long mode text is cut off and cannot run past its end. */
static int scale_init(struct tarn_block* block, double* x0, double* xd0) {
  (void)x0;
  (void)xd0;
  if (strcmp(block->texts[0], "plain") != 0 && strcmp(block->texts[0], "negate") != 0) {
    snprintf(block->message, sizeof block->message, "mode 应为 plain 或 negate，而不是 %s",
             block->texts[0]);
    return 7;
  }
  return 0;
}

static int scale_outputs(struct tarn_block* block, double t, const double* x, const double* xd,
                         const double* u, double* y) {
  (void)t;
  /* Anything but "negate" counts as plain here; init has already refused other words. */
  const double sign = strcmp(block->texts[0], "negate") == 0 ? -1.0 : 1.0;
  /* A block without states is expected to get null for both state pointers. If either is set, the
     output jumps to 1e300, which no test could take for a result. Otherwise a scale of 2 and an
     input of 3 give 6, or -6 with "negate". */
  y[0] = x == NULL && xd == NULL ? sign * block->numbers[0] * u[0] : 1e300;
  y[1] = 0.0;
  return 0;
}

static const struct tarn_block_type scale = {
    .api_version = TARN_BLOCK_API_VERSION,
    .feedthrough = TARN_FEEDTHROUGH_PER_INPUT,
    .input_feedthrough = scale_feedthrough,
    .input_feedthrough_count = 2,
    .number_parameter_count = 1,
    .number_parameters = scale_numbers,
    .text_parameter_count = 1,
    .text_parameters = scale_texts,
    .init = scale_init,
    .outputs = scale_outputs,
};
TARN_BLOCK_TYPE(sb_scale) {
  return &scale;
}

/* Appends "init", "outputs" (the first call only) and "terminate" to the file named by the
 * text "log", so that a test sees how often each ran after the library is gone; with the
 * number "fail_at" >= 0, derivatives fails from that time on. */
static const struct tarn_number_parameter logged_numbers[] = {{"fail_at", -1.0}};
static const struct tarn_text_parameter logged_texts[] = {{"log", ""}};

/* Opens and closes the file on every call, so each line is written out before the library can be
   unloaded. A file that cannot be opened drops the line without an error. The block's name comes
   first, which keeps several blocks apart in one log. */
static void log_line(struct tarn_block* block, const char* line) {
  FILE* file = fopen(block->texts[0], "a");
  if (file == NULL) return;
  fprintf(file, "%s %s\n", block->name, line);
  fclose(file);
}

static int logged_init(struct tarn_block* block, double* x0, double* xd0) {
  (void)xd0;
  x0[0] = 1.0;
  log_line(block, "init");
  block->data = block; /* anything but NULL: outputs logs only its first call */
  return 0;
}

/* The default of -1 never fails. Otherwise dx = -x from 1 gives exp(-t), and the first call with t
   at or past fail_at puts the current x in the message and returns 2. */
static int logged_derivatives(struct tarn_block* block, double t, const double* x, const double* u,
                              double* dx) {
  (void)u;
  const double fail_at = block->numbers[0];
  if (fail_at >= 0 && t >= fail_at) {
    snprintf(block->message, sizeof block->message, "x=%g 时不能继续", x[0]);
    return 2;
  }
  dx[0] = -x[0];
  return 0;
}

static int logged_outputs(struct tarn_block* block, double t, const double* x, const double* xd,
                          const double* u, double* y) {
  (void)t;
  (void)xd;
  (void)u;
  if (block->data != NULL) {
    log_line(block, "outputs");
    /* Clearing the pointer is what limits the log to one "outputs" line for each init, however
       many steps the run takes. */
    block->data = NULL;
  }
  y[0] = x[0];
  return 0;
}

static void logged_terminate(struct tarn_block* block) {
  log_line(block, "terminate");
}

static const struct tarn_block_type logged = {
    .api_version = TARN_BLOCK_API_VERSION,
    .continuous_states = 1,
    .number_parameter_count = 1,
    .number_parameters = logged_numbers,
    .text_parameter_count = 1,
    .text_parameters = logged_texts,
    .init = logged_init,
    .derivatives = logged_derivatives,
    .outputs = logged_outputs,
    .terminate = logged_terminate,
};
TARN_BLOCK_TYPE(sb_logged) {
  return &logged;
}

/* The same as sb_logged, but its init fails after logging. */
static int failing_init(struct tarn_block* block, double* x0, double* xd0) {
  /* Logs "init" and sets the data pointer before failing, so the file shows which functions, if
     any, were still called after a failed init. */
  logged_init(block, x0, xd0);
  snprintf(block->message, sizeof block->message, "参数不合适");
  return 3;
}

static const struct tarn_block_type failing = {
    .api_version = TARN_BLOCK_API_VERSION,
    .continuous_states = 1,
    .text_parameter_count = 1,
    .text_parameters = logged_texts,
    .init = failing_init,
    .derivatives = logged_derivatives,
    .outputs = logged_outputs,
    .terminate = logged_terminate,
};
TARN_BLOCK_TYPE(sb_failing_init) {
  return &failing;
}

/* Descriptions that tarn must refuse, each for one reason. */
static struct tarn_block_type newer = {
    .api_version = TARN_BLOCK_API_VERSION + 1,
    .outputs = state_outputs,
};
/* The version is one above the header's and outputs is present, which leaves the version as the
   one reason to refuse. */
TARN_BLOCK_TYPE(sb_newer) {
  return &newer;
}

/* Members left out of an initializer are zero in C, so the version reads 0. */
static struct tarn_block_type unversioned = {.outputs = state_outputs};
TARN_BLOCK_TYPE(sb_unversioned) {
  return &unversioned;
}

/* The function exists and can be called, but it returns no description. */
TARN_BLOCK_TYPE(sb_null) {
  return NULL;
}

/* Derivatives and outputs are given, so the number of states is the only thing to object to. */
static struct tarn_block_type huge = {
    .api_version = TARN_BLOCK_API_VERSION,
    .continuous_states = 1000000,
    .derivatives = integrator_derivatives,
    .outputs = state_outputs,
};
TARN_BLOCK_TYPE(sb_huge) {
  return &huge;
}

/* Sample time, update and outputs are all in place, so only the count of -1 is wrong. */
static struct tarn_block_type negative = {
    .api_version = TARN_BLOCK_API_VERSION,
    .discrete_states = -1,
    .sample_time = 0.1,
    .update = counter_update,
    .outputs = counter_outputs,
};
TARN_BLOCK_TYPE(sb_negative) {
  return &negative;
}

static struct tarn_block_type no_outputs = {.api_version = TARN_BLOCK_API_VERSION};
TARN_BLOCK_TYPE(sb_no_outputs) {
  return &no_outputs;
}

/* Two continuous states but no function to give their slopes. */
static struct tarn_block_type no_derivatives = {
    .api_version = TARN_BLOCK_API_VERSION,
    .continuous_states = 2,
    .outputs = state_outputs,
};
TARN_BLOCK_TYPE(sb_no_derivatives) {
  return &no_derivatives;
}

static struct tarn_block_type no_update = {
    .api_version = TARN_BLOCK_API_VERSION,
    .discrete_states = 1,
    .sample_time = 0.1,
    .outputs = counter_outputs,
};
TARN_BLOCK_TYPE(sb_no_update) {
  return &no_update;
}

/* The counterpart of no_update: the function is there, but nothing says when to call it. */
static struct tarn_block_type no_sample_time = {
    .api_version = TARN_BLOCK_API_VERSION,
    .discrete_states = 1,
    .update = counter_update,
    .outputs = counter_outputs,
};
TARN_BLOCK_TYPE(sb_no_sample_time) {
  return &no_sample_time;
}

/* The table has two entries but the count admits one, so a block with two inputs has no entry for
   the second. */
static struct tarn_block_type short_feedthrough = {
    .api_version = TARN_BLOCK_API_VERSION,
    .feedthrough = TARN_FEEDTHROUGH_PER_INPUT,
    .input_feedthrough = scale_feedthrough,
    .input_feedthrough_count = 1,
    .outputs = scale_outputs,
};
TARN_BLOCK_TYPE(sb_short_feedthrough) {
  return &short_feedthrough;
}

static struct tarn_block_type unknown_feedthrough = {
    .api_version = TARN_BLOCK_API_VERSION,
    .feedthrough = 9,
    .outputs = scale_outputs,
};
TARN_BLOCK_TYPE(sb_unknown_feedthrough) {
  return &unknown_feedthrough;
}

static const struct tarn_number_parameter repeated_numbers[] = {{"k", 1.0}};
static const struct tarn_text_parameter repeated_texts[] = {{"k", "a"}};
/* The number and the text share the name k, so a check within each list alone would not find the
   clash. */
static struct tarn_block_type repeated_parameter = {
    .api_version = TARN_BLOCK_API_VERSION,
    .number_parameter_count = 1,
    .number_parameters = repeated_numbers,
    .text_parameter_count = 1,
    .text_parameters = repeated_texts,
    .outputs = scale_outputs,
};
TARN_BLOCK_TYPE(sb_repeated_parameter) {
  return &repeated_parameter;
}

/* Three parameters are announced but the table pointer is null, so this has to be caught before
   the table is read. */
static struct tarn_block_type missing_parameters = {
    .api_version = TARN_BLOCK_API_VERSION,
    .number_parameter_count = 3,
    .outputs = scale_outputs,
};
TARN_BLOCK_TYPE(sb_missing_parameters) {
  return &missing_parameters;
}

/* A describe symbol that is data, not a function. */
TARN_BLOCK_EXPORT const int tarn_block_sb_data = 1;
