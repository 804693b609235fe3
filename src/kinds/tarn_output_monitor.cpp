/*
 * Records the inputs of a monitor block during a run, keeps axis bounds that enclose them, and
 * hands the curves to the monitor window. Init first stores the previous run if it was asked to be
 * kept, then empties the record and the extremes. Each Step appends a sample and widens the
 * extremes, recomputing a bound only when a value leaves the range known to share it. A failed
 * recording does not stop the simulation: Step still returns 1.
 */
#include "tarn_output_monitor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/text_format.h"
#include "block_faces.h"
#include "model/component_type.h"
#include "model/frontend.h"
#include "model/port_reference.h"

namespace tarn {

namespace {

// A larger magnitude that stays below the bound and whose logarithm lies well inside the same
// decade has the same leading power of ten, and the same additions reach the same bound first.
// These are the margins, far from where log10 could round across a decade.
constexpr double kSameDecadeFrom = 1.001;
constexpr double kSameDecadeBelow = 9.99;

std::string MissingCurvesMessage(const std::string& block, const MonitorRecord& record) {
  return "曲线观察器" + block + "的数据无法继续保存：" + record.stop_reason() + "\n从 " +
         FormatFixed(record.missing_from().value_or(0.0), 3) + "s 起的曲线缺失";
}

// The wall-clock time as the legend names kept runs: "14:03:27".
std::string ClockNow() {
  const auto now = LocalTimeNow();
  return now ? StrPrintf("%02d:%02d:%02d", now->tm_hour, now->tm_min, now->tm_sec) : "";
}

}  // namespace

// Rounds a magnitude up to the next multiple of its leading power of ten: 37 has the power 10, and
// 10, 20, 30, 40 ends at 40. The bound lies strictly above the magnitude, so 40 gives 50. Zero,
// negative, NaN and infinite values have no bound.
std::optional<ScaleBound> ScaleBoundAbove(double magnitude) {
  if (!std::isfinite(magnitude) || magnitude <= 0) return std::nullopt;
  const double c = std::pow(10.0, std::floor(std::log10(magnitude)));
  // For the very smallest doubles the power of ten underflows to 0, which cannot serve as a step.
  if (!(c > 0) || !std::isfinite(c)) return std::nullopt;
  double bound = c;
  while (bound <= magnitude) {
    const double next = bound + c;
    if (next == bound) return std::nullopt;
    bound = next;
  }
  // Near the top of the double range the last addition overflows: 1.7e308 would need 2e308, which
  // is infinite.
  if (!std::isfinite(bound)) return std::nullopt;
  return ScaleBound{bound, c};
}

std::optional<double> BoundAbove(double magnitude) {
  if (const auto scale = ScaleBoundAbove(magnitude)) return scale->bound;
  return std::nullopt;
}

Tarn_output_monitor::Tarn_output_monitor() : Tarn_output_monitor(1, 100) {}

Tarn_output_monitor::Tarn_output_monitor(std::int32_t min_inputs, std::int32_t max_inputs)
    : BuiltinComponent(min_inputs, max_inputs, 0, 0) {}

// Only marks the run; its samples stay in record until the next Init moves them. Returns false if
// there is nothing to keep or the run is already marked.
bool Tarn_output_monitor::KeepCurrentRun() {
  if (record.empty() || keep_current_) return false;
  keep_current_ = true;
  return true;
}

// Also withdraws a pending request to keep the current run. The generation changes only when there
// was something to clear.
void Tarn_output_monitor::ClearKeptRuns() {
  if (kept_runs_.empty() && !keep_current_) return;
  kept_runs_.clear();
  keep_current_ = false;
  ++kept_generation_;
}

// Takes over the finished run's samples together with its axis bounds, and uses up the request
// even when the record is empty. At kMaxKeptRuns the oldest run, at the front, makes room.
void Tarn_output_monitor::StoreKeptRun() {
  if (!keep_current_) return;
  keep_current_ = false;
  if (record.empty()) return;
  KeptRun run;
  run.record = std::make_unique<MonitorRecord>();
  run.record->SwapSamples(record);
  run.axis_bottom = axis_bottom;
  run.axis_top = axis_top;
  run.label = run_ended_.empty() ? ClockNow() : run_ended_;
  if (kept_runs_.size() == kMaxKeptRuns) kept_runs_.erase(kept_runs_.begin());
  kept_runs_.push_back(std::move(run));
  ++kept_generation_;
}

void Tarn_output_monitor::EndRun() {
  run_ended_ = ClockNow();
}

int Tarn_output_monitor::Init(const RunContext& context) {
  // Must come before Release and the resets below, which discard the samples and axis bounds it
  // stores; the label comes from run_ended_, so that is cleared afterwards too.
  StoreKeptRun();
  run_ended_.clear();
  Release();
  max_value = 0;
  min_value = 0;
  axis_top = 0;
  axis_bottom = 0;
  // Equal limits make an empty range, so the first value above or below 0 goes through RaiseTop or
  // LowerBottom and gets a real bound.
  top_keeps_from_ = top_keeps_below_ = 0;
  bottom_keeps_above_ = bottom_keeps_to_ = 0;
  frontend_ = &context.frontend;
  missing_shown_ = false;
  if (inputs().size() > kMaxCurves) {
    context.frontend.ShowMessage("曲线观察器的输入过多");
    return 0;
  }
  record.Reset(inputs().size());
  return 1;
}

// The extremes start at 0, so the axis range includes 0 even for an input that stays between 5 and
// 7. NaN fails both comparisons and leaves them alone.
int Tarn_output_monitor::Step(double time, double, double* inputs_array, double*) {
  if (inputs().empty()) return 1;
  const std::size_t count = std::min(inputs().size(), record.curve_count());
  if (!RecordStep(time, inputs_array)) return 1;
  // The extremes move at nearly every step of a rising or falling input, mostly within the
  // bound's decade: kept in locals so that the loop is a few comparisons.
  double top = max_value;
  double bottom = min_value;
  for (std::size_t i = 0; i < count; ++i) {
    const double v = inputs_array[i];
    if (v > top) {
      // After 12 the bound is 20 and the range runs from 10.01 to 20, so 15 only replaces top. 25
      // falls outside and moves the bound to 30.
      if (v >= top_keeps_from_ && v < top_keeps_below_) {
        top = v;
      } else {
        // RaiseTop leaves max_value alone when v has no bound, as for infinity, so the local must
        // be written back first or the read after the call would return an older maximum.
        max_value = top;
        RaiseTop(v);
        top = max_value;
      }
    }
    if (v < bottom) {
      if (v <= bottom_keeps_to_ && v > bottom_keeps_above_) {
        bottom = v;
      } else {
        min_value = bottom;
        LowerBottom(v);
        bottom = min_value;
      }
    }
  }
  max_value = top;
  min_value = bottom;
  return 1;
}

// The observer gets the sample before it is appended, so it still sees every step after recording
// has failed.
bool Tarn_output_monitor::RecordStep(double time, const double* inputs_array) {
  if (observer != nullptr) observer->OnSample(time, inputs_array, record.curve_count());
  if (record.Append(time, inputs_array)) return true;
  // The run goes on without its curves from here; the user hears it once.
  if (!missing_shown_ && record.missing_from() && frontend_ != nullptr) {
    missing_shown_ = true;
    frontend_->ShowMessage(MissingCurvesMessage(name(), record));
  }
  return false;
}

void Tarn_output_monitor::RaiseTop(double v) {
  if (const auto top = ScaleBoundAbove(v)) {
    max_value = v;
    axis_top = top->bound;
    top_keeps_from_ = top->power * kSameDecadeFrom;
    top_keeps_below_ = std::min(top->bound, top->power * kSameDecadeBelow);
  }
}

// The mirror of RaiseTop, working on −v: −37 sets the axis to −40, and values from −10.01 down to
// just above −40 then keep it.
void Tarn_output_monitor::LowerBottom(double v) {
  if (const auto bottom = ScaleBoundAbove(-v)) {
    min_value = v;
    axis_bottom = -bottom->bound;
    bottom_keeps_to_ = -bottom->power * kSameDecadeFrom;
    bottom_keeps_above_ = std::max(-bottom->bound, -bottom->power * kSameDecadeBelow);
  }
}

int Tarn_output_monitor::Finish(const RunContext& context) {
  context.frontend.ShowMonitorWindow(*this);
  return 1;
}

int Tarn_output_monitor::Release() {
  record.Reset(0);
  return 1;
}

std::vector<double> Tarn_output_monitor::Times() const {
  std::vector<double> times(record.size());
  for (std::size_t k = 0; k < times.size(); ++k) times[k] = record.Time(k);
  return times;
}

// Falls back to a reference built from the block and port names when the input has no source. An
// index out of range throws, through at.
std::string Tarn_output_monitor::ColumnName(std::size_t input) const {
  const ComVariable& variable = inputs().at(input);
  return variable.source.empty() ? PortReference(name(), variable.name) : variable.source;
}

std::vector<double> Tarn_output_monitor::Curve(std::size_t curve) const {
  std::vector<double> values(record.size());
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = record.Value(curve, k);
  return values;
}

// Shows the curves instead of a property dialog, and returns no properties to apply.
std::optional<BlockProperties> Tarn_output_monitor::AskProperties(Frontend& frontend) {
  frontend.ShowMonitorWindow(*this);
  return std::nullopt;
}

const KindDescription kMonitorKind{
    .code = kTypeMonitor,
    .id = "Monitor",
    .caption = "曲线监视器",
    .group = "输出",
    .block_name = "Monitor",
    .inputs = {1, 100, {{"u1", 0.0}, {"u2", 0.0}}},
    .outputs = {0, 0, {}},
    .equation =
        "Records each input at every step and shows them as curves over time after the "
        "run.",
    .face = {.layout = FaceLayout::kScreen, .picture = {DampedWave()}},
    .make = &Make<Tarn_output_monitor>,
};

}  // namespace tarn
