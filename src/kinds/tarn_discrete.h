#pragma once

#include "builtin_component.h"

namespace tarn {

// y = xd, and xd = u at every sample after the outputs: the input of the sample before. Its
// input does not feed through, so it breaks a loop.
class Tarn_discrete_unit_delay : public BuiltinComponent {
 public:
  Tarn_discrete_unit_delay() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses a sample time that is not a positive finite number and an initial value that is
  // not finite.
  int Init(const RunContext& context) override;
  std::size_t DiscreteStateCount() const override { return 1; }
  double SampleTime() const override { return Ts; }
  void InitialDiscreteStates(double* xd) const override { xd[0] = x0; }
  int Update(double time, double* xd, const double* inputs) override;
  int Outputs(double time, const double* x, const double* xd, const double* inputs,
              double* outputs) const override;
  bool DirectFeedthrough(std::size_t) const override { return false; }

  double x0 = 0.0;
  double Ts = 0.1;
};

// y = u at every sample, held between.
class Tarn_discrete_zero_order_hold : public BuiltinComponent {
 public:
  Tarn_discrete_zero_order_hold() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses a sample time that is not a positive finite number.
  int Init(const RunContext& context) override;
  // Called at the samples only.
  int Step(double time, double step, double* inputs, double* outputs) override;
  double SampleTime() const override { return Ts; }

  double Ts = 0.1;
};

extern const KindDescription kUnitDelayKind;
extern const KindDescription kZeroOrderHoldKind;

}  // namespace tarn
