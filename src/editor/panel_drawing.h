#pragma once

#include <optional>

#include "draw/display_list.h"
#include "editor/block_handles.h"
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
  // Lines whose reader runs before their source (see DelayedLines) are dashed, drawn before the
  // other lines, so a segment shared with a solid line stays solid. Finding them costs what the
  // whole model has.
  bool dash_delayed = false;
  // The variables' names beside their arrowheads, on the edges where the block has room for
  // them (NamesFit).
  bool port_names = true;
  // The block whose resize handles are drawn, over everything, `handle_size` units large.
  std::optional<std::size_t> handles = std::nullopt;
  std::int32_t handle_size = kHandleSize;
  // Each block's face (what its kind shows inside it), drawn with the details after its labels.
  bool faces = true;
};

// A name shows where its box is at least this wide (one character of the label font, two
// narrow ones) ...
inline constexpr std::int32_t kMinNameWidth = 12;
// ... and the arrowheads down its edge lie at least a line of text apart.
bool NamesFit(const TarnComponent& block, bool inputs);

// What the View menu's toggles change in a drawing of the whole model, for printing and
// picture export as for the panel.
struct DiagramLook {
  // Delayed lines dashed (PanelDrawOptions::dash_delayed).
  bool dash_delayed = false;
  // The variables' names shown (PanelDrawOptions::port_names).
  bool port_names = true;
};

// Half the side of the dot where lines from one output part, less its centre pixel.
inline constexpr std::int32_t kDotRadius = 2;

// The model panel's drawing: every line, then every block in list order with its caption
// "name(index)", arrowheads, variable labels (where they fit) and face. Lines from one output
// are drawn as a tree: a line draws only from where it leaves those before it, and a dot marks
// where they part; a selected line is drawn whole.
DisplayList DrawModel(const SimModel& model);
// The whole drawing in `look`: what printing and picture export draw.
DisplayList DrawWholeModel(const SimModel& model, const DiagramLook& look);
// The same, restricted to what `options` asks for; the order and every item drawn are as above.
DisplayList DrawModel(const SimModel& model, const PanelDrawOptions& options);

}  // namespace tarn
