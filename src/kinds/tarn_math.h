#pragma once

#include "builtin_component.h"

namespace tarn {

// Folds its inputs with Op, starting from Op's identity. Stops the run at every step when it
// has no inputs.
template <typename Op>
class FoldInputs : public BuiltinComponent {
 public:
  FoldInputs() : BuiltinComponent(1, 100, 1, 1) {}
  int Init(const RunContext&) override {
    input_count = static_cast<double>(inputs().size());
    return 1;
  }
  int Step(double, double, double* inputs_array, double* outputs_array) override {
    if (input_count < 1) return 0;
    outputs_array[0] = Op::kIdentity;
    for (int i = 0; i < input_count; ++i) {
      outputs_array[0] = Op{}(inputs_array[i], outputs_array[0]);
    }
    return 1;
  }

  double input_count = 0;
};

struct AddOp {
  static constexpr double kIdentity = 0.0;
  double operator()(double x, double acc) const { return x + acc; }
};
struct MultiplyOp {
  static constexpr double kIdentity = 1.0;
  double operator()(double x, double acc) const { return x * acc; }
};

// The engine negates a connected input whose name begins with "-", so it subtracts its source.
class Tarn_math_add : public FoldInputs<AddOp> {};
class Tarn_math_multiply : public FoldInputs<MultiplyOp> {};

class Tarn_math_reciprocal : public BuiltinComponent {
 public:
  Tarn_math_reciprocal() : BuiltinComponent(1, 1, 1, 1) {}
  // Makes an input default of 0 a default of 1, which a later save keeps.
  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
};

extern const KindDescription kSumKind;
extern const KindDescription kProductKind;
extern const KindDescription kReciprocalKind;

}  // namespace tarn
