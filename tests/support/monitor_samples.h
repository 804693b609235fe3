#pragma once

#include <vector>

#include "kinds/tarn_output_monitor.h"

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

}  // namespace tarn::testing
