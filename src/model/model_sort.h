#pragma once

#include "command_history.h"
#include "sim_model.h"

namespace tarn {

// Puts the blocks in signal-flow order (SignalFlowOrder) as one command; lines are kept as they
// are. False, with nothing recorded, when the model is already in that order.
bool SortBySignalFlow(SimModel& model, CommandHistory& history);

}  // namespace tarn
