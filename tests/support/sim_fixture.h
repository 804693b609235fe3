#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"

#include "model/sim_model.h"
#include "sim/sim_database.h"
#include "sim/sim_engine.h"
#include "sim/sim_run.h"
#include "support/model_builder.h"
#include "support/recording_frontend.h"

namespace tarn::testing {

// From 0 to `end` by `step` under `solver`.
inline SimSettings RunSettings(Solver solver, double end, double step) {
  SimSettings settings{0, end, step};
  settings.solver = solver;
  return settings;
}

// A model with its engine, run the way the run command runs it.
class SimFixture : public ::testing::Test {
 protected:
  RunOutcome RunModel(const SimSettings& settings = {}) {
    return RunSimulation(engine, settings, RunContext{frontend, app_dir});
  }
  // A monitor "M" of the outputs `sources`, on its inputs in0, in1, ...
  Tarn_output_monitor& Monitor(const std::vector<std::string>& sources) {
    std::vector<InputSpec> inputs;
    for (std::size_t i = 0; i < sources.size(); ++i) inputs.push_back({"in" + std::to_string(i)});
    auto& monitor = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", inputs, {});
    for (std::size_t i = 0; i < sources.size(); ++i)
      Connect(model, sources[i], "M.in" + std::to_string(i));
    return monitor;
  }

  RecordingFrontend frontend;
  SimModel model;
  SimDatabase database;
  SimEngine engine{model, database};
  std::string app_dir = TARN_TEST_APP_DIR;
};

}  // namespace tarn::testing
