#pragma once

#include <cmath>
#include <variant>

#include "builtin_component.h"

namespace tarn {

class Frontend;

// Sources ignore their inputs and write output 0; without an output the value goes nowhere.

class Tarn_source_clock : public BuiltinComponent {
 public:
  Tarn_source_clock() : BuiltinComponent(0, 0, 1, 1) {}
  int Step(double time, double step, double* inputs, double* outputs) override;
};

// A * wave(B * time + C). Refuses to start unless it has exactly one output.
template <typename Wave>
class WaveSource : public BuiltinComponent {
 public:
  WaveSource() : BuiltinComponent(0, 0, 1, 1) {}
  int Init(const RunContext&) override { return outputs().size() == 1 ? 1 : 0; }
  int Step(double time, double, double*, double* outputs_array) override {
    outputs_array[0] = A * Wave{}(B * time + C);
    return 1;
  }

  double A = 1.0;
  double B = 1.0;
  double C = 0.0;
};

struct SineWave {
  double operator()(double x) const { return std::sin(x); }
};
struct CosineWave {
  double operator()(double x) const { return std::cos(x); }
};

class Tarn_source_sin : public WaveSource<SineWave> {};
class Tarn_source_cos : public WaveSource<CosineWave> {};

extern const KindDescription kClockKind;
extern const KindDescription kSineKind;
extern const KindDescription kCosineKind;
extern const KindDescription kConstantKind;
extern const KindDescription kStepKind;

class Tarn_source_const : public BuiltinComponent {
 public:
  Tarn_source_const() : BuiltinComponent(0, 0, 1, 1) {}
  int Step(double time, double step, double* inputs, double* outputs) override;

  double value = 1.0;
};

// A while time < T, B from T on.
class Tarn_source_step : public BuiltinComponent {
 public:
  Tarn_source_step() : BuiltinComponent(0, 0, 1, 1) {}
  int Step(double time, double step, double* inputs, double* outputs) override;
  double NextBreakpoint(double time) const override;

  double T = 0.0;
  double A = 0.0;
  double B = 1.0;
};

}  // namespace tarn
