/*
 * Keeps a run's samples as one column of times and one column per curve. Append adds one entry to
 * each, so a step number indexes them all and must lie below `size_`, which Time and Value do not
 * check.
 */
#include "monitor_record.h"

#include <algorithm>
#include <cmath>

namespace tarn {

MonitorRecord::~MonitorRecord() = default;

void MonitorRecord::Reset(std::size_t curves) {
  curves_ = curves;
  size_ = 0;
  times_.clear();
  times_.shrink_to_fit();
  values_.assign(curves, {});
  missing_from_.reset();
}

bool MonitorRecord::Append(double time, const double* values) {
  if (missing_from_) return false;
  times_.push_back(time);
  for (std::size_t i = 0; i < curves_; ++i) values_[i].push_back(values[i]);
  ++size_;
  return true;
}

double MonitorRecord::Time(std::size_t step) const {
  return times_[step];
}

double MonitorRecord::Value(std::size_t curve, std::size_t step) const {
  return values_[curve][step];
}

MonitorRecord::Extent MonitorRecord::CurveExtent(std::size_t curve, std::size_t first,
                                                 std::size_t last) const {
  Extent extent;
  last = std::min(last, size_);
  for (std::size_t k = first; k < last; ++k) {
    const double v = values_[curve][k];
    if (!std::isfinite(v)) {
      extent.any_gap = true;
      continue;
    }
    // The first finite value sets both bounds: widening from the default 0 would give the values 3
    // and 5 a minimum of 0.
    if (!extent.any_finite) {
      extent.min = extent.max = v;
      extent.any_finite = true;
    } else {
      extent.min = std::min(extent.min, v);
      extent.max = std::max(extent.max, v);
    }
  }
  return extent;
}

}  // namespace tarn
