#include "tarn_output_monitor.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "frontend.h"

namespace tarn {

namespace {

// The first multiple of the leading power of ten of `magnitude` that lies strictly above it;
// nothing when that power or the bound cannot be represented (a value that is not finite, an
// underflow to 0 or an overflow): the search would never end or the scale would be unusable.
std::optional<double> BoundAbove(double magnitude) {
  if (!std::isfinite(magnitude) || magnitude <= 0) return std::nullopt;
  const double c = std::pow(10.0, std::floor(std::log10(magnitude)));
  if (!(c > 0) || !std::isfinite(c)) return std::nullopt;
  double bound = c;
  while (bound <= magnitude) {
    const double next = bound + c;
    if (next == bound) return std::nullopt;
    bound = next;
  }
  if (!std::isfinite(bound)) return std::nullopt;
  return bound;
}

}  // namespace

Tarn_output_monitor::Tarn_output_monitor() : BuiltinComponent(1, 100, 0, 0) {}

int Tarn_output_monitor::Init(const RunContext& context) {
  Release();
  max_value = 0;
  min_value = 0;
  axis_top = 0;
  axis_bottom = 0;
  if (inputs.size() > kMaxCurves) {
    context.frontend.ShowMessage("曲线观察器的输入过多");
    return 0;
  }
  record.Reset(inputs.size());
  return 1;
}

int Tarn_output_monitor::Step(double time, double, double* inputs_array, double*) {
  if (inputs.empty()) return 1;
  const std::size_t count = std::min(inputs.size(), record.curve_count());
  if (observer != nullptr) observer->OnSample(time, inputs_array, record.curve_count());
  if (!record.Append(time, inputs_array)) return 1;
  for (std::size_t i = 0; i < count; ++i) {
    const double v = inputs_array[i];
    if (v > max_value) {
      if (const auto top = BoundAbove(v)) {
        max_value = v;
        axis_top = *top;
      }
    }
    if (v < min_value) {
      if (const auto bottom = BoundAbove(-v)) {
        min_value = v;
        axis_bottom = -*bottom;
      }
    }
  }
  return 1;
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

std::vector<double> Tarn_output_monitor::Curve(std::size_t curve) const {
  std::vector<double> values(record.size());
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = record.Value(curve, k);
  return values;
}

int Tarn_output_monitor::EditProperties(Frontend& frontend) {
  frontend.ShowMonitorWindow(*this);
  return 1;
}

}  // namespace tarn
