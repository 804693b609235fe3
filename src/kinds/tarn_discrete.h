#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "builtin_component.h"
#include "tarn_linear.h"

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

// Y(z)/U(z) = (b0 + b1 z^-1 + … + bm z^-m) / (a0 + a1 z^-1 + … + an z^-n), divided by a0 and
// realised in transposed direct form II: N = max(m, n) states, all 0 at the start,
// y[k] = b0 u[k] + xd0[k] and xdi[k+1] = xd(i+1)[k] + b(i+1) u[k] − a(i+1) y[k].
class Tarn_discrete_transfer_function : public BuiltinComponent {
 public:
  Tarn_discrete_transfer_function() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses empty lists, coefficients that are not finite, a leading 0 in den and a sample
  // time that is not a positive finite number.
  int Init(const RunContext& context) override;
  // Only a pure gain (one coefficient each), which has no states, is stepped.
  int Step(double time, double step, double* inputs, double* outputs) override;
  // max(m, n), from the settings as the feedthrough is.
  std::size_t DiscreteStateCount() const override;
  double SampleTime() const override { return Ts; }
  void InitialDiscreteStates(double* xd) const override;
  int Update(double time, double* xd, const double* inputs) override;
  int Outputs(double time, const double* x, const double* xd, const double* inputs,
              double* outputs) const override;
  // When num's first coefficient is not 0; read from the settings, so the model check knows it.
  bool DirectFeedthrough(std::size_t) const override { return !num.empty() && num[0] != 0.0; }

  std::vector<double> num{0.0, 1.0};
  std::vector<double> den{1.0, -0.5};
  double Ts = 0.1;

 private:
  double Output(const double* xd, double u) const;

  // Made by Init: num and den divided by a0, both N + 1 long.
  std::vector<double> b_, a_;
};

// y[k] = xd[k] + c K Ts u[k], xd[k+1] = xd[k] + K Ts u[k], xd[0] = x0, where c is 0 for forward
// Euler, 1 for backward Euler and 1/2 for the trapezoidal rule.
class Tarn_discrete_integrator : public BuiltinComponent {
 public:
  Tarn_discrete_integrator() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses a gain, an initial state or K Ts that is not finite, and a sample time that is not
  // a positive finite number.
  int Init(const RunContext& context) override;
  std::size_t DiscreteStateCount() const override { return 1; }
  double SampleTime() const override { return Ts; }
  void InitialDiscreteStates(double* xd) const override { xd[0] = x0; }
  int Update(double time, double* xd, const double* inputs) override;
  int Outputs(double time, const double* x, const double* xd, const double* inputs,
              double* outputs) const override;
  // All but forward Euler feed the input through.
  bool DirectFeedthrough(std::size_t) const override { return method != "forward"; }

  double K = 1.0;
  double x0 = 0.0;
  double Ts = 0.1;
  std::string method = "forward";

 private:
  // Made by Init: K Ts, and the share c K Ts of the input in the output.
  double gain_ = 0.0, through_ = 0.0;
};

// xd[k+1] = A xd[k] + B u[k], y[k] = C xd[k] + D u[k], xd[0] = x0, sampled every Ts.
class Tarn_discrete_state_space : public StateSpaceBlock {
 public:
  // Refuses what the continuous state-space block refuses, and a sample time that is not a
  // positive finite number.
  int Init(const RunContext& context) override;
  // Without states (A empty) the block is stepped at the samples: y = D u.
  int Step(double time, double step, double* inputs, double* outputs) override;
  std::size_t DiscreteStateCount() const override { return StateCount(); }
  double SampleTime() const override { return Ts; }
  void InitialDiscreteStates(double* xd) const override { Initial(xd); }
  int Update(double time, double* xd, const double* inputs) override;
  int Outputs(double time, const double* x, const double* xd, const double* inputs,
              double* outputs) const override;

  double Ts = 0.1;

 private:
  std::vector<double> next_;
};

extern const KindDescription kUnitDelayKind;
extern const KindDescription kZeroOrderHoldKind;
extern const KindDescription kDiscreteTransferFunctionKind;
extern const KindDescription kDiscreteIntegratorKind;
extern const KindDescription kDiscreteStateSpaceKind;

}  // namespace tarn
