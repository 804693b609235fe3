#pragma once

#include <cstddef>
#include <vector>

#include "tarn_output_monitor.h"

namespace tarn {

// The points an XY plot draws, at most kCapacity of them: every step while they fit, then every
// second one kept, then every fourth, and so on. The steps kept are always the multiples of
// stride(), so the picture stays evenly spread over the run however long it is, and drawing
// costs the same for 10^8 steps as for 10^6. The record beside it keeps every step exactly.
class XYTrace {
 public:
  static constexpr std::size_t kCapacity = std::size_t{1} << 18;

  void Reset();
  // Offers the next step of the record.
  void Append(double x, double y) {
    if (offered_++ != next_) return;
    points_.push_back({x, y});
    next_ += stride_;
    if (points_.size() == kCapacity) [[unlikely]] {
      Thin();
    }
  }

  struct Point {
    double x = 0.0;
    double y = 0.0;
  };
  const std::vector<Point>& points() const { return points_; }
  // Point i is the record's step i * stride().
  std::size_t stride() const { return stride_; }

 private:
  void Thin();

  std::vector<Point> points_;
  std::size_t stride_ = 1;
  std::size_t offered_ = 0;
  std::size_t next_ = 0;
};

// A monitor of two inputs that plots the second (y) against the first (x). It records both at
// every step as the curve monitor records its inputs (the CSV and scripts see every step) and
// draws from a thinned trace of them.
class Tarn_output_xyplot : public Tarn_output_monitor {
 public:
  Tarn_output_xyplot();

  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  int Release() override;

  XYTrace trace;
};

extern const KindDescription kXYPlotKind;

}  // namespace tarn
