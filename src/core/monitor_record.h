#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace tarn {

// The samples a monitor records in one run: a time and one value per curve at every step, kept
// exactly. Readers ask for single samples and for the extent of a curve over a range of steps,
// which is what drawing a line chart needs per pixel column.
class MonitorRecord {
 public:
  MonitorRecord() = default;
  ~MonitorRecord();
  MonitorRecord(const MonitorRecord&) = delete;
  MonitorRecord& operator=(const MonitorRecord&) = delete;

  // Discards every sample and starts a record of `curves` curves.
  void Reset(std::size_t curves);
  // Records one step: `values` holds curve_count() values. False once recording has stopped
  // (no room left to keep samples); the step is then not recorded.
  bool Append(double time, const double* values);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t curve_count() const { return curves_; }
  double Time(std::size_t step) const;
  double Value(std::size_t curve, std::size_t step) const;

  // Extent of the finite values of a curve over steps [first, last).
  struct Extent {
    double min = 0.0;
    double max = 0.0;
    bool any_finite = false;  // min and max are set
    bool any_gap = false;     // a value that is not finite (NaN or an infinity) lies in the range
  };
  Extent CurveExtent(std::size_t curve, std::size_t first, std::size_t last) const;

  // When recording stopped early: the time of the first step that is missing.
  std::optional<double> missing_from() const { return missing_from_; }

 private:
  std::size_t curves_ = 0;
  std::size_t size_ = 0;
  std::vector<double> times_;
  std::vector<std::vector<double>> values_;
  std::optional<double> missing_from_;
};

}  // namespace tarn
