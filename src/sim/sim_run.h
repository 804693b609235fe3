#pragma once

#include "model/frontend.h"
#include "sim_engine.h"

namespace tarn {

enum class RunOutcome { Complete, InitFailed, RunFailed, FinishFailed };

// Shown when a command runs out of memory; the command ends without its result.
inline constexpr const char* kOutOfMemoryMessage = "内存不足，无法完成操作";

// The run command: the three phases with their failure messages. Whatever the phase the run
// ends in, the blocks give up what the run held (libraries, files). A run the frontend stops
// counts as complete. Running out of memory fails the phase it happens in, with
// kOutOfMemoryMessage instead of the phase's message.
RunOutcome RunSimulation(SimEngine& engine, const SimSettings& settings, const RunContext& context);

}  // namespace tarn
