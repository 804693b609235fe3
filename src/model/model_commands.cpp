/*
 * Makes edits of a model undoable: a change is applied to the SimModel first, then a Command
 * holding what Undo and Redo need goes to the CommandHistory. Command constructors apply nothing;
 * several of them read the finished state from the model, so they must run after the change.
 * Blocks and lines are addressed by their places in the model's lists, and a place is valid only
 * in the model state it was recorded from, which is why undo walks steps strictly backwards.
 * Blocks taken out of the model are owned by the command that took them, while other commands
 * refer to blocks by pointer or reference. GeometryEdit and Removal collect several changes and
 * turn them into one command in their Record methods.
 */
#include "model_commands.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "port_reference.h"

namespace tarn {

namespace {

// Order and length count: the four-iterator std::equal gives false for lists of different size.
bool SameVariables(const std::vector<ComVariable>& a, const std::vector<ComVariable>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ComVariable& x, const ComVariable& y) {
                      // Default values go through SameBits instead of ==, under which a NaN would
                      // differ from itself and -0.0 would equal 0.0.
                      return x.name == y.name && x.type == y.type &&
                             SameBits(x.default_value, y.default_value) && x.position == y.position;
                    });
}

bool SameSettings(const std::vector<SettingValue>& a, const std::vector<SettingValue>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const SettingValue& x, const SettingValue& y) {
                      // This test must come first: std::get<double>(y) below throws when y holds
                      // another alternative than x.
                      if (x.index() != y.index()) return false;
                      if (const auto* r = std::get_if<double>(&x)) {
                        return SameBits(*r, std::get<double>(y));
                      }
                      return x == y;
                    });
}

// Writes back what CaptureBlock read. A field added to BlockState has to be handled here, in
// CaptureBlock and in SameState, or an undo would lose it.
void RestoreBlock(TarnComponent& block, const BlockState& state) {
  block.Restore(state.name, state.rect, state.inputs, state.outputs);
  block.dll_path = state.dll_path;
  block.function_name = state.function_name;
  block.comment = state.comment;
  block.parameters = state.parameters;
  // SetSettings is called only when the block's present settings differ from the stored ones, so
  // restoring a name or a rectangle does not set the settings again.
  if (!SameSettings(SettingValues(block.Settings()), state.settings)) {
    block.SetSettings(state.settings);
  }
}

std::vector<std::size_t> PlacesOf(const PlacedLines& lines) {
  std::vector<std::size_t> places;
  places.reserve(lines.size());
  for (const auto& line : lines) places.push_back(line.first);
  return places;
}

// Runs a journal of line changes forwards for redo or backwards for undo. The places in an entry
// are those of the line list at that moment of the edit, so undo must take the entries from last
// to first.
void Replay(SimModel& model, const std::vector<LineChange>& journal, bool backwards) {
  const auto apply = [&](const LineChange& change) {
    // Going backwards swaps the two kinds: a Take is undone by inserting its lines (true != true
    // gives false), and an Insert by taking them out (false != true gives true).
    const bool take = (change.kind == LineChange::Kind::Take) != backwards;
    switch (change.kind) {
      case LineChange::Kind::Take:
      case LineChange::Kind::Insert:
        if (take) {
          model.TakeLines(PlacesOf(change.lines));
        } else {
          model.InsertLines(change.lines);
        }
        break;
      case LineChange::Kind::Set:
        // A Set entry uses just its first line: the place and the new line are in lines[0], the
        // line it replaced is in old_line.
        model.SetLine(change.lines[0].first, backwards ? change.old_line : change.lines[0].second);
        break;
    }
  };
  if (backwards) {
    for (auto it = journal.rbegin(); it != journal.rend(); ++it) apply(*it);
  } else {
    for (const LineChange& change : journal) apply(change);
  }
}

// An edit of one block together with the line changes it caused. Undo reverts the lines and then
// the block, Redo sets the block and then replays the lines, so each is the mirror image of the
// other.
class BlockEditCommand : public Command {
 public:
  BlockEditCommand(SimModel& model, TarnComponent& block, BlockState before, BlockState after,
                   std::vector<LineChange> journal)
      : model_(model),
        block_(block),
        before_(std::move(before)),
        after_(std::move(after)),
        journal_(std::move(journal)) {}
  void Undo() override {
    Replay(model_, journal_, true);
    RestoreBlock(block_, before_);
    model_.Touch();
  }
  void Redo() override {
    RestoreBlock(block_, after_);
    Replay(model_, journal_, false);
    model_.Touch();
  }

 private:
  SimModel& model_;
  TarnComponent& block_;
  BlockState before_;
  BlockState after_;
  std::vector<LineChange> journal_;
};

// Blocks and lines appended to their lists.
class AddCommand : public Command {
 public:
  // Must be built after the blocks and lines were appended, since the counts are the growth of the
  // lists. With first_block 3 and 5 blocks now in the model, block_count_ is 2; passing the
  // current size as first_block gives 0 blocks.
  AddCommand(SimModel& model, std::size_t first_block, std::size_t first_line)
      : model_(model),
        first_block_(first_block),
        block_count_(model.components.size() - first_block),
        first_line_(first_line),
        line_count_(model.connections.size() - first_line) {}
  void Undo() override {
    std::vector<std::size_t> places(line_count_);
    for (std::size_t i = 0; i < line_count_; ++i) places[i] = first_line_ + i;
    lines_ = model_.TakeLines(places);
    // Taking from the last place down keeps the lower places valid. For places 3 and 4 it takes 4,
    // then 3, so blocks_ ends with the block of place 3, and Redo pops that one first to insert in
    // ascending order.
    for (std::size_t i = block_count_; i-- > 0;) {
      blocks_.push_back(model_.TakeComponent(first_block_ + i));
    }
  }
  void Redo() override {
    for (std::size_t i = 0; i < block_count_; ++i) {
      model_.InsertComponent(first_block_ + i, std::move(blocks_.back()));
      blocks_.pop_back();
    }
    model_.InsertLines(lines_);
    // Undo appends to blocks_ but assigns lines_, so only blocks_ has to be emptied for the next
    // Undo; clearing lines_ drops copies that the model now holds.
    lines_.clear();
  }

 private:
  SimModel& model_;
  std::size_t first_block_;
  std::size_t block_count_;
  std::size_t first_line_;
  std::size_t line_count_;
  std::vector<std::unique_ptr<TarnComponent>> blocks_;  // while undone, last block first
  PlacedLines lines_;
};

// Holds only the two places: moving the block from to_ back to from_ restores the order, provided
// the list is as the first move left it.
class ReorderCommand : public Command {
 public:
  ReorderCommand(SimModel& model, std::size_t from, std::size_t to)
      : model_(model), from_(from), to_(to) {}
  void Undo() override { model_.MoveComponent(to_, from_); }
  void Redo() override { model_.MoveComponent(from_, to_); }

 private:
  SimModel& model_;
  std::size_t from_;
  std::size_t to_;
};

// Keeps a reference to the caller's settings object, which therefore has to outlive the history
// that holds this command.
class SettingsCommand : public Command {
 public:
  SettingsCommand(SimSettings& settings, SimSettings before, SimSettings after)
      : settings_(settings), before_(before), after_(after) {}
  void Undo() override { settings_ = before_; }
  void Redo() override { settings_ = after_; }

 private:
  SimSettings& settings_;
  SimSettings before_;
  SimSettings after_;
};

// Where a line runs, without what it joins.
struct Route {
  Point start, end;
  std::int32_t break1x, break2y, break3x;
  std::vector<Point> waypoints;
  // NudgeCommand::MergeWith compares whole routes with this, so a new member of Route takes part
  // in that test by itself.
  friend bool operator==(const Route&, const Route&) = default;
};

Route RouteOf(const ConnLine& line) {
  // The values are matched to Route's members by declaration order. The three breaks share one
  // type, so reordering them in Route alone would swap them without a compile error.
  return {line.start_point, line.end_point, line.break1x,
          line.break2y,     line.break3x,   line.waypoints};
}

// Puts the lines at these places on these routes; what they join stays as it is.
void SetRoutes(SimModel& model, const std::vector<std::size_t>& places,
               const std::vector<Route>& routes) {
  // places and routes run in parallel. Each line is copied, given its route and handed back
  // through SetLine; outport and inport come from the line as it is now, not from when the route
  // was stored.
  for (std::size_t i = 0; i < places.size(); ++i) {
    ConnLine line = model.connections.at(places[i]);
    line.start_point = routes[i].start;
    line.end_point = routes[i].end;
    line.break1x = routes[i].break1x;
    line.break2y = routes[i].break2y;
    line.break3x = routes[i].break3x;
    line.waypoints = routes[i].waypoints;
    model.SetLine(places[i], line);
  }
}

// Absolute positions before and after a move or resize, so undo does not depend on reversing a
// shift. The block pointers own nothing: they rely on a removed block coming back as the same
// object, which AddCommand and RemoveCommand provide by keeping the unique_ptr they took.
class GeometryCommand : public Command {
 public:
  struct BlockShape {
    TarnComponent* block;
    Rect rect_before, rect_after;
    std::vector<Point> inputs_before, inputs_after, outputs_before, outputs_after;
  };
  GeometryCommand(SimModel& model, std::vector<BlockShape> blocks, std::vector<std::size_t> places,
                  std::vector<Route> before, std::vector<Route> after)
      : model_(model),
        blocks_(std::move(blocks)),
        places_(std::move(places)),
        before_(std::move(before)),
        after_(std::move(after)) {}
  void Undo() override { Apply(false); }
  void Redo() override { Apply(true); }

 private:
  void Apply(bool after) {
    model_.Touch();  // rectangles and variables are set in place
    for (BlockShape& shape : blocks_) {
      shape.block->RestorePlaces(after ? shape.rect_after : shape.rect_before,
                                 after ? shape.inputs_after : shape.inputs_before,
                                 after ? shape.outputs_after : shape.outputs_before);
    }
    // Only where the lines run: what they join is not this command's.
    SetRoutes(model_, places_, after ? after_ : before_);
  }

  SimModel& model_;
  std::vector<BlockShape> blocks_;
  std::vector<std::size_t> places_;
  std::vector<Route> before_;
  std::vector<Route> after_;
};

// Finds the lines attached to many blocks in one pass over the lines, each reference looked up
// by its block's name: cheaper than the index of references when most blocks are concerned
// (and the index is invalidated by every removal).
class BlockNames {
 public:
  // Keeps a reference to the vector and views of the block names, so the vector must live, and the
  // names stay unchanged, as long as this object is used.
  explicit BlockNames(const std::vector<const TarnComponent*>& blocks)
      : blocks_(blocks), next_(blocks.size(), blocks.size()) {
    first_.reserve(blocks.size());
    // Walking from the back makes each name's chain ascend. For names A, B, A: k = 2 enters A at
    // 2, k = 1 enters B, and k = 0 finds A taken, sets next_[0] = 2 and makes 0 the first. The
    // value blocks.size(), 3 here, ends a chain.
    for (std::size_t k = blocks.size(); k-- > 0;) {
      const auto [it, added] = first_.emplace(blocks[k]->name(), k);
      if (!added) {  // blocks of one name: all of them are looked at
        next_[k] = it->second;
        it->second = k;
      }
    }
  }

  // Places of the lines that start or end at a variable of the blocks, ascending.
  std::vector<std::size_t> LinesOf(const SimModel& model) const {
    std::vector<std::size_t> places;
    for (std::size_t place = 0; place < model.connections.size(); ++place) {
      const ConnLine& line = model.connections[place];
      // One push per line even if both its ends are at these blocks, so the result needs no
      // sorting or removal of duplicates.
      if (Holds(line.outport, false) || Holds(line.inport, true)) places.push_back(place);
    }
    return places;
  }

 private:
  // Whether `reference` is one of the blocks' input (output) references: a block's name, a dot,
  // a variable's name; both names may hold dots themselves.
  bool Holds(const std::string& reference, bool input) const {
    for (const PortSplit split : PortSplits(reference)) {
      const auto it = first_.find(split.block);
      // A miss rules out this split only: "a.b.c" may be variable "b.c" of block "a" or variable
      // "c" of block "a.b".
      if (it == first_.end()) continue;
      for (std::size_t k = it->second; k < blocks_.size(); k = next_[k]) {
        for (const ComVariable& v : input ? blocks_[k]->inputs() : blocks_[k]->outputs()) {
          if (v.name == split.variable) return true;
        }
      }
    }
    return false;
  }

  const std::vector<const TarnComponent*>& blocks_;
  std::unordered_map<std::string_view, std::size_t> first_;  // the first block of each name
  std::vector<std::size_t> next_;                            // the next block of the same name
};

}  // namespace

// The steps of a removal, replayed in order to redo and backwards to undo; each step's places
// are those of the model as the step found it.
class RemoveCommand : public Command {
 public:
  explicit RemoveCommand(SimModel& model) : model_(model) {}

  struct Step {
    // Used only when removes_block is set; a step for many blocks uses block_indices instead.
    std::size_t block_index = 0;
    std::unique_ptr<TarnComponent> block;  // null for a step that removes lines only
    bool removes_block = false;
    // A step that removes many blocks at once: their places, and the blocks while done.
    std::vector<std::size_t> block_indices;
    std::vector<std::unique_ptr<TarnComponent>> blocks;
    // Kept through undo and redo, unlike lines, since Do needs the places again to take the same
    // lines out.
    std::vector<std::size_t> places;
    PlacedLines lines;  // while undone: empty
  };

  // Removes at once and remembers the step. The lines are looked up while the block is still in
  // the model, and an index out of range throws from at() before anything is taken.
  void RemoveBlock(std::size_t index) {
    Step step;
    step.removes_block = true;
    step.block_index = index;
    step.places = model_.LinesOf(*model_.components.at(index));
    Do(step);
    steps_.push_back(std::move(step));
  }
  void RemoveBlocks(std::vector<std::size_t> indices) {
    // Ascending and within the list, each once.
    if (!std::is_sorted(indices.begin(), indices.end())) std::sort(indices.begin(), indices.end());
    // In a model of 5 blocks, {4, 2, 4, 9} is sorted to 2, 4, 4, 9, becomes 2, 4, 9 here and 2, 4
    // after the cut at the model's size. Nothing left means no step, so empty() still holds for a
    // new command.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    indices.erase(std::lower_bound(indices.begin(), indices.end(), model_.components.size()),
                  indices.end());
    if (indices.empty()) return;
    std::vector<const TarnComponent*> blocks;
    blocks.reserve(indices.size());
    for (const std::size_t index : indices) blocks.push_back(model_.components[index].get());
    Step step;
    // Has to come before Do, while the blocks are in the model and the pointers gathered above
    // refer to them.
    step.places = BlockNames(blocks).LinesOf(model_);
    step.block_indices = std::move(indices);
    Do(step);
    steps_.push_back(std::move(step));
  }
  void RemoveLines(const std::vector<std::size_t>& places) {
    Step step;
    step.places = places;
    Do(step);
    steps_.push_back(std::move(step));
  }
  bool empty() const { return steps_.empty(); }

  void Undo() override {
    // The last step goes first because its places assume that the earlier ones were done. Removing
    // place 1 twice from A, B, C takes B, then C; undo inserts C at 1 and then B at 1, which gives
    // A, B, C again.
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
      if (it->removes_block) model_.InsertComponent(it->block_index, std::move(it->block));
      model_.InsertComponents(it->block_indices, std::move(it->blocks));
      // A moved-from vector has no promised content, so it is emptied explicitly; steps without
      // block_indices pass two empty lists to the call above.
      it->blocks.clear();
      model_.InsertLines(it->lines);
      it->lines.clear();
    }
  }
  void Redo() override {
    for (Step& step : steps_) Do(step);
  }

 private:
  // Used for the first removal and for redo alike. It fills lines, block and blocks from places
  // and indices that do not change, and Undo hands those contents back in the opposite order:
  // blocks, then lines.
  void Do(Step& step) {
    step.lines = model_.TakeLines(step.places);
    if (step.removes_block) step.block = model_.TakeComponent(step.block_index);
    if (!step.block_indices.empty()) step.blocks = model_.TakeComponents(step.block_indices);
  }

  SimModel& model_;
  std::vector<Step> steps_;
};

// Compares what the line joins as well as its route, whereas Route leaves the joined ports out.
bool SameLine(const ConnLine& a, const ConnLine& b) {
  return a.outport == b.outport && a.inport == b.inport && a.start_point == b.start_point &&
         a.end_point == b.end_point && a.break1x == b.break1x && a.break2y == b.break2y &&
         a.break3x == b.break3x && a.waypoints == b.waypoints;
}

// Copies the block's state by value, so the result is a snapshot that later edits of the block do
// not touch.
BlockState CaptureBlock(const TarnComponent& block) {
  BlockState state;
  state.name = block.name();
  state.rect = block.rect();
  state.inputs = block.inputs();
  state.outputs = block.outputs();
  state.dll_path = block.dll_path;
  state.function_name = block.function_name;
  state.comment = block.comment;
  state.settings = SettingValues(block.Settings());
  state.parameters = block.parameters;
  return state;
}

bool SameState(const BlockState& a, const BlockState& b) {
  return a.name == b.name && a.rect == b.rect && SameVariables(a.inputs, b.inputs) &&
         SameVariables(a.outputs, b.outputs) && a.dll_path == b.dll_path &&
         a.function_name == b.function_name && a.comment == b.comment &&
         SameSettings(a.settings, b.settings) && a.parameters == b.parameters;
}

// Judges each entry alone: a Take or Insert counts when it has lines, a Set when the new line
// differs from the old. Two Sets that cancel out, x to y and y to x, therefore still count as a
// change.
bool ChangesLines(const std::vector<LineChange>& journal) {
  return std::any_of(journal.begin(), journal.end(), [](const LineChange& change) {
    return change.kind != LineChange::Kind::Set
               ? !change.lines.empty()
               : !SameLine(change.old_line, change.lines[0].second);
  });
}

namespace detail {
// Does what BlockEditCommand::Undo does, for an edit that has no command yet.
void UndoBlockEdit(SimModel& model, TarnComponent& block, const BlockState& before,
                   const std::vector<LineChange>& journal) {
  Replay(model, journal, true);
  RestoreBlock(block, before);
  model.Touch();
}

// Expects the edit to be applied already; on success the model is not touched here, only the
// command is handed over.
void RecordBlockEdit(SimModel& model, CommandHistory& history, TarnComponent& block,
                     BlockState&& before, BlockState&& after, std::vector<LineChange>&& journal) {
  std::unique_ptr<Command> command;
  try {
    // Nothing is moved unless the command could be made.
    command = std::make_unique<BlockEditCommand>(model, block, std::move(before), std::move(after),
                                                 std::move(journal));
  } catch (...) {
    // before and journal are still whole here: std::move is only a cast, and the real moves happen
    // when the constructor's parameters are built, after the allocation that can fail.
    UndoBlockEdit(model, block, before, journal);
    throw;
  }
  try {
    history.Record(std::move(command));
  } catch (...) {
    command->Undo();
    throw;
  }
}
}  // namespace detail

// Null blocks are dropped first, so a list of nulls with no lines returns false and records
// nothing.
bool AddBlocks(SimModel& model, CommandHistory& history,
               std::vector<std::unique_ptr<TarnComponent>> blocks, std::vector<ConnLine> lines) {
  std::erase(blocks, nullptr);
  if (blocks.empty() && lines.empty()) return false;
  // Both sizes are read before appending. AddCommand then counts what the lists really gained
  // instead of trusting the sizes of the arguments.
  const std::size_t first_block = model.components.size();
  const std::size_t first_line = model.connections.size();
  model.AddComponents(std::move(blocks));
  for (const ConnLine& line : lines) model.AddConnection(line);
  history.Record(std::make_unique<AddCommand>(model, first_block, first_line));
  return true;
}

// For lines the caller has already appended: those from first to the end of the list become one
// undoable step without blocks. A first at or past the end records nothing.
bool RecordAddedLines(SimModel& model, CommandHistory& history, std::size_t first) {
  if (first >= model.connections.size()) return false;
  history.Record(std::make_unique<AddCommand>(model, model.components.size(), first));
  return true;
}

// The front is the end of the block list. DelayedLines compares places in that same list, so this
// can alter a run: a source at 0 with its reader at 1 ends up behind the reader, and the line
// between them becomes delayed.
bool BringToFront(SimModel& model, CommandHistory& history, TarnComponent& block) {
  const std::size_t from = model.IndexOf(block);
  const std::size_t last = model.components.size() - 1;
  if (from >= last) return false;
  model.MoveComponent(from, last);
  history.Record(std::make_unique<ReorderCommand>(model, from, last));
  return true;
}

bool SetSimSettings(SimSettings& settings, CommandHistory& history, const SimSettings& value) {
  // The has_ flags are compared too, so a change that only sets or clears one of them is still
  // recorded.
  const auto same = [](const SimSettings& a, const SimSettings& b) {
    return SameBits(a.start_time, b.start_time) && SameBits(a.end_time, b.end_time) &&
           SameBits(a.step_time, b.step_time) && a.solver == b.solver && SameBits(a.rtol, b.rtol) &&
           SameBits(a.atol, b.atol) && SameBits(a.max_step, b.max_step) &&
           a.has_solver == b.has_solver && a.has_rtol == b.has_rtol && a.has_atol == b.has_atol &&
           a.has_max_step == b.has_max_step;
  };
  if (same(settings, value)) return false;
  // The copy has to be taken before the assignment, as the command needs the old values for undo.
  const SimSettings before = settings;
  settings = value;
  history.Record(std::make_unique<SettingsCommand>(settings, before, value));
  return true;
}

bool EditProperties(SimModel& model, CommandHistory& history, Frontend& frontend,
                    TarnComponent& block) {
  // The questions are asked before EditBlock starts, so an empty answer returns with no edit
  // begun.
  const auto properties = block.AskProperties(frontend);
  if (!properties) return false;
  return EditBlock(model, history, block,
                   [&] { block.ApplyProperties(&model, frontend, *properties); });
}

Removal::Removal(SimModel& model) : model_(model), command_(new RemoveCommand(model)) {}
Removal::~Removal() = default;

void Removal::RemoveBlock(std::size_t index) {
  command_->RemoveBlock(index);
}

void Removal::RemoveBlocks(const std::vector<std::size_t>& indices) {
  command_->RemoveBlocks(indices);
}

void Removal::RemoveLines(const std::vector<std::size_t>& places) {
  // An empty list would otherwise add a step that does nothing, and Record would put an undo entry
  // without effect in the history.
  if (!places.empty()) command_->RemoveLines(places);
}

// The removals were carried out when they were called for; this only hands them over as one undo
// step. A fresh command then takes the place of the old one, so the same Removal can collect the
// next batch.
bool Removal::Record(CommandHistory& history) {
  if (!command_ || command_->empty()) return false;
  history.Record(std::move(command_));
  command_ = std::make_unique<RemoveCommand>(model_);
  return true;
}

// Both branches return ascending places without duplicates. With 64 blocks the single pass is
// chosen up to a model of 512 blocks (64 * 8 = 512); in a model of 600 the blocks are looked up
// one by one.
std::vector<std::size_t> LinesOfBlocks(const SimModel& model,
                                       const std::vector<TarnComponent*>& blocks) {
  // Many blocks (a whole selection): one pass over the lines; a few: their own lines only.
  if (blocks.size() * 8 >= model.components.size() && blocks.size() >= 64) {
    // The temporary vector lives until the end of this full expression, so the reference
    // BlockNames keeps to it is valid throughout LinesOf.
    return BlockNames({blocks.begin(), blocks.end()}).LinesOf(model);
  }
  std::vector<std::size_t> places;
  for (const TarnComponent* block : blocks) {
    const std::vector<std::size_t> own = model.LinesOf(*block);
    places.insert(places.end(), own.begin(), own.end());
  }
  std::sort(places.begin(), places.end());
  // A line between two of the blocks is in the list of each, so it is here twice before this step.
  places.erase(std::unique(places.begin(), places.end()), places.end());
  return places;
}

namespace {

// The blocks' extents together; nothing for no blocks.
Rect ExtentOf(const std::vector<TarnComponent*>& blocks) {
  if (blocks.empty()) return {};
  Rect extent = blocks.front()->Extent();
  for (const TarnComponent* block : blocks) extent = Union(extent, block->Extent());
  return extent;
}

}  // namespace

GeometryEdit::Shape GeometryEdit::ShapeOf(const TarnComponent& block) {
  Shape shape{block.rect(), {}, {}};
  for (const auto& v : block.inputs()) shape.inputs.push_back(v.position);
  for (const auto& v : block.outputs()) shape.outputs.push_back(v.position);
  return shape;
}

// Takes the snapshot that Record compares against, so it has to run before anything moves. before_
// runs parallel to blocks_ and lines_before_ to places_. The line ends are left for the first
// MoveBlocks to find.
GeometryEdit::GeometryEdit(SimModel& model, std::vector<TarnComponent*> blocks,
                           std::vector<std::size_t> line_places)
    : model_(model), blocks_(std::move(blocks)), places_(std::move(line_places)) {
  before_.reserve(blocks_.size());
  for (const TarnComponent* block : blocks_) before_.push_back(ShapeOf(*block));
  lines_before_.reserve(places_.size());
  for (const std::size_t place : places_) lines_before_.push_back(model_.connections.at(place));
  extent_ = ExtentOf(blocks_);
}

// Finds the attached lines itself. The delegated constructor sees an empty place list, so places_
// and lines_before_ are filled here; a line with two ends at these blocks gives two entries in
// ends_ but one place.
GeometryEdit::GeometryEdit(SimModel& model, std::vector<TarnComponent*> blocks)
    : GeometryEdit(model, std::move(blocks), {}) {
  FindLineEnds();
  places_.reserve(ends_.size());
  for (const LineEnd& end : ends_) places_.push_back(end.place);
  std::sort(places_.begin(), places_.end());
  places_.erase(std::unique(places_.begin(), places_.end()), places_.end());
  lines_before_.reserve(places_.size());
  for (const std::size_t place : places_) lines_before_.push_back(model_.connections[place]);
}

// Lists the attached line ends in one flat array: those of block k run from first_end_[k] up to
// first_end_[k + 1]. They store places in the line list, so no line may be added or removed
// between this and the moves that use them.
void GeometryEdit::FindLineEnds() {
  ends_found_ = true;
  ends_.clear();
  first_end_.assign(1, 0);
  for (const TarnComponent* block : blocks_) {
    for (const bool input : {true, false}) {
      const std::size_t count = input ? block->inputs().size() : block->outputs().size();
      for (std::size_t v = 0; v < count; ++v) {
        const std::vector<std::size_t>& places =
            input ? model_.LinesAtInport(block->InputReference(v))
                  : model_.LinesAtOutport(block->OutputReference(v));
        for (const std::size_t place : places) {
          ends_.push_back({place, static_cast<std::uint32_t>(v), input, 0});
        }
      }
    }
    first_end_.push_back(static_cast<std::uint32_t>(ends_.size()));
  }
  moved_lines_.clear();
  moved_lines_.reserve(ends_.size());
  for (const LineEnd& end : ends_) moved_lines_.push_back(end.place);
  std::sort(moved_lines_.begin(), moved_lines_.end());
  moved_lines_.erase(std::unique(moved_lines_.begin(), moved_lines_.end()), moved_lines_.end());
  // Gives each end the index of its line among the distinct ones. Ends at places 7, 3, 7 give
  // moved_lines_ 3, 7, the indices 1, 0, 1 and the counts 1 and 2.
  for (LineEnd& end : ends_) {
    end.line = static_cast<std::uint32_t>(
        std::lower_bound(moved_lines_.begin(), moved_lines_.end(), end.place) -
        moved_lines_.begin());
  }
  new_ends_.assign(moved_lines_.size(), NewEnds{});
  for (const LineEnd& end : ends_) ++new_ends_[end.line].count;
}

// Can be called repeatedly during one drag; Record later compares with the first snapshot, however
// many moves came between.
bool GeometryEdit::MoveBlocks(std::int64_t dx, std::int64_t dy) {
  if (blocks_.empty()) return false;
  // The shift is limited once, by the extent of all the blocks together, so they all move by the
  // same amount and keep their arrangement.
  const std::int32_t x = LimitShift(dx, extent_.left, extent_.right);
  const std::int32_t y = LimitShift(dy, extent_.top, extent_.bottom);
  if (x == 0 && y == 0) return false;
  if (!ends_found_) FindLineEnds();
  for (std::size_t k = 0; k < blocks_.size(); ++k) {
    TarnComponent& block = *blocks_[k];
    block.ShiftBy(nullptr, x, y);  // the model is touched once, below
    for (std::uint32_t e = first_end_[k]; e < first_end_[k + 1]; ++e) {
      const LineEnd& end = ends_[e];
      // A line between two of the blocks follows both its ends at once, at the second, so that
      // a shaped one moves whole. In place, as MoveBy's SetLine would leave them: what a line
      // joins does not change.
      ConnLine& line = model_.connections[end.place];
      NewEnds& ends = new_ends_[end.line];
      if (end.input) {
        ends.end = block.inputs()[end.variable].position;
      } else {
        ends.start = ConnLine::StartAtOutput(block.outputs()[end.variable].position);
      }
      // A line from block A to block B has count 2: at A the start is stored and seen is 1, so it
      // waits; at B the end is stored, seen reaches 2 and the line follows both. Its seen goes
      // back to 0 for the next move.
      if (++ends.seen < ends.count) continue;
      ends.seen = 0;
      // Only one end belongs to the moved blocks, so the other is read from the line itself and
      // stays where it is.
      if (ends.count == 1) {
        line.FollowEnds(end.input ? line.start_point : ends.start,
                        end.input ? ends.end : line.end_point);
      } else {
        line.FollowEnds(ends.start, ends.end);
      }
    }
  }
  // Shifted along with the blocks so that the next call is limited from where they are now,
  // without asking each block again.
  extent_ = {extent_.left + x, extent_.top + y, extent_.right + x, extent_.bottom + y};
  model_.Touch();
  return true;
}

// Works only for an edit of exactly one block. The result comes from comparing shapes, ports
// included, so a call that leaves the block as it was returns false whatever rect was asked for.
bool GeometryEdit::ResizeBlock(const Rect& rect) {
  if (blocks_.size() != 1) return false;
  TarnComponent& block = *blocks_.front();
  const Shape before = ShapeOf(block);
  block.Resize(&model_, rect);
  extent_ = block.Extent();
  return !(ShapeOf(block) == before);
}

// The result of the resize can be ignored because Record finds out by itself whether the block or
// one of its lines changed.
bool ResizeBlock(SimModel& model, CommandHistory& history, TarnComponent& block, const Rect& rect) {
  GeometryEdit edit(model, {&block});
  edit.ResizeBlock(rect);
  return edit.Record(history);
}

// Stores only what differs from the snapshot, so blocks dragged away and back to the same place,
// with their lines as before, record nothing. The snapshot is not renewed: a second call would
// start from the same old state.
bool GeometryEdit::Record(CommandHistory& history) {
  std::vector<GeometryCommand::BlockShape> shapes;
  shapes.reserve(blocks_.size());
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    Shape after = ShapeOf(*blocks_[i]);
    if (after == before_[i]) continue;
    shapes.push_back({blocks_[i], before_[i].rect, after.rect, before_[i].inputs,
                      std::move(after.inputs), before_[i].outputs, std::move(after.outputs)});
  }
  std::vector<std::size_t> places;
  std::vector<Route> before, after;
  places.reserve(places_.size());
  before.reserve(places_.size());
  after.reserve(places_.size());
  for (std::size_t i = 0; i < places_.size(); ++i) {
    const ConnLine& now = model_.connections.at(places_[i]);
    // Skipping here keeps places, before and after in step, as SetRoutes needs them.
    if (SameLine(now, lines_before_[i])) continue;
    places.push_back(places_[i]);
    before.push_back(RouteOf(lines_before_[i]));
    after.push_back(RouteOf(now));
  }
  if (shapes.empty() && places.empty()) return false;
  history.Record(std::make_unique<GeometryCommand>(model_, std::move(shapes), std::move(places),
                                                   std::move(before), std::move(after)));
  return true;
}

namespace {

// The blocks move back and forth through their own operations; the lines attached to them get
// their routes back exactly (a reshaped line included).
class NudgeCommand : public Command {
 public:
  // The caller passes the state from before the move; the state after it is read from the model
  // here, so the blocks must have moved already. The rectangles serve only MergeWith.
  NudgeCommand(SimModel& model, std::vector<TarnComponent*> blocks, std::vector<Rect> rects_before,
               std::int32_t dx, std::int32_t dy, std::vector<std::size_t> places,
               std::vector<Route> before)
      : model_(model),
        blocks_(std::move(blocks)),
        rects_before_(std::move(rects_before)),
        dx_(dx),
        dy_(dy),
        places_(std::move(places)),
        before_(std::move(before)) {
    for (const TarnComponent* block : blocks_) rects_after_.push_back(block->rect());
    for (const std::size_t place : places_) after_.push_back(RouteOf(model_.connections[place]));
  }
  void Undo() override { Apply(-std::int64_t{dx_}, -std::int64_t{dy_}, before_); }
  void Redo() override { Apply(dx_, dy_, after_); }
  bool MergeWith(Command& next) override {
    // Gives null for any other kind of command, which then stays a step of its own.
    auto* nudge = dynamic_cast<NudgeCommand*>(&next);
    // Only a move that starts where this one ended.
    if (nudge == nullptr || nudge->blocks_ != blocks_ || nudge->places_ != places_ ||
        nudge->rects_before_ != rects_after_ || nudge->before_ != after_) {
      return false;
    }
    // Two nudges of 10 to the right become one of 20, and one Undo goes back to where the first
    // began. The before state stays; the after state is moved out of next, which must not be used
    // once this returns true.
    dx_ += nudge->dx_;
    dy_ += nudge->dy_;
    rects_after_ = std::move(nudge->rects_after_);
    after_ = std::move(nudge->after_);
    return true;
  }

 private:
  void Apply(std::int64_t dx, std::int64_t dy, const std::vector<Route>& routes) {
    for (TarnComponent* block : blocks_) {
      block->MoveBy(&model_, static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy));
    }
    // Has to follow the moves: MoveBy is given the model and adjusts attached lines itself, which
    // would overwrite routes restored earlier.
    SetRoutes(model_, places_, routes);
  }

  SimModel& model_;
  std::vector<TarnComponent*> blocks_;
  std::vector<Rect> rects_before_, rects_after_;
  std::int32_t dx_, dy_;  // a run of nudges stays far inside 32 bits: the range is 2 × 10^7
  std::vector<std::size_t> places_;
  std::vector<Route> before_, after_;
};

}  // namespace

bool NudgeBlocks(SimModel& model, CommandHistory& history,
                 const std::vector<TarnComponent*>& blocks, std::int32_t dx, std::int32_t dy,
                 bool merge) {
  if (blocks.empty()) return false;
  const Rect extent = ExtentOf(blocks);
  // From here on dx and dy are the shift really made. If 50 is asked for and the limit leaves 30,
  // the command stores 30; with 50 its Undo would move the blocks back too far.
  dx = LimitShift(dx, extent.left, extent.right);
  dy = LimitShift(dy, extent.top, extent.bottom);
  if (dx == 0 && dy == 0) return false;
  // Places, routes and rectangles are collected before the move, as NudgeCommand can read only the
  // state after it.
  std::vector<std::size_t> places = LinesOfBlocks(model, blocks);
  std::vector<Route> before;
  before.reserve(places.size());
  for (const std::size_t place : places) before.push_back(RouteOf(model.connections[place]));
  std::vector<Rect> rects;
  rects.reserve(blocks.size());
  for (TarnComponent* block : blocks) rects.push_back(block->rect());
  // As a drag moves them, so that a shaped line between two of them moves whole.
  GeometryEdit(model, blocks).MoveBlocks(dx, dy);
  history.Record(std::make_unique<NudgeCommand>(model, blocks, std::move(rects), dx, dy,
                                                std::move(places), std::move(before)),
                 merge);
  return true;
}

}  // namespace tarn
