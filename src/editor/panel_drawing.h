#pragma once

#include <optional>

#include "core/display_list.h"
#include "core/sim_model.h"
#include "editor/panel_index.h"

namespace tarn {

struct PanelDrawOptions {
  // Only what may show inside this rectangle of model coordinates is drawn: a block when any
  // of it (its caption and arrowheads included) does, a line when one of its segments does.
  std::optional<Rect> visible;
  // Texts and arrowheads; without them, for small zooms, blocks are outlines and lines stay.
  bool details = true;
  // Finds what meets `visible` at the cost of what is there; without it every block and line
  // is tested. An index of another model is not used.
  const PanelIndex* index = nullptr;
};

// The model panel's drawing: every line, then every block in list order with its caption
// "name(index)", arrowheads and variable labels.
DisplayList DrawModel(const SimModel& model);
// The same, restricted to what `options` asks for; the order and every item drawn are as above.
DisplayList DrawModel(const SimModel& model, const PanelDrawOptions& options);

}  // namespace tarn
