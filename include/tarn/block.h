/* tarn/block.h - a user block with states, parameters and a life cycle, in plain C99.
 *
 * A block of a model names a library (dll_path) and a function name (function_name). When the
 * library exports, for the function name NAME, the function
 *
 *     const struct tarn_block_type* tarn_block_NAME(void);
 *
 * (TARN_BLOCK_TYPE(NAME) declares it), tarn calls it when a run starts and runs the block as the
 * returned description says: its continuous states are integrated by the run's solver together
 * with every other block's, its discrete states are updated at its sample time, and its
 * parameters come from the model file. Otherwise NAME itself is the older kind of block function,
 * void NAME(double time, double step, double* inputs, double* outputs), called once per step.
 *
 * Build: cc -shared -fPIC -O2 -I/usr/include -o NAME.so NAME.c
 *
 * The rules:
 * - Every function returns 0 when it succeeded. Any other value stops the run with a message
 *   naming the block, the function and the value; the function may first write why into the
 *   handle's `message` (one line of UTF-8 text).
 * - init runs once when a run starts, after tarn has checked the description and the block's
 *   parameters; terminate runs once when that run ends, however it ends (also when init, or
 *   another block, failed). Neither is called outside a run.
 * - x0 and xd0 (init) and x, xd and dx hold as many values as the block declares states; u holds
 *   the block's inputs in its order (input_count of them), and outputs writes y[0] up to
 *   y[output_count - 1]. The functions must not keep these pointers beyond the call.
 * - derivatives computes dx = f(t, x, u) and may be called many times per output step, at times
 *   and states the solver tries; it must not change anything the other functions read.
 * - outputs computes y from the states and, for the inputs that feed through, from u; update
 *   sets the discrete states xd for the next sample after the outputs of this one.
 * - A block without states is computed by outputs alone (x and xd are NULL).
 * - Parameters are numbers or texts, each with a name and a default. The model file stores
 *   them by name; at the start of a run tarn refuses a parameter the description does not
 *   declare and a number parameter whose value is not a number, and a parameter the file does
 *   not give takes its default. The values are in `numbers` and `texts`, in the order of the
 *   declarations.
 *
 * Later versions of this header only add fields at the end of these structures and raise
 * TARN_BLOCK_API_VERSION; tarn runs a library built with any version up to its own and refuses
 * one built with a newer header, naming both versions.
 */
#ifndef TARN_BLOCK_H
#define TARN_BLOCK_H

#define TARN_BLOCK_API_VERSION 1

/* Room for the line a failing function leaves in the handle's `message`, terminator included. */
#define TARN_BLOCK_MESSAGE_SIZE 256

/* Most states a block may declare, of each kind. */
#define TARN_BLOCK_MAX_STATES 100000
/* Most parameters a block may declare, of each kind. */
#define TARN_BLOCK_MAX_PARAMETERS 1000

#if defined(_WIN32)
#define TARN_BLOCK_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define TARN_BLOCK_EXPORT __attribute__((visibility("default")))
#else
#define TARN_BLOCK_EXPORT
#endif

#ifdef __cplusplus
#define TARN_BLOCK_LINKAGE extern "C"
#else
#define TARN_BLOCK_LINKAGE
#endif

/* Declares (and, followed by a body, defines) the function that describes the block whose
 * function name is NAME: TARN_BLOCK_TYPE(msd) { return &msd_type; } */
#define TARN_BLOCK_TYPE(NAME) \
  TARN_BLOCK_LINKAGE TARN_BLOCK_EXPORT const struct tarn_block_type* tarn_block_##NAME(void)

/* Which inputs reach an output within the same step (struct tarn_block_type, feedthrough). An
 * input that does not feed through breaks a loop of blocks; what it reaches is only the
 * derivatives and the update. */
enum tarn_feedthrough {
  TARN_FEEDTHROUGH_ALL = 0,      /* every input (the default of a zeroed description) */
  TARN_FEEDTHROUGH_NONE = 1,     /* no input: the outputs depend on the states alone */
  TARN_FEEDTHROUGH_PER_INPUT = 2 /* as input_feedthrough says, one entry per input */
};

struct tarn_number_parameter {
  const char* name;
  double default_value;
};

struct tarn_text_parameter {
  const char* name;
  const char* default_value; /* NULL stands for "" */
};

/* One block of a run, handed to each function. tarn fills the first fields before init and
 * keeps them until terminate; the library reads them, and owns `data` and `message`. */
struct tarn_block {
  const char* name; /* the block's name in the model, UTF-8 */
  int input_count;  /* the block's inputs and outputs in the model */
  int output_count;
  const double* numbers;    /* the number parameters' values, in the order declared */
  const char* const* texts; /* the text parameters' values (UTF-8, never NULL), likewise */
  void* data; /* the library's own, NULL before init: set it there, free it in terminate */
  char message[TARN_BLOCK_MESSAGE_SIZE]; /* why a function failed, written before it returns */
};

/* What a block is, returned by tarn_block_NAME(). Fields left zero mean: no states, every input
 * feeding through, no parameters, no init or terminate. */
struct tarn_block_type {
  int api_version;              /* TARN_BLOCK_API_VERSION: the version of this header */
  int continuous_states;        /* 0 to TARN_BLOCK_MAX_STATES */
  int discrete_states;          /* 0 to TARN_BLOCK_MAX_STATES */
  double sample_time;           /* of the discrete states: a whole number of output steps, > 0 */
  int feedthrough;              /* enum tarn_feedthrough */
  const int* input_feedthrough; /* TARN_FEEDTHROUGH_PER_INPUT: nonzero for an input that feeds
                                   through, an entry for each of the block's inputs */
  int input_feedthrough_count;  /* entries in input_feedthrough */
  int number_parameter_count;
  const struct tarn_number_parameter* number_parameters;
  int text_parameter_count;
  const struct tarn_text_parameter* text_parameters;

  /* Optional: checks the parameters and the ports and sets the states' initial values (x0 and
   * xd0 come zeroed). */
  int (*init)(struct tarn_block* block, double* x0, double* xd0);
  /* Required with continuous states. */
  int (*derivatives)(struct tarn_block* block, double t, const double* x, const double* u,
                     double* dx);
  /* Required. */
  int (*outputs)(struct tarn_block* block, double t, const double* x, const double* xd,
                 const double* u, double* y);
  /* Required with discrete states. */
  int (*update)(struct tarn_block* block, double t, double* xd, const double* u);
  /* Optional: gives back what init took. */
  void (*terminate)(struct tarn_block* block);
};

#endif /* TARN_BLOCK_H */
