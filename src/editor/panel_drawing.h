#pragma once

#include <optional>

#include "draw/display_list.h"
#include "editor/panel_index.h"
#include "model/sim_model.h"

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
  // Lines whose reader runs before their source (see DelayedLines) are dashed, drawn after the
  // other lines over a white line of their own. Finding them costs what the whole model has.
  bool dash_delayed = false;
};

// Half the side of the dot where lines from one output part, less its centre pixel.
inline constexpr std::int32_t kDotRadius = 2;

// The model panel's drawing: every line, then every block in list order with its caption
// "name(index)", arrowheads and variable labels. Lines from one output are drawn as a tree: a
// line draws only from where it leaves those before it, and a dot marks where they part; a
// selected line is drawn whole.
DisplayList DrawModel(const SimModel& model);
// The whole drawing, its delayed lines dashed when `dash_delayed`: what printing and picture
// export draw.
DisplayList DrawWholeModel(const SimModel& model, bool dash_delayed);
// The same, restricted to what `options` asks for; the order and every item drawn are as above.
DisplayList DrawModel(const SimModel& model, const PanelDrawOptions& options);

}  // namespace tarn
