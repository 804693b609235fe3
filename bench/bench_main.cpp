// Runs every benchmark, then prints the registered ratios. Run: build/tarn_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "ratio.h"

#if defined(TARN_BENCH_WITH_QT)
#include <QApplication>
#include <QTemporaryDir>
#endif

namespace tarn::bench {

// Runs the benchmarks and then prints quotients of their measured times. The registered ratios
// live in a static local built on first use, so entries added during static initialization find
// the list ready. While the benchmarks run, the reporter stores their times by name; main asks for
// the ratios only afterwards, when both sides of each quotient can be known.
std::vector<Ratio>& Ratios() {
  static std::vector<Ratio> ratios;
  return ratios;
}

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // Skips aggregates such as means, and failed runs; with repetitions the last time stored
      // under a name stays.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // Dividing by the unit's multiplier gives seconds: 4 ms becomes 4 / 1e3 = 0.004.
        times_[run.benchmark_name()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    for (const auto& ratio : Ratios()) {
      const auto a = times_.find(ratio.numerator);
      if (ratio.denominator.empty() && a != times_.end() && ratio.budget_seconds > 0) {
        // With 0.004 s, numerator_per 1 and a budget of 5e-3, this prints 0.80 (4.000 ms).
        std::printf("%s = %.2f (%.3f ms)\n", ratio.label.c_str(),
                    a->second / ratio.numerator_per / ratio.budget_seconds,
                    a->second / ratio.numerator_per * 1e3);
        continue;
      }
      const auto b = times_.find(ratio.denominator);
      // A benchmark filtered out or failed has no time, so its ratio is dropped silently.
      if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
      std::printf("%s = %.2f\n", ratio.label.c_str(),
                  (a->second / ratio.numerator_per) / (b->second / ratio.denominator_per));
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace tarn::bench

int main(int argc, char** argv) {
#if defined(TARN_BENCH_WITH_QT)
  // Painting needs fonts and the curve window is a widget, hence an application, but no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Options the curve windows remember go to a folder of the run's own, not the user's.
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
  QApplication application(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tarn::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
