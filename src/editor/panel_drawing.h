#pragma once

#include "core/display_list.h"
#include "core/sim_model.h"

namespace tarn {

// The model panel's drawing: every line, then every block in list order with its caption
// "name(index)", arrowheads and variable labels.
DisplayList DrawModel(const SimModel& model);

}  // namespace tarn
