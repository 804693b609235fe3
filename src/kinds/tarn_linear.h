#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "builtin_component.h"

namespace tarn {

// Y(s)/U(s) = num(s)/den(s), coefficients in descending powers of s, realised in controllable
// canonical form after dividing by den's leading coefficient: x[0] is the output of 1/den(s),
// x[i] its i-th derivative, all 0 at the start.
class Tarn_transfer_function : public BuiltinComponent {
 public:
  Tarn_transfer_function() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses an empty list, a coefficient that is not finite, a leading 0 in den and a numerator
  // of higher degree than the denominator, naming the block and the list.
  int Init(const RunContext& context) override;
  // Only a pure gain (den of one coefficient), which has no states, is stepped.
  int Step(double time, double step, double* inputs, double* outputs) override;
  std::size_t ContinuousStateCount() const override { return alpha_.size(); }
  void InitialStates(double* x) const override;
  int Derivatives(double time, const double* x, const double* inputs, double* dx) const override;
  int Outputs(double time, const double* x, const double* xd, const double* inputs,
              double* outputs) const override;
  // When the degrees are equal; read from the settings, so the model check knows it too.
  bool DirectFeedthrough(std::size_t) const override;

  std::vector<double> num{1.0};
  std::vector<double> den{1.0, 1.0};

 private:
  // Made by Init, by state: den's coefficients and the output's, and the input's share.
  std::vector<double> alpha_;
  std::vector<double> gamma_;
  double d_ = 0.0;
};

// x' = A x + B u, y = C x + D u, x(0) = x0, where x' is the derivative of a continuous system or
// the next sample of a discrete one. A is n×n, B n×m, C p×n, D p×m; the block has the m inputs
// and p outputs the sizes give.
class StateSpaceBlock : public BuiltinComponent {
 public:
  // u1…um and y1…yp, while the sizes fit together.
  std::optional<SettingPorts> PortsForSettings() const override;
  // When column `input` of D has an entry other than 0.
  bool DirectFeedthrough(std::size_t input) const override;

  Matrix A{1, 1, {-1.0}};
  Matrix B{1, 1, {1.0}};
  Matrix C{1, 1, {1.0}};
  // Empty stands for zeros.
  Matrix D{1, 1, {0.0}};
  // Empty stands for zeros.
  std::vector<double> x0;

 protected:
  StateSpaceBlock() : BuiltinComponent(0, 100, 0, 100) {}
  // Init's checks: refuses matrices or x0 that are not finite or whose sizes do not fit
  // together, and ports other than the sizes give, naming the block and the matrices.
  bool CheckMatrices(Frontend& frontend);
  std::size_t StateCount() const { return n_; }
  void Initial(double* x) const;
  // A x + B u.
  void Next(const double* x, const double* inputs, double* next) const;
  // C x + D u; x may be nullptr without states.
  void Output(const double* x, const double* inputs, double* outputs) const;

 private:
  struct Sizes {
    std::size_t states, inputs, outputs;
  };
  // Nothing when the matrices do not fit together.
  std::optional<Sizes> SizesOf() const;

  // Made by Init: the numbers of states and outputs, and the columns of D that feed through.
  std::size_t n_ = 0, p_ = 0;
  std::vector<std::size_t> feeding_;
};

// dx/dt = A x + B u, y = C x + D u, x(0) = x0.
class Tarn_state_space : public StateSpaceBlock {
 public:
  int Init(const RunContext& context) override;
  // Without states (A empty) the block is stepped: y = D u.
  int Step(double time, double step, double* inputs, double* outputs) override;
  std::size_t ContinuousStateCount() const override { return StateCount(); }
  void InitialStates(double* x) const override { Initial(x); }
  int Derivatives(double time, const double* x, const double* inputs, double* dx) const override;
  int Outputs(double time, const double* x, const double* xd, const double* inputs,
              double* outputs) const override;
};

// The settings A, B, C, D and x0 of a state-space kind, in that order.
std::vector<SettingDescription> StateSpaceSettings();

// dx/dt = (K u − x) / tau, y = x, x(0) = 0.
class Tarn_first_order_lag : public BuiltinComponent {
 public:
  Tarn_first_order_lag() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses a time constant that is not positive and finite, and a gain that is not finite.
  int Init(const RunContext& context) override;
  std::size_t ContinuousStateCount() const override { return 1; }
  void InitialStates(double* x) const override { x[0] = 0.0; }
  int Derivatives(double, const double* x, const double* inputs, double* dx) const override {
    dx[0] = (K * inputs[0] - x[0]) / tau;
    return 1;
  }
  int Outputs(double, const double* x, const double*, const double*,
              double* outputs) const override {
    outputs[0] = x[0];
    return 1;
  }
  bool DirectFeedthrough(std::size_t) const override { return false; }

  double K = 1.0;
  double tau = 1.0;
};

extern const KindDescription kTransferFunctionKind;
extern const KindDescription kStateSpaceKind;
extern const KindDescription kFirstOrderLagKind;

}  // namespace tarn
