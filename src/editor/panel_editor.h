#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "editor/block_handles.h"
#include "editor/panel_index.h"
#include "model/command_history.h"
#include "model/frontend.h"
#include "model/model_commands.h"
#include "model/sim_model.h"
#include "model_file/run_consent.h"

namespace tarn {

// The gesture started by the last left-button press; `Box` is a selection rectangle dragged
// from empty space, `Resize` a drag of a selected block's handle.
enum class PanelMode { None = 0, Select = 1, Connect = 2, MoveSegment = 3, Box = 4, Resize = 5 };

// The model panel's editing, apart from any window: selecting (by click or by a rectangle),
// moving and resizing blocks, nudging them with the arrow keys, drawing new connections, reshaping
// lines, deleting, the clipboard's commands, and what the popup menu acts on. Points are model
// coordinates. Every change of the model is one command of the history; a drag is recorded when
// the button is released. The handlers return whether the panel must be repainted. Hit tests and
// the selection rectangle ask the grid index of the model's plane, which the panel also draws
// by, so they cost what lies near the pointer.
class PanelEditor {
 public:
  PanelEditor(SimModel& model, CommandHistory& history, Frontend& frontend)
      : model_(model), history_(history), frontend_(frontend), index_(model) {}

  const PanelIndex& index() const { return index_; }

  // A press where nothing is hit starts a selection rectangle; with Ctrl it adds to the
  // selection. Without Ctrl, a press on a handle of the one selected block resizes it; the
  // handles lie over everything else.
  bool LeftButtonDown(Point p, bool shift, bool ctrl);
  // `left_only`: the left button is held and no other button, Shift or Ctrl. A selection
  // rectangle follows whatever the keys.
  bool MouseMove(Point p, bool left_only);
  bool LeftButtonUp();
  // Opens the properties of the topmost block under p; false when there is none.
  bool DoubleClick(Point p);
  // Selects the topmost block under p and returns it as the popup menu's target, or nothing.
  TarnComponent* RightButtonDown(Point p);
  // Asks for each selected block, then removes the selected lines; one command. With several
  // blocks selected the question offers "全部删除", which removes the rest without asking.
  bool DeleteKey();
  // Moves the selected blocks by (dx, dy) as one command, pressed `at`. A nudge joins the one
  // before it, so that one undo takes back the whole run, when `repeat` says the key is held or
  // when it comes within kNudgeRunGap of it: some key repeats arrive as separate presses.
  bool Nudge(std::int32_t dx, std::int32_t dy, bool repeat,
             std::chrono::steady_clock::time_point at);
  static constexpr std::chrono::milliseconds kNudgeRunGap{500};

  // A block dropped from the palette, added after the others.
  bool DropBlock(std::unique_ptr<TarnComponent> block);
  // Shows the block's properties dialog and applies what it returns.
  bool EditProperties(TarnComponent& block);
  // Selects every block and line; false when there is nothing to select.
  bool SelectAll();
  bool HasSelection() const;
  // The selected blocks and the lines between them as a fragment of a model file; empty when
  // no block is selected.
  std::string CopySelection() const;
  // Copies, then removes the selection without asking (one command). The copied text.
  std::string CutSelection();
  // Adds the blocks of a fragment (names made unique, lines between them kept), offset from
  // where they were copied or with their top left at `at`, and selects them; one command. Text
  // that is no model fragment does nothing; a broken one shows why.
  bool Paste(std::string_view text, std::optional<Point> at = std::nullopt);

  // Adds a line from `outport` to every input whose drop area holds `drop`, in block order,
  // until an input that already has a line refuses it with a message.
  void CreateConnection(const std::string& outport, Point start, Point drop);
  // Moves the segments grabbed by the press: of the selected lines of one output that run
  // through it (or, without a press, the hit segment of the first selected line). Any segment
  // moves, across its direction (ConnLine::MoveSegment).
  bool DragSegment(std::int32_t x, std::int32_t y);

  // The connection being drawn, from the grip to the pointer, while the button is held.
  std::optional<std::vector<Point>> RubberBand() const;
  // The selection rectangle being dragged: the units from the press to the pointer.
  std::optional<Rect> SelectionBox() const;

  // Called after every change to the model (not after selection changes).
  std::function<void()> on_changed;
  // Called with the libraries and result files a properties dialog set that the block did not
  // name before: what the user typed, and so agreed to run.
  std::function<void(const std::vector<RunEntry>&)> on_entries_typed;

  // View pixels per model unit. Grips, drop areas and line bands keep their size in view
  // pixels, so hitting feels the same at any zoom.
  double scale = 1.0;

  Point last_point;
  PanelMode mode = PanelMode::None;
  Point drag_start;
  Point drag_end;
  std::string drag_source;

  // Whether a press of the left button started a gesture that has not ended. Commands that
  // change the model (undo, paste) wait for it: the drag is recorded against the model as the
  // press found it.
  bool InGesture() const { return button_held_; }

  // The block the popup menu acts on, while it is still in the model.
  TarnComponent* ContextBlock() const;

  // The place of the block that shows resize handles: the only selected one.
  std::optional<std::size_t> ResizableBlock() const;
  // The handles' size at the zoom, in model units.
  std::int32_t HandleSize() const { return Tolerance(kHandleSize); }
  // The handle of the resizable block at p.
  std::optional<Handle> HandleAt(Point p) const;

 private:
  TarnComponent* TopmostBlockAt(Point p) const;
  std::vector<TarnComponent*> SelectedBlocks() const;
  void Changed() const;
  // Starts recording the drag that a press in `mode` begins.
  void BeginDrag();
  // `size` model units at 100 % as view pixels at the zoom, in model units, at least one.
  std::int32_t Tolerance(std::int32_t size) const;
  void StartBox(Point p, bool add);
  // Selects the lines of the pressed line's output that run through p.
  void SelectLinesAt(Point p);
  // Finds the segments a segment drag moves, with their routes as they are now.
  void GrabSegments();
  void UpdateBox(Point p);

  SimModel& model_;
  CommandHistory& history_;
  Frontend& frontend_;
  PanelIndex index_;
  bool button_held_ = false;
  TarnComponent* context_block_ = nullptr;
  std::optional<GeometryEdit> drag_;
  // A resize: the block, the handle dragged, and the block's rectangle and the pointer at the
  // press.
  TarnComponent* resize_block_ = nullptr;
  Handle resize_handle_ = Handle::BottomRight;
  Rect resize_from_;
  Point resize_press_;
  struct SegmentGrab {
    std::size_t place;
    int segment;
    std::vector<Point> route;
  };
  std::vector<SegmentGrab> grabs_;
  std::string press_outport_;  // of the line the press hit
  Point press_point_;
  bool reselect_lines_ = false;
  // The selection rectangle's corner where it started, and what was selected before it (with
  // Ctrl; otherwise nothing), by place in the lists: the blocks, the lines, the references of
  // those blocks' variables and the lines between them.
  Point box_start_;
  std::vector<char> box_blocks_before_;
  std::vector<char> box_lines_before_;
  std::unordered_set<std::string> box_inputs_before_;
  std::unordered_set<std::string> box_outputs_before_;
  std::vector<std::size_t> box_between_before_;
  // What the rectangle selects now, besides what was selected before it.
  std::vector<std::size_t> box_blocks_;
  std::vector<std::size_t> box_lines_;
  // When the last nudge moved, and how many commands the history had applied after it: an undo
  // since then ends the run.
  std::optional<std::chrono::steady_clock::time_point> nudged_at_;
  std::size_t nudged_count_ = 0;
};

}  // namespace tarn
