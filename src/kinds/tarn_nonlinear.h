#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "builtin_component.h"

namespace tarn {

// y = u held within [lower, upper]; NaN passes.
class Tarn_nonlinear_saturation : public BuiltinComponent {
 public:
  Tarn_nonlinear_saturation() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses limits that are NaN or cross.
  int Init(const RunContext& context) override;
  int Step(double, double, double* inputs, double* outputs) override {
    const double u = inputs[0];
    outputs[0] = u < lower ? lower : (u > upper ? upper : u);
    return 1;
  }

  double lower = -1.0;
  double upper = 1.0;
};

// 0 within [start, end], u − end above it, u − start below it.
class Tarn_nonlinear_dead_zone : public BuiltinComponent {
 public:
  Tarn_nonlinear_dead_zone() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses a band whose ends are NaN or cross.
  int Init(const RunContext& context) override;
  int Step(double, double, double* inputs, double* outputs) override {
    const double u = inputs[0];
    // NaN fails both tests and passes as u − start.
    outputs[0] = u > end ? u - end : (u >= start ? 0.0 : u - start);
    return 1;
  }

  double start = -0.5;
  double end = 0.5;
};

// The output follows the input no faster than `rising` up and `falling` (≤ 0) down, per
// second. The mode is the last accepted output and its time; between accepted points the
// output is the limited move from there, so a solver's trial steps leave it alone.
class Tarn_nonlinear_rate_limiter : public BuiltinComponent {
 public:
  Tarn_nonlinear_rate_limiter() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses a rising rate below 0 or a falling rate above 0 (NaN included), and forgets the
  // last run's output.
  int Init(const RunContext& context) override;
  int Step(double time, double, double* inputs, double* outputs) override {
    outputs[0] = accepted_ ? Limited(time, inputs[0]) : inputs[0];
    return 1;
  }
  bool KeepsMode() const override { return true; }
  // The first accepted point takes the input as it is.
  int Accept(double time, bool, const double* inputs) override;

  double rising = 1.0;
  double falling = -1.0;

 private:
  double Limited(double time, double u) const {
    const double dt = time - accepted_time_;
    // At the accepted time itself the move is 0; an infinite rate times 0 would be NaN.
    if (!(dt > 0)) return accepted_output_;
    const double move = u - accepted_output_;
    const double up = rising * dt, down = falling * dt;
    return accepted_output_ + (move > up ? up : (move < down ? down : move));
  }

  bool accepted_ = false;
  double accepted_time_ = 0.0;
  double accepted_output_ = 0.0;
};

// Two-position switch with hysteresis: on once u ≥ on_threshold, off once u ≤ off_threshold,
// else as it was; off at the start.
class Tarn_nonlinear_relay : public BuiltinComponent {
 public:
  Tarn_nonlinear_relay() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses thresholds that are NaN or where the off threshold is above the on threshold, and
  // outputs that are not finite; puts the relay off.
  int Init(const RunContext& context) override;
  int Step(double, double, double*, double* outputs) override {
    outputs[0] = on_ ? on_output : off_output;
    return 1;
  }
  bool KeepsMode() const override { return true; }
  int Accept(double, bool, const double* inputs) override {
    if (inputs[0] >= on_threshold) {
      on_ = true;
    } else if (inputs[0] <= off_threshold) {
      on_ = false;
    }
    return 1;
  }
  // The output reads only the position, which the input moves at accepted points and never
  // within an evaluation; the engine evaluates the outputs again after each accepted point, so
  // the new position is seen there, and a relay may close a loop without an algebraic one.
  bool DirectFeedthrough(std::size_t) const override { return false; }

  double on_threshold = 0.5;
  double off_threshold = -0.5;
  double on_output = 1.0;
  double off_output = 0.0;

 private:
  bool on_ = false;
};

// y = q round(u / q), halves away from 0.
class Tarn_nonlinear_quantizer : public BuiltinComponent {
 public:
  Tarn_nonlinear_quantizer() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses an interval that is not a positive finite number.
  int Init(const RunContext& context) override;
  int Step(double, double, double* inputs, double* outputs) override {
    outputs[0] = q * std::round(inputs[0] / q);
    return 1;
  }

  double q = 0.5;
};

// Linear interpolation in a table of strictly increasing breakpoints, its end values held
// beyond them; NaN passes.
class Tarn_nonlinear_lookup_1d : public BuiltinComponent {
 public:
  Tarn_nonlinear_lookup_1d() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses empty lists, entries that are not finite, breakpoints that do not increase
  // strictly and lists of different lengths, naming the block and the list.
  int Init(const RunContext& context) override;
  int Step(double, double, double* inputs, double* outputs) override {
    outputs[0] = Interpolate(inputs[0]);
    return 1;
  }
  // By binary search; the breakpoints must be as Init accepts them.
  double Interpolate(double u) const;

  std::vector<double> breakpoints{0.0, 1.0, 2.0};
  std::vector<double> values{0.0, 1.0, 4.0};
};

extern const KindDescription kSaturationKind;
extern const KindDescription kDeadZoneKind;
extern const KindDescription kRateLimiterKind;
extern const KindDescription kRelayKind;
extern const KindDescription kQuantizerKind;
extern const KindDescription kLookup1DKind;

}  // namespace tarn
