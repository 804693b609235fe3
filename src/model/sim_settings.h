#pragma once

namespace tarn {

// A run's time settings, as the model file saves them.
struct SimSettings {
  double start_time = 0.0;
  double end_time = 3.0;
  double step_time = 0.01;
  friend bool operator==(const SimSettings&, const SimSettings&) = default;
};

}  // namespace tarn
