#pragma once

#include <string>
#include <vector>

namespace tarn::bench {

// A figure printed after the run: the time per iteration of one benchmark divided by that of
// another, both measured in the same run, each divided by its own `per` count.
struct Ratio {
  std::string label;
  std::string numerator;
  std::string denominator;
  double numerator_per = 1;
  double denominator_per = 1;
  // When no denominator is named: a time budget in seconds to compare against.
  double budget_seconds = 0;
};

std::vector<Ratio>& Ratios();

struct RatioRegistration {
  explicit RatioRegistration(Ratio ratio) { Ratios().push_back(std::move(ratio)); }
};

}  // namespace tarn::bench

#define TARN_BENCH_CONCAT2(a, b) a##b
#define TARN_BENCH_CONCAT(a, b) TARN_BENCH_CONCAT2(a, b)
#define TARN_BENCH_RATIO(...)                                      \
  static const ::tarn::bench::RatioRegistration TARN_BENCH_CONCAT( \
      tarn_ratio_, __LINE__)(::tarn::bench::Ratio{__VA_ARGS__})
