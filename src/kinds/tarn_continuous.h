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

extern const KindDescription kIntegratorKind;

}  // namespace tarn
