#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/sim_model.h"
#include "sim/sim_database.h"
#include "sim/sim_engine.h"
#include "sim/sim_run.h"
#include "support/model_builder.h"
#include "support/recording_frontend.h"

namespace tarn::testing {

// A model with its engine, run the way the run command runs it.
class SimFixture : public ::testing::Test {
 protected:
  RunOutcome RunModel(const SimSettings& settings = {}) {
    return RunSimulation(engine, settings, RunContext{frontend, app_dir});
  }

  RecordingFrontend frontend;
  SimModel model;
  SimDatabase database;
  SimEngine engine{model, database};
  std::string app_dir = TARN_TEST_APP_DIR;
};

}  // namespace tarn::testing
