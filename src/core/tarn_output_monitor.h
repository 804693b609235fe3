#pragma once

#include <memory>
#include <vector>

#include "builtin_component.h"
#include "monitor_record.h"

namespace tarn {

// The curve window of a monitor, made by the GUI; the block owns it, so it goes with the block.
class MonitorWindow {
 public:
  virtual ~MonitorWindow() = default;
};

// Sees every step a monitor records, as it records it (tarn-run streams its export this way).
class MonitorObserver {
 public:
  virtual ~MonitorObserver() = default;
  virtual void OnSample(double time, const double* values, std::size_t count) = 0;
};

// Records up to five inputs at every step and shows them as curves after the run. The vertical
// scale grows with the data: each bound is the first multiple of the leading power of ten of the
// extreme value that lies beyond it.
class Tarn_output_monitor : public BuiltinComponent {
 public:
  static constexpr std::size_t kMaxCurves = 5;

  Tarn_output_monitor();

  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  // Shows the curve window.
  int Finish(const RunContext& context) override;
  // Discards the recorded data.
  int Release() override;
  int EditProperties(Frontend& frontend) override;

  // Copies of what was recorded, for small records (tests, checks).
  std::vector<double> Times() const;
  std::vector<double> Curve(std::size_t curve) const;

  std::unique_ptr<MonitorWindow> curve_window;
  MonitorRecord record;
  MonitorObserver* observer = nullptr;  // not owned
  double max_value = 0.0;
  double min_value = 0.0;
  double axis_top = 0.0;
  double axis_bottom = 0.0;
};

}  // namespace tarn
