#pragma once

#include <cstddef>
#include <vector>

#include "builtin_component.h"

namespace tarn {

// y(t) = u(t − D), from the inputs recorded at the output times before t, linearly interpolated
// between them; y0 until t − D reaches the first of them, and the newest of them while t − D
// is later (a delay shorter than a step). An input recorded at t is never used at t itself, so
// the block breaks a loop.
class Tarn_transport_delay : public BuiltinComponent {
 public:
  // Above this many samples in the delay's span the block refuses to run.
  static constexpr std::size_t kMaxSamples = 10'000'000;

  Tarn_transport_delay() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses a delay that is not a non-negative finite number, a delay of more than kMaxSamples
  // output steps, and an initial output that is not finite.
  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  void EndRun() override;
  bool KeepsMode() const override { return true; }
  // Records the input at output times; drops what no later time can reach.
  int Accept(double time, bool at_output, const double* inputs) override;
  bool DirectFeedthrough(std::size_t) const override { return false; }
  // Start + D, where y0 gives way to the delayed input; asked first at the start, before any
  // sample.
  double NextBreakpoint(double time) const override;
  // Room for the samples of the delay's span, kept from Init to the run's end: D / step and a
  // few.
  std::size_t BufferSize() const { return ring_.size(); }

  double D = 1.0;
  double y0 = 0.0;

 private:
  struct Sample {
    double time, value;
  };
  // The i-th oldest sample; a wrap by subtraction, as a division per access would cost more
  // than the rest of a step.
  std::size_t Slot(std::size_t i) const {
    const std::size_t slot = head_ + i;
    return slot < ring_.size() ? slot : slot - ring_.size();
  }
  const Sample& At(std::size_t i) const { return ring_[Slot(i)]; }
  double Delayed(double time) const;

  // The recorded samples, oldest at head_; it grows only if the output step was not kept.
  std::vector<Sample> ring_;
  std::size_t head_ = 0, count_ = 0;
  double step_ = 0.0;
  // The time of the run's first sample, once there is one.
  double first_time_ = 0.0;
  bool started_ = false;
};

extern const KindDescription kTransportDelayKind;

}  // namespace tarn
