#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kinds/tarn_output_monitor.h"
#include "support/recording_frontend.h"

namespace tarn::testing {

// Gives a monitor a record as a run would have left it: `curves[i][k]` at `times[k]`.
inline void RecordSamples(Tarn_output_monitor& monitor, const std::vector<double>& times,
                          const std::vector<std::vector<double>>& curves) {
  monitor.record.Reset(curves.size());
  std::vector<double> row(curves.size());
  for (std::size_t k = 0; k < times.size(); ++k) {
    for (std::size_t i = 0; i < curves.size(); ++i) row[i] = curves[i][k];
    monitor.record.Append(times[k], row.data());
  }
}

// A monitor of `Kind` named "M" with an input per name, nothing connected, fed `columns[i][k]`
// at `times[k]` through Step, as a run feeds it (so that its scale, or an XY plot's trace, comes
// out as in a run).
template <class Kind>
class SteppedMonitor {
 public:
  SteppedMonitor(const std::vector<std::string>& names, const std::vector<double>& times,
                 const std::vector<std::vector<double>>& columns) {
    monitor.DefineName("M");
    for (const auto& name : names) monitor.AddInput(nullptr, frontend, name, 1001, 0);
    EXPECT_EQ(monitor.Init(RunContext{frontend, ""}), 1);
    std::vector<double> inputs(columns.size() + 1);
    for (std::size_t k = 0; k < times.size(); ++k) {
      for (std::size_t i = 0; i < columns.size(); ++i) inputs[i] = columns[i][k];
      monitor.Step(times[k], 1, inputs.data(), nullptr);
    }
  }

  RecordingFrontend frontend;
  Kind monitor;
};

}  // namespace tarn::testing
