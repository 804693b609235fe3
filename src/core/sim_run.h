#pragma once

#include "frontend.h"
#include "sim_engine.h"

namespace tarn {

enum class RunOutcome { Complete, InitFailed, RunFailed, FinishFailed };

// The run command: the three phases with their failure messages. Whatever the phase the run
// ends in, the blocks give up what the run held (libraries, files). A run the frontend stops
// counts as complete.
RunOutcome RunSimulation(SimEngine& engine, const SimSettings& settings, const RunContext& context);

}  // namespace tarn
