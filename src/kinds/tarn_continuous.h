#pragma once

#include <limits>

#include "builtin_component.h"

namespace tarn {

// dx/dt = u, y = x. The state stops at a limit while the input pushes it beyond, and moves
// off it as soon as the input turns back.
class Tarn_continuous_integrator : public BuiltinComponent {
 public:
  Tarn_continuous_integrator() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses limits that are NaN or cross, and any number of ports but one of each.
  int Init(const RunContext& context) override;
  std::size_t ContinuousStateCount() const override { return 1; }
  void InitialStates(double* x) const override;
  int Derivatives(double time, const double* x, const double* inputs, double* dx) const override;
  void LimitStates(double* x) const override;
  int Outputs(double time, const double* x, const double* xd, const double* inputs,
              double* outputs) const override;
  bool DirectFeedthrough(std::size_t) const override { return false; }

  double x0 = 0.0;
  double lower = -std::numeric_limits<double>::infinity();
  double upper = std::numeric_limits<double>::infinity();

 private:
  double Clamped(double x) const { return x < lower ? lower : (x > upper ? upper : x); }
};

// u = Kp e + Ki xi + Kd N (e - xd) with xi' = e and xd' = N (e - xd): the derivative through
// the filter N / (s + N). The output is clamped to [umin, umax]; while the unclamped output is
// beyond a limit and e would drive it further, the integral stops (anti-windup by clamping).
class Tarn_continuous_pid : public BuiltinComponent {
 public:
  Tarn_continuous_pid() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses gains that are not finite, N <= 0 with Kd != 0, and limits that cross.
  int Init(const RunContext& context) override;
  // The integral and the filtered derivative's state, both 0 at the start.
  std::size_t ContinuousStateCount() const override { return 2; }
  void InitialStates(double* x) const override;
  int Derivatives(double time, const double* x, const double* inputs, double* dx) const override;
  int Outputs(double time, const double* x, const double* xd, const double* inputs,
              double* outputs) const override;
  // A pure integral breaks a loop.
  bool DirectFeedthrough(std::size_t) const override { return Kp != 0 || Kd != 0; }

  double Kp = 1.0;
  double Ki = 0.0;
  double Kd = 0.0;
  double N = 100.0;
  double umin = -std::numeric_limits<double>::infinity();
  double umax = std::numeric_limits<double>::infinity();

 private:
  double Unclamped(const double* x, double e) const {
    return Kp * e + Ki * x[0] + Kd * N * (e - x[1]);
  }
};

// y = (u − x) / tau with dx/dt = (u − x) / tau, x(0) = 0: s / (tau s + 1) applied to u, the
// derivative seen through a lag of tau, which keeps a step's derivative finite.
class Tarn_continuous_derivative : public BuiltinComponent {
 public:
  Tarn_continuous_derivative() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses a time constant that is not a positive finite number.
  int Init(const RunContext& context) override;
  std::size_t ContinuousStateCount() const override { return 1; }
  void InitialStates(double* x) const override { x[0] = 0.0; }
  int Derivatives(double, const double* x, const double* inputs, double* dx) const override {
    dx[0] = (inputs[0] - x[0]) / tau;
    return 1;
  }
  int Outputs(double, const double* x, const double*, const double* inputs,
              double* outputs) const override {
    outputs[0] = (inputs[0] - x[0]) / tau;
    return 1;
  }

  double tau = 0.01;
};

extern const KindDescription kIntegratorKind;
extern const KindDescription kPidKind;
extern const KindDescription kDerivativeKind;

}  // namespace tarn
