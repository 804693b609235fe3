#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "builtin_component.h"

namespace tarn {

// y = y0 before T0, y0 + slope (t - T0) from T0 on.
class Tarn_source_ramp : public BuiltinComponent {
 public:
  Tarn_source_ramp() : BuiltinComponent(0, 0, 1, 1) {}
  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  double NextBreakpoint(double time) const override;

  double slope = 1.0;
  double T0 = 0.0;
  double y0 = 0.0;
};

// Rises at delay + n period, falls `high` later (never, for a train high all the time). A time
// within EdgeTolerance of an edge counts as at it, so the output there is the one after it.
struct PulseTrain {
  double delay = 0.0;
  double period = 1.0;
  double high = 0.5;
  bool always_high = false;
  double step = 0.0;

  // The cycle `time` is in, -1 before the first rise.
  double Cycle(double time) const;
  bool IsHigh(double time, double cycle) const {
    return always_high || !Reached(time, Rise(cycle) + high);
  }
  double NextEdge(double time) const;

 private:
  double Rise(double cycle) const { return delay + cycle * period; }
  bool Reached(double time, double edge) const { return time >= edge - EdgeTolerance(edge, step); }
};

// A pulse train's output: `high_level` while high, `low_level` while low, 0 before the delay.
// The settings both kinds have.
class PulseTrainSource : public BuiltinComponent {
 public:
  int Step(double time, double step, double* inputs, double* outputs) override;
  double NextBreakpoint(double time) const override { return train_.NextEdge(time); }

  double A = 1.0;
  double P = 1.0;
  double delay = 0.0;

 protected:
  PulseTrainSource() : BuiltinComponent(0, 0, 1, 1) {}
  // Refuses settings that make no train; then the train's rises follow them.
  bool InitTrain(const RunContext& context);

  PulseTrain train_;
  double high_level_ = 1.0;
  double low_level_ = 0.0;
};

// A for width % of every period from the delay on, else 0.
class Tarn_source_pulse : public PulseTrainSource {
 public:
  int Init(const RunContext& context) override;

  double width = 50.0;
};

// +A for the first half of every period from the delay on, -A for the second, 0 before.
class Tarn_source_square : public PulseTrainSource {
 public:
  int Init(const RunContext& context) override;
};

// A sin(2 pi phi(t)), the frequency going linearly from f0 at t = 0 to f1 at t = T, held at f0
// before and at f1 after, the phase continuous.
class Tarn_source_chirp : public BuiltinComponent {
 public:
  Tarn_source_chirp() : BuiltinComponent(0, 0, 1, 1) {}
  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  // The phase in cycles.
  double Cycles(double time) const;

  double A = 1.0;
  double f0 = 0.1;
  double f1 = 1.0;
  double T = 10.0;
};

// xoshiro256** seeded through SplitMix64: the same numbers from a seed on every machine.
class RandomSequence {
 public:
  explicit RandomSequence(std::uint64_t seed = 0);
  std::uint64_t Next();
  // Uniform on [0, 1): the top 53 bits of Next().
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Standard normal by Marsaglia's polar method, each pair's second number kept for the next.
  double Normal();

 private:
  std::array<std::uint64_t, 4> state_{};
  double spare_ = 0.0;
  bool has_spare_ = false;
};

// A number drawn at every output time, held between; the sequence starts again from the seed
// at every run.
class Tarn_source_random : public BuiltinComponent {
 public:
  static constexpr double kMaxSeed = 4294967295.0;

  Tarn_source_random() : BuiltinComponent(0, 0, 1, 1) {}
  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  bool KeepsMode() const override { return true; }
  int Accept(double time, bool at_output, const double* inputs) override;

  std::string distribution = "uniform";
  double min = -1.0;
  double max = 1.0;
  double mean = 0.0;
  double sigma = 1.0;
  double seed = 0.0;

 private:
  double Draw();

  RandomSequence sequence_;
  bool normal_ = false;
  // The run's first number is drawn at Init, and the first output time keeps it.
  bool first_kept_ = false;
  double value_ = 0.0;
};

extern const KindDescription kRampKind;
extern const KindDescription kPulseGeneratorKind;
extern const KindDescription kSquareWaveKind;
extern const KindDescription kChirpKind;
extern const KindDescription kRandomNumberKind;

}  // namespace tarn
