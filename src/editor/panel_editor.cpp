/*
 * Turns pointer and key events into selection changes and edits of the model. LeftButtonDown
 * decides which gesture a press starts and leaves it in mode, MouseMove carries it on, and
 * LeftButtonUp finishes it and records what drag_ did as one command. The mode outlasts the
 * release, so code that asks what is going on tests button_held_ as well. Hit tests through index_
 * give places in the model's lists, which hold only while those lists stay as they are. Edits that
 * take effect call Changed, which tells the owner through on_changed.
 */
#include "editor/panel_editor.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "model_file/model_fragment.h"

namespace tarn {

// Converts a size on screen to model units, so that targets stay equally easy to hit at any zoom:
// 6 gives 3 at scale 2 and 12 at scale 0.5. The lower bound of 1 keeps a target from vanishing
// when zoomed far in. The negated test also catches NaN, for which the comparison is false; such a
// scale leaves the size as it is.
std::int32_t PanelEditor::Tolerance(std::int32_t size) const {
  if (!(scale > 0) || !std::isfinite(scale)) return size;
  return static_cast<std::int32_t>(std::clamp(std::lround(size / scale), 1L, 1000000L));
}

void PanelEditor::Changed() const {
  if (on_changed) on_changed();
}

// The pointers belong to the model and last only as long as their blocks, so a list taken before a
// removal must not be used after it.
std::vector<TarnComponent*> PanelEditor::SelectedBlocks() const {
  std::vector<TarnComponent*> blocks;
  for (const auto& block : model_.components) {
    if (block->selected == 1) blocks.push_back(block.get());
  }
  return blocks;
}

TarnComponent* PanelEditor::ContextBlock() const {
  if (context_block_ == nullptr) return nullptr;
  // The block may have gone since the menu opened (deleted, undone, or a new model).
  const std::size_t at = model_.IndexOf(*context_block_);
  return at < model_.components.size() ? context_block_ : nullptr;
}

// Takes the selection as it is now, so LeftButtonDown settles selection and mode before the call.
// With nothing selected drag_ stays empty, which MouseMove and LeftButtonUp allow for.
void PanelEditor::BeginDrag() {
  drag_.reset();
  if (mode == PanelMode::Select) {
    std::vector<TarnComponent*> blocks = SelectedBlocks();
    if (blocks.empty()) return;
    drag_.emplace(model_, std::move(blocks));
  } else if (mode == PanelMode::MoveSegment) {
    GrabSegments();
    if (grabs_.empty()) return;
    std::vector<std::size_t> places;
    for (const SegmentGrab& grab : grabs_) places.push_back(grab.place);
    drag_.emplace(model_, std::vector<TarnComponent*>{}, std::move(places));
  }
}

// Notes for each line that will move its place, the segment under the pointer and a copy of its
// route, from which DragSegment works out every later position.
void PanelEditor::GrabSegments() {
  grabs_.clear();
  const auto& lines = model_.connections;
  const auto first = std::find_if(lines.begin(), lines.end(),
                                  [](const ConnLine& line) { return line.selected == 1; });
  if (first == lines.end()) return;
  // The selected lines of one output that run through the press: a shared trunk moves as one.
  const std::string* outport = button_held_ ? &press_outport_ : &first->outport;
  if (button_held_) {
    for (const PanelIndex::LineHit& at : index_.LinesAt(last_point, Tolerance(kLineHitTolerance))) {
      const ConnLine& line = lines[at.line];
      if (line.selected != 1 || line.outport != *outport) continue;
      grabs_.push_back({at.line, at.segment, line.RoutePoints()});
    }
  }
  // No selected line of that output lies at the pointer, or the button is up: the first selected
  // line moves alone, by the segment it was last hit on.
  if (grabs_.empty()) {
    grabs_.push_back({static_cast<std::size_t>(first - lines.begin()), first->hit_segment,
                      first->RoutePoints()});
  }
}

std::optional<std::size_t> PanelEditor::ResizableBlock() const {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < model_.components.size(); ++i) {
    if (model_.components[i]->selected != 1) continue;
    // A second selected block ends the search, as only a block selected alone can be resized.
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

std::optional<Handle> PanelEditor::HandleAt(Point p) const {
  const std::optional<std::size_t> block = ResizableBlock();
  if (!block) return std::nullopt;
  return tarn::HandleAt(model_.components[*block]->rect(), HandleSize(), p);
}

TarnComponent* PanelEditor::TopmostBlockAt(Point p) const {
  const std::optional<std::size_t> at = index_.TopmostBlockAt(p);
  return at ? model_.components[*at].get() : nullptr;
}

bool PanelEditor::LeftButtonDown(Point p, bool shift, bool ctrl) {
  last_point = p;
  press_point_ = p;
  button_held_ = true;
  drag_.reset();
  grabs_.clear();
  reselect_lines_ = false;
  const std::int32_t band = Tolerance(kLineHitTolerance);
  // Ctrl leaves the handles out, so that a Ctrl click on a selected block reaches the toggle
  // below. A handle found means that ResizableBlock has a value, so the result is dereferenced
  // without a test.
  if (const std::optional<Handle> handle = ctrl ? std::nullopt : HandleAt(p)) {
    resize_block_ = model_.components[*ResizableBlock()].get();
    mode = PanelMode::Resize;
    resize_handle_ = *handle;
    // Rectangle and press point stay fixed during the drag. Each move computes the size afresh
    // from them, so a limit reached on the way leaves no lasting offset.
    resize_from_ = resize_block_->rect();
    resize_press_ = p;
    drag_.emplace(model_, std::vector<TarnComponent*>{resize_block_});
    return true;
  }
  // Grips first, of the first block that has one there: an arrowhead under a later block still
  // starts a connection.
  if (const auto grip = index_.OutputGripAt(p, Tolerance(kGripSize))) {
    const TarnComponent& block = *model_.components[grip->block];
    mode = PanelMode::Connect;
    // Starts from the port's own position, since p may be off by the tolerance.
    drag_start = ConnLine::StartAtOutput(block.outputs()[grip->variable].position);
    drag_source = block.OutputReference(grip->variable);
    return false;
  }
  mode = PanelMode::Select;
  auto& lines = model_.connections;
  // Ctrl toggles every block and line at the point, not just the topmost. The mode is Select, so
  // BeginDrag takes the blocks that are selected afterwards and starts nothing if there are none.
  if (ctrl) {
    bool hit = false;
    for (const std::size_t i : index_.BlocksAt(p)) {
      TarnComponent& block = *model_.components[i];
      block.selected = block.selected ? 0 : 1;
      hit = true;
    }
    for (const PanelIndex::LineHit& at : index_.LinesAt(p, band)) {
      ConnLine& line = lines[at.line];
      line.hit_segment = at.segment;
      line.selected = line.selected ? 0 : 1;
      hit = true;
    }
    if (!hit) {
      StartBox(p, true);
      return true;
    }
    BeginDrag();
    return true;
  }
  TarnComponent* hit = TopmostBlockAt(p);
  // A press on a selected block keeps the selection, so that several blocks can be dragged
  // together; any other press clears the blocks.
  if (hit == nullptr || !hit->selected) {
    for (auto& block : model_.components) block->selected = 0;
    if (hit != nullptr) {
      hit->selected = 1;
      // To the front: the block becomes the last of the list.
      if (shift && BringToFront(model_, history_, *hit)) Changed();
      for (auto& line : lines) line.selected = 0;
      BeginDrag();
      return true;
    }
  }
  // The last line of the list there, which is drawn on top.
  ConnLine* line_hit = nullptr;
  // Reached with no block at p or with one that was already selected. A line that crosses a
  // selected block is still found here, and then its segment moves instead of the blocks.
  if (const auto at = index_.LineAt(p, band)) {
    line_hit = &lines[at->line];
    line_hit->hit_segment = at->segment;
    // Set before SelectLinesAt and GrabSegments run, as both take only lines of this output.
    press_outport_ = line_hit->outport;
  }
  if (line_hit != nullptr && line_hit->selected) {
    mode = PanelMode::MoveSegment;
    // A click without a drag selects what it would have selected on its own.
    reselect_lines_ = true;
  } else {
    for (auto& line : lines) line.selected = 0;
    if (line_hit != nullptr) {
      SelectLinesAt(p);
      mode = PanelMode::MoveSegment;
    } else if (hit == nullptr) {
      StartBox(p, false);
      return true;
    }
  }
  // With a selected block and no line at p the mode is still Select, so the selected blocks are
  // dragged.
  BeginDrag();
  return true;
}

// Only adds to the selection, so the callers clear the lines first.
void PanelEditor::SelectLinesAt(Point p) {
  // On a trunk that lines of one output share, all of them; on a branch, its line.
  for (const PanelIndex::LineHit& at : index_.LinesAt(p, Tolerance(kLineHitTolerance))) {
    ConnLine& line = model_.connections[at.line];
    if (line.outport != press_outport_) continue;
    line.selected = 1;
    line.hit_segment = at.segment;
  }
}

// Remembers what was selected before the box, so that UpdateBox can go back to it when the box
// shrinks. Without add the flags are all zero and the sets empty, since the caller has cleared the
// selection.
void PanelEditor::StartBox(Point p, bool add) {
  mode = PanelMode::Box;
  box_start_ = p;
  box_blocks_before_.assign(model_.components.size(), 0);
  box_lines_before_.assign(model_.connections.size(), 0);
  box_inputs_before_.clear();
  box_outputs_before_.clear();
  box_between_before_.clear();
  box_blocks_.clear();
  box_lines_.clear();
  if (!add) return;
  for (std::size_t i = 0; i < model_.components.size(); ++i) {
    const TarnComponent& block = *model_.components[i];
    if (block.selected != 1) continue;
    box_blocks_before_[i] = 1;
    for (std::size_t v = 0; v < block.inputs().size(); ++v) {
      box_inputs_before_.insert(block.InputReference(v));
    }
    for (std::size_t v = 0; v < block.outputs().size(); ++v) {
      box_outputs_before_.insert(block.OutputReference(v));
    }
  }
  for (std::size_t i = 0; i < model_.connections.size(); ++i) {
    const ConnLine& line = model_.connections[i];
    box_lines_before_[i] = line.selected == 1;
    // Needs the complete sets, hence a second loop: both ends of the line are on blocks selected
    // before the box.
    if (box_inputs_before_.count(line.inport) != 0 &&
        box_outputs_before_.count(line.outport) != 0) {
      box_between_before_.push_back(i);
    }
  }
}

// The corners may come in any order, and the + 1 takes in the far edge's own unit: a press at (10,
// 20) with the pointer at (4, 25) gives 4, 20, 11, 26. A box that has not moved is 1 by 1.
std::optional<Rect> PanelEditor::SelectionBox() const {
  if (!button_held_ || mode != PanelMode::Box) return std::nullopt;
  const Point a = box_start_, b = last_point;
  return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
              std::max(a.y, b.y) + 1};
}

void PanelEditor::UpdateBox(Point p) {
  // SelectionBox reads last_point, so this comes before the box is asked for below.
  last_point = p;
  const auto before = [](const std::vector<char>& flags, std::size_t i) {
    return i < flags.size() && flags[i] != 0;
  };
  // What the rectangle selected at the last move goes back to how it was before it.
  for (const std::size_t i : box_blocks_) {
    if (!before(box_blocks_before_, i)) model_.components[i]->selected = 0;
  }
  for (const std::size_t i : box_lines_) {
    if (!before(box_lines_before_, i)) model_.connections[i].selected = 0;
  }
  box_lines_.clear();
  box_blocks_ = index_.BlocksInside(*SelectionBox());
  bool added = false;
  std::unordered_set<std::string> inputs, outputs;
  for (const std::size_t i : box_blocks_) {
    TarnComponent& block = *model_.components[i];
    block.selected = 1;
    // The ports of blocks selected earlier are already in the remembered sets, so these blocks
    // count as nothing new.
    if (before(box_blocks_before_, i)) continue;
    added = true;
    for (std::size_t v = 0; v < block.inputs().size(); ++v) inputs.insert(block.InputReference(v));
    for (std::size_t v = 0; v < block.outputs().size(); ++v) {
      outputs.insert(block.OutputReference(v));
    }
  }
  // The lines between selected blocks, once the rectangle has taken in a block: those of the
  // blocks it took in, and those between blocks selected before it.
  if (!added) return;
  const auto select_between = [&](std::size_t place) {
    ConnLine& line = model_.connections[place];
    // A line between two new blocks is met from each of them; this test keeps it from being listed
    // twice. It also keeps lines that were selected before the box out of box_lines_.
    if (line.selected == 1) return;
    const bool from = outputs.count(line.outport) != 0 || box_outputs_before_.count(line.outport);
    const bool to = inputs.count(line.inport) != 0 || box_inputs_before_.count(line.inport);
    if (!from || !to) return;
    line.selected = 1;
    box_lines_.push_back(place);
  };
  for (const std::size_t i : box_blocks_) {
    if (before(box_blocks_before_, i)) continue;
    for (const std::size_t place : model_.LinesOf(*model_.components[i])) select_between(place);
  }
  for (const std::size_t place : box_between_before_) select_between(place);
}

bool PanelEditor::MouseMove(Point p, bool left_only) {
  bool repaint = false;
  // The box ignores left_only; the other gestures act only when it is set.
  if (button_held_ && mode == PanelMode::Box) {
    UpdateBox(p);
    return true;
  }
  if (left_only && button_held_) {
    switch (mode) {
      // Moves by the step since the last event, which is why last_point changes only at the end.
      case PanelMode::Select:
        // The selection moves as one: at the edge of the coordinate range all of it stops.
        if (drag_ &&
            drag_->MoveBlocks(std::int64_t{p.x} - last_point.x, std::int64_t{p.y} - last_point.y)) {
          repaint = true;
          Changed();
        }
        break;
      case PanelMode::Connect:
        repaint = true;  // the rubber band follows
        break;
      case PanelMode::MoveSegment:
        repaint = DragSegment(p.x, p.y);
        // The first real move clears the flag for the rest of the drag, so that the release leaves
        // the selection alone.
        reselect_lines_ = reselect_lines_ && !repaint;
        break;
      case PanelMode::Resize:
        if (drag_ && resize_block_ != nullptr &&
            drag_->ResizeBlock(
                ResizedRect(resize_from_, resize_handle_, std::int64_t{p.x} - resize_press_.x,
                            std::int64_t{p.y} - resize_press_.y, TarnComponent::kMinWidth,
                            resize_block_->MinimumHeight()))) {
          repaint = true;
          Changed();
        }
        break;
      case PanelMode::None:
      case PanelMode::Box:
        break;
    }
  }
  last_point = p;
  return repaint;
}

// The release brings no position of its own, so a connection ends at the last point seen by a
// press or move.
bool PanelEditor::LeftButtonUp() {
  const bool was_held = button_held_;
  button_held_ = false;
  if (was_held && mode == PanelMode::Connect) {
    CreateConnection(drag_source, drag_start, last_point);
  }
  // A drag is one command, however many moves it made.
  if (drag_) {
    drag_->Record(history_);
    drag_.reset();
  }
  grabs_.clear();
  // The press was on a selected line and no segment moved: only the lines of its output at the
  // press point stay selected.
  if (was_held && mode == PanelMode::MoveSegment && reselect_lines_) {
    for (auto& line : model_.connections) line.selected = 0;
    SelectLinesAt(press_point_);
  }
  reselect_lines_ = false;
  return true;
}

// Segments count from 1, segment s running from route[s - 1] to route[s], so 1 is the first and n
// - 1 the last.
bool PanelEditor::DragSegment(std::int32_t x, std::int32_t y) {
  if (grabs_.empty()) GrabSegments();
  bool moved = false;
  // Lines that share an end segment keep sharing it: one stub for all, the shortest one's.
  std::int64_t stub = ConnLine::kStub;
  for (const SegmentGrab& grab : grabs_) {
    const std::size_t n = grab.route.size();
    // Half of the shortest grabbed end segment caps the stub: with end segments 30 and 8 long it
    // is at most 4, for all the grabbed lines alike.
    if (grab.segment == 1)
      stub = std::min(stub, std::abs(std::int64_t{grab.route[1].x} - grab.route[0].x) / 2);
    if (grab.segment + 1 == static_cast<int>(n)) {
      stub = std::min(stub, std::abs(std::int64_t{grab.route[n - 1].x} - grab.route[n - 2].x) / 2);
    }
  }
  // From the routes at the press, so that a segment moved away and back leaves them as they were.
  for (const SegmentGrab& grab : grabs_) {
    ConnLine& line = model_.connections[grab.place];
    const std::vector<Point> route =
        ConnLine::MoveSegment(grab.route, grab.segment, {x, y}, static_cast<std::int32_t>(stub));
    // A route that comes out the same is no edit, so it causes neither a repaint nor a change
    // notice.
    if (route == line.RoutePoints()) continue;
    line.SetRoute(route);
    moved = true;
  }
  if (!moved) return false;
  model_.Touch();  // the routes moved in place: what indexes the plane must look again
  Changed();
  return true;
}

// Joins the output to each input within reach of the drop. An input that already has a line ends
// the loop with a message, and the lines made up to then stay.
void PanelEditor::CreateConnection(const std::string& outport, Point start, Point drop) {
  bool added = false;
  // The lines added below are those from this place to the end of the list, which is how
  // RecordAddedLines is told of them.
  const std::size_t first = model_.connections.size();
  for (const PanelIndex::Grip& input : index_.InputsAt(drop, Tolerance(kGripSize))) {
    const TarnComponent& block = *model_.components[input.block];
    const Point v = block.inputs()[input.variable].position;
    const std::string inport = block.InputReference(input.variable);
    if (model_.HasInport(inport)) {
      frontend_.ShowMessage("错误，一个输入端口只能接受一个输入！");
      // This way out has to record as well, or the lines already added would be missing from the
      // history.
      if (added) {
        RecordAddedLines(model_, history_, first);
        Changed();
      }
      return;
    }
    ConnLine line;
    line.outport = outport;
    line.inport = inport;
    line.start_point = start;
    // The line ends at the port itself, not where the button came up.
    line.end_point = v;
    drag_end = v;
    line.ResetRoute();
    model_.AddConnection(line);
    added = true;
  }
  if (added) {
    RecordAddedLines(model_, history_, first);
    Changed();
  }
}

std::optional<std::vector<Point>> PanelEditor::RubberBand() const {
  if (!button_held_ || mode != PanelMode::Connect) return std::nullopt;
  return ConnLine::DefaultRoute(drag_start, last_point);
}

bool PanelEditor::DoubleClick(Point p) {
  TarnComponent* block = TopmostBlockAt(p);
  if (block == nullptr) return false;
  EditProperties(*block);
  return true;
}

// Compares the block's run entries before and after the edit and reports only the new ones: with
// a, b before and a, c after, just c. The tarn:: qualifier is needed because plain lookup would
// stop at this member.
bool PanelEditor::EditProperties(TarnComponent& block) {
  const std::vector<RunEntry> before = EntriesOf(block, model_.folder);
  if (!tarn::EditProperties(model_, history_, frontend_, block)) return false;
  std::vector<RunEntry> typed = EntriesOf(block, model_.folder);
  std::erase_if(typed, [&before](const RunEntry& entry) {
    return std::find(before.begin(), before.end(), entry) != before.end();
  });
  if (!typed.empty() && on_entries_typed) on_entries_typed(typed);
  Changed();
  return true;
}

// Takes the block over in any case: if AddBlocks refuses, the caller does not get it back.
bool PanelEditor::DropBlock(std::unique_ptr<TarnComponent> block) {
  std::vector<std::unique_ptr<TarnComponent>> blocks;
  blocks.push_back(std::move(block));
  if (!AddBlocks(model_, history_, std::move(blocks))) return false;
  Changed();
  return true;
}

// False only for a model without blocks and lines.
bool PanelEditor::SelectAll() {
  bool any = false;
  for (auto& block : model_.components) {
    block->selected = 1;
    any = true;
  }
  for (auto& line : model_.connections) {
    line.selected = 1;
    any = true;
  }
  return any;
}

// Lines alone do not count, in step with CopySelection, which gives no text without a selected
// block.
bool PanelEditor::HasSelection() const {
  return std::any_of(model_.components.begin(), model_.components.end(),
                     [](const auto& block) { return block->selected == 1; });
}

std::string PanelEditor::CopySelection() const {
  const std::vector<TarnComponent*> blocks = SelectedBlocks();
  if (blocks.empty()) return {};
  return ModelFragmentText(model_, blocks);
}

// The text is made first, while the blocks are still in the model. An empty text stops the cut, so
// lines selected on their own stay.
std::string PanelEditor::CutSelection() {
  std::string text = CopySelection();
  if (text.empty()) return text;
  Removal removal(model_);
  for (std::size_t i = 0; i < model_.components.size();) {
    if (model_.components[i]->selected == 1) {
      // The next block moves into place i, so i must not advance or that block would be skipped.
      removal.RemoveBlock(i);
      continue;
    }
    ++i;
  }
  // Gathered once the blocks are gone, because removing a block may change the places of the
  // lines.
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < model_.connections.size(); ++i) {
    if (model_.connections[i].selected == 1) places.push_back(i);
  }
  removal.RemoveLines(places);
  if (removal.Record(history_)) Changed();
  return text;
}

bool PanelEditor::Paste(std::string_view text, std::optional<Point> at) {
  std::optional<ModelFragment> fragment = ReadModelFragment(frontend_, text);
  // Up to here nothing has changed, so text that holds no blocks leaves model and selection as
  // they were.
  if (!fragment || fragment->blocks.empty()) return false;
  PlaceFragment(*fragment, at);
  for (auto& block : model_.components) block->selected = 0;
  for (auto& line : model_.connections) line.selected = 0;
  // Marked before the fragment is moved away below; the pasted items become the whole selection.
  for (auto& block : fragment->blocks) block->selected = 1;
  for (auto& line : fragment->lines) line.selected = 1;
  if (!AddFragment(model_, history_, std::move(*fragment))) return false;
  Changed();
  return true;
}

// Ignored while the left button is held, as the gesture under way relies on the selection. The
// block is kept for ContextBlock, which looks it up again when a menu command runs.
TarnComponent* PanelEditor::RightButtonDown(Point p) {
  if (button_held_) return nullptr;
  TarnComponent* block = TopmostBlockAt(p);
  if (block == nullptr) return nullptr;
  for (auto& b : model_.components) b->selected = 0;
  block->selected = 1;
  context_block_ = block;
  return block;
}

bool PanelEditor::DeleteKey() {
  if (button_held_) return false;  // the drag goes on with what it holds
  Removal removal(model_);
  bool changed = false;
  const std::vector<TarnComponent*> selected = SelectedBlocks();
  // Fixed before anything is removed, so the answer for all is still offered at the last of
  // several blocks.
  const bool several = selected.size() > 1;
  for (std::size_t i = 0; i < model_.components.size();) {
    TarnComponent& block = *model_.components[i];
    if (block.selected != 1) {
      ++i;
      continue;
    }
    const std::string question = "确实要删除组件：" + block.name() + "？";
    const Answer answer = several ? frontend_.AskOkCancelAll(question, "全部删除")
                          : frontend_.AskOkCancel(question) ? Answer::Ok
                                                            : Answer::Cancel;
    if (answer == Answer::All) {
      // This block and every selected one after it, at once.
      std::vector<std::size_t> rest;
      // Starts at i, so blocks declined earlier stay, although they are still selected.
      for (std::size_t j = i; j < model_.components.size(); ++j) {
        if (model_.components[j]->selected == 1) rest.push_back(j);
      }
      removal.RemoveBlocks(rest);
      changed = true;
      Changed();
      break;
    }
    if (answer == Answer::Ok) {
      removal.RemoveBlock(i);
      changed = true;
      Changed();  // shows the removal before the next question
      continue;   // the block that moved up into this place is looked at next
    }
    // Cancel spares this block only; the next selected one is still asked about.
    ++i;
  }
  // Selected lines go without a question, even when every block was declined. As in CutSelection,
  // their places are taken only after the blocks are gone.
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < model_.connections.size(); ++i) {
    if (model_.connections[i].selected == 1) places.push_back(i);
  }
  removal.RemoveLines(places);
  // However many questions were answered, the one Removal is recorded once, after the last of
  // them.
  removal.Record(history_);
  if (places.empty()) return changed;
  Changed();
  return true;
}

bool PanelEditor::Nudge(std::int32_t dx, std::int32_t dy, bool repeat,
                        std::chrono::steady_clock::time_point at) {
  if (button_held_) return false;  // a drag is moving them already
  // True when this step comes within kNudgeRunGap of the last nudge and the undo count is still
  // what that nudge left; another command or an undo in between changes it. nudged_at_ is tested
  // first because it is empty before the first nudge.
  const bool soon = nudged_at_ && history_.undo_count() == nudged_count_ && at >= *nudged_at_ &&
                    at - *nudged_at_ < kNudgeRunGap;
  if (!NudgeBlocks(model_, history_, SelectedBlocks(), dx, dy, repeat || soon)) return false;
  // Reached only after a nudge that took effect. The count is read after NudgeBlocks, which may
  // have added a command.
  nudged_at_ = at;
  nudged_count_ = history_.undo_count();
  Changed();
  return true;
}

}  // namespace tarn
