#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builtin_component.h"
#include "sim/monitor_record.h"

namespace tarn {

// The first multiple of the leading power of ten of `magnitude` that lies strictly above it
// (37 gives 40, 1 gives 2, 0.95 about 1); nothing when the magnitude is not positive and finite
// or the bound cannot be represented. The rule of a monitor's scale.
std::optional<double> BoundAbove(double magnitude);
// The same bound with the power of ten it is a multiple of.
struct ScaleBound {
  double bound = 0.0;
  double power = 0.0;
};
std::optional<ScaleBound> ScaleBoundAbove(double magnitude);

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
  static constexpr std::size_t kMaxKeptRuns = 5;

  // A run kept to compare the next runs with: its record itself (in memory or in its temporary
  // file, as recorded), its scale, and when it ended ("14:03:27").
  struct KeptRun {
    std::unique_ptr<MonitorRecord> record;
    double axis_bottom = 0.0;
    double axis_top = 0.0;
    std::string label;
  };

  Tarn_output_monitor();

  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  bool Records() const override { return true; }
  // Shows the curve window.
  int Finish(const RunContext& context) override;
  // Discards the recorded data.
  int Release() override;
  // Shows the curve window; there is nothing to set.
  std::optional<BlockProperties> AskProperties(Frontend& frontend) override;

  // What names input `input`'s curve everywhere (the CSV header, the legend, the Python module's
  // keys): its source, or its own port reference ("Curves.u2") when nothing feeds it.
  std::string ColumnName(std::size_t input) const;

  // Keeps the current run, labelled by when it ended (or now, for a run that did not end): the
  // next run records anew and this one joins the kept runs, the oldest of more than
  // kMaxKeptRuns dropped. False when nothing is recorded or it is kept already.
  bool KeepCurrentRun();
  bool keeps_current_run() const { return keep_current_; }
  // Drops every kept run, and the wish to keep the current one.
  void ClearKeptRuns();
  // Oldest first.
  const std::vector<KeptRun>& kept_runs() const { return kept_runs_; }
  // Counts changes of the kept runs, for views that draw them once per change.
  std::uint64_t kept_generation() const { return kept_generation_; }
  // The wall-clock time the last run ended, as "14:03:27"; empty before.
  const std::string& run_ended() const { return run_ended_; }
  void EndRun() override;

  // Copies of what was recorded, for small records (tests, checks).
  std::vector<double> Times() const;
  std::vector<double> Curve(std::size_t curve) const;

  MonitorRecord record;
  MonitorObserver* observer = nullptr;  // not owned
  double max_value = 0.0;
  double min_value = 0.0;
  double axis_top = 0.0;
  double axis_bottom = 0.0;

 protected:
  Tarn_output_monitor(std::int32_t min_inputs, std::int32_t max_inputs);
  // Shows the step to the observer and records it; false when recording has stopped (the user
  // hears it once).
  bool RecordStep(double time, const double* inputs_array);

 private:
  // A new extreme whose bound has to be computed.
  void RaiseTop(double v);
  void LowerBottom(double v);

  // Moves the current record to the kept runs, when asked to.
  void StoreKeptRun();

  std::vector<KeptRun> kept_runs_;
  bool keep_current_ = false;
  std::uint64_t kept_generation_ = 0;
  std::string run_ended_;
  Frontend* frontend_ = nullptr;  // of the run, for the message when recording stops
  bool missing_shown_ = false;
  // Values in these ranges beyond the extreme keep the bound: no power of ten to compute.
  double top_keeps_from_ = 0.0, top_keeps_below_ = 0.0;
  double bottom_keeps_above_ = 0.0, bottom_keeps_to_ = 0.0;
};

extern const KindDescription kMonitorKind;

}  // namespace tarn
