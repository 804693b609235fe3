#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/frontend.h"
#include "core/sim_model.h"

namespace tarn {

// The gesture started by the last left-button press.
enum class PanelMode { None = 0, Select = 1, Connect = 2, MoveSegment = 3 };

// The model panel's editing, apart from any window: selecting and moving blocks, drawing new
// connections, reshaping lines, deleting, and what the popup menu acts on. The handlers return
// whether the panel must be repainted.
class PanelEditor {
 public:
  PanelEditor(SimModel& model, Frontend& frontend) : model_(model), frontend_(frontend) {}

  bool LeftButtonDown(Point p, bool shift, bool ctrl);
  // `left_only`: the left button is held and no other button, Shift or Ctrl.
  bool MouseMove(Point p, bool left_only);
  bool LeftButtonUp();
  // Opens the properties of the topmost block under p; false when there is none.
  bool DoubleClick(Point p);
  // Selects the topmost block under p and returns it as the popup menu's target, or nothing.
  TarnComponent* RightButtonDown(Point p);
  // Asks for each selected block, then removes the selected lines.
  bool DeleteKey();

  // Adds a line from `outport` to every input whose drop area holds `drop`, in block order,
  // until an input that already has a line refuses it with a message.
  void CreateConnection(const std::string& outport, Point start, Point drop);
  // Moves the hit segment of the first selected line.
  bool DragSegment(std::int32_t x, std::int32_t y);

  // The connection being drawn, from the grip to the pointer, while the button is held.
  std::optional<std::vector<Point>> RubberBand() const;

  // Called after every change to the model (not after selection changes).
  std::function<void()> on_changed;

  Point last_point;
  PanelMode mode = PanelMode::None;
  Point drag_start;
  Point drag_end;
  std::string drag_source;
  TarnComponent* context_block = nullptr;

 private:
  TarnComponent* TopmostBlockAt(Point p) const;
  void Changed() const;

  SimModel& model_;
  Frontend& frontend_;
  bool button_held_ = false;
};

}  // namespace tarn
