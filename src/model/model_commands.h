#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "block_settings.h"
#include "command_history.h"
#include "frontend.h"
#include "sim_model.h"

namespace tarn {

// The edits a user makes to a model, each recorded in a CommandHistory as one command that
// changes the model and can be undone and redone exactly. An edit that changes nothing (a
// refused operation, a dialog confirmed without a change) records nothing. Commands keep the
// blocks they remove, so a block that comes back is the same object, with its place in the list.

// Whether two lines are the same as a file keeps them (selection is not an edit).
bool SameLine(const ConnLine& a, const ConnLine& b);

// Everything of one block itself that an edit can change and a file keeps.
struct BlockState {
  std::string name;
  Rect rect;
  std::vector<ComVariable> inputs;
  std::vector<ComVariable> outputs;
  std::string dll_path;
  std::string function_name;
  std::string comment;
  std::vector<SettingValue> settings;
  std::vector<BlockParameter> parameters;
};
BlockState CaptureBlock(const TarnComponent& block);
bool SameState(const BlockState& a, const BlockState& b);
// Whether a journal of line changes changed anything.
bool ChangesLines(const std::vector<LineChange>& journal);

// Records `change` (a callable that edits `block` through its operations, and may refuse) as
// one command when the block or the lines changed; true when it did. What it did to the lines
// is journalled as it happens, so undoing costs what the edit touched.
template <class Change>
bool EditBlock(SimModel& model, CommandHistory& history, TarnComponent& block, Change&& change);

// Adds the blocks after the others (names made unique as usual) and the lines after the others,
// as one command. False when there was nothing to add.
bool AddBlocks(SimModel& model, CommandHistory& history,
               std::vector<std::unique_ptr<TarnComponent>> blocks,
               std::vector<ConnLine> lines = {});
// Records lines that were just appended to the list (from place `first` on) as one command.
bool RecordAddedLines(SimModel& model, CommandHistory& history, std::size_t first);
// Makes the block the last of the list (it is then drawn on top and evaluated last).
bool BringToFront(SimModel& model, CommandHistory& history, TarnComponent& block);
bool SetSimSettings(SimSettings& settings, CommandHistory& history, const SimSettings& value);
// Asks for the block's properties through its dialog and applies them as one command.
bool EditProperties(SimModel& model, CommandHistory& history, Frontend& frontend,
                    TarnComponent& block);

// Removals done one at a time (a question before each block) that make one command.
class Removal {
 public:
  explicit Removal(SimModel& model);
  ~Removal();
  Removal(const Removal&) = delete;
  Removal& operator=(const Removal&) = delete;

  // Removes the block at `index` with the lines attached to it.
  void RemoveBlock(std::size_t index);
  // Removes the blocks at these places (ascending) with the lines attached to them, in one pass
  // over the blocks and one over the lines.
  void RemoveBlocks(const std::vector<std::size_t>& indices);
  // Removes the lines at these places (ascending).
  void RemoveLines(const std::vector<std::size_t>& places);
  // Records what was removed as one command; false when nothing was.
  bool Record(CommandHistory& history);

 private:
  SimModel& model_;
  std::unique_ptr<class RemoveCommand> command_;
};

// A gesture that changes the geometry of blocks and lines while the button is held (a drag of
// the selection, a reshaped segment) and is recorded once, when it ends. Begin before the first
// change; Record after the last one.
class GeometryEdit {
 public:
  GeometryEdit(SimModel& model, std::vector<TarnComponent*> blocks,
               std::vector<std::size_t> line_places);
  // The blocks with every line attached to them, found through the model's index of references.
  GeometryEdit(SimModel& model, std::vector<TarnComponent*> blocks);

  // Moves the blocks together by (dx, dy), as far as the coordinate range lets all of them go;
  // the ends of their lines follow as TarnComponent::MoveBy has them (a shaped route between
  // two of the blocks moves whole).
  // Where each line ends is found once, at the first move, and the blocks' extent is kept, so a
  // move costs what the blocks and their lines have, not what the model has. False when nothing
  // moved.
  bool MoveBlocks(std::int64_t dx, std::int64_t dy);
  // Gives the edit's one block the rectangle `rect` (TarnComponent::Resize). False when
  // nothing changed.
  bool ResizeBlock(const Rect& rect);
  // False when nothing moved.
  bool Record(CommandHistory& history);

 private:
  struct Shape {
    Rect rect;
    std::vector<Point> inputs;
    std::vector<Point> outputs;
    friend bool operator==(const Shape&, const Shape&) = default;
  };
  static Shape ShapeOf(const TarnComponent& block);
  // One end of a line at a variable of one of the blocks.
  struct LineEnd {
    std::size_t place;
    std::uint32_t variable;
    bool input;
    std::uint32_t line;  // into moved_lines_
  };
  // The ends in the order the blocks' MoveBy would put them, block by block and inputs first,
  // and where each block's ends begin (one more than blocks).
  void FindLineEnds();

  SimModel& model_;
  std::vector<TarnComponent*> blocks_;
  std::vector<Shape> before_;
  std::vector<std::size_t> places_;
  std::vector<ConnLine> lines_before_;
  bool ends_found_ = false;
  std::vector<LineEnd> ends_;
  std::vector<std::uint32_t> first_end_;
  // The lines the ends belong to, ascending, and their ends' places after the move at hand.
  std::vector<std::size_t> moved_lines_;
  struct NewEnds {
    Point start, end;
    std::uint8_t count = 0;  // of the line's ends at the blocks: 1 or 2
    std::uint8_t seen = 0;   // of them in the move at hand
  };
  std::vector<NewEnds> new_ends_;
  Rect extent_;
};

// Gives the block the rectangle `rect` (TarnComponent::Resize) as one command; false when
// nothing changed.
bool ResizeBlock(SimModel& model, CommandHistory& history, TarnComponent& block, const Rect& rect);

// The lines attached to these blocks, ascending, each once.
std::vector<std::size_t> LinesOfBlocks(const SimModel& model,
                                       const std::vector<TarnComponent*>& blocks);

// Moves the blocks together by (dx, dy), as far as the coordinate range lets all of them go,
// as one command; false when nothing moved. With `merge`, a move that continues the last
// command's nudge of the same blocks joins it: the moves of a held key are one step.
bool NudgeBlocks(SimModel& model, CommandHistory& history,
                 const std::vector<TarnComponent*>& blocks, std::int32_t dx, std::int32_t dy,
                 bool merge);

namespace detail {
// Puts the block and the lines back as they were before an edit that did `journal`.
void UndoBlockEdit(SimModel& model, TarnComponent& block, const BlockState& before,
                   const std::vector<LineChange>& journal);
// Records the edit; when that throws, the edit is undone first.
void RecordBlockEdit(SimModel& model, CommandHistory& history, TarnComponent& block,
                     BlockState&& before, BlockState&& after, std::vector<LineChange>&& journal);
}  // namespace detail

template <class Change>
bool EditBlock(SimModel& model, CommandHistory& history, TarnComponent& block, Change&& change) {
  BlockState before = CaptureBlock(block);
  std::vector<LineChange> journal;
  std::vector<LineChange>* const outer = model.line_journal;
  std::vector<LineChange> for_outer;
  BlockState after;
  bool changed = false;
  try {
    {
      const LineJournalScope scope(model, journal);
      change();
    }
    if (outer != nullptr) {
      // Copied and made room for now, so that handing them over later cannot fail.
      for_outer = journal;
      outer->reserve(outer->size() + for_outer.size());
    }
    after = CaptureBlock(block);
    changed = !SameState(before, after) || ChangesLines(journal);
  } catch (...) {
    // Whatever failed (running out of memory included), the model stays as it was.
    detail::UndoBlockEdit(model, block, before, journal);
    throw;
  }
  if (changed) {
    detail::RecordBlockEdit(model, history, block, std::move(before), std::move(after),
                            std::move(journal));
  }
  if (outer != nullptr) {
    outer->insert(outer->end(), std::make_move_iterator(for_outer.begin()),
                  std::make_move_iterator(for_outer.end()));
  }
  return changed;
}

}  // namespace tarn
