/*
 * Keeps a model's ordered blocks and lines, with two hash maps from a port's reference to the
 * places of its lines. The maps are built on the first lookup; edits that shift places mark them
 * stale, while appending or replacing a line patches them. Line edits also write to line_journal
 * when one is attached, and block edits call the hooks for added and removed blocks. Removal and
 * renaming by reference look the places up first and then go through TakeLines or SetLine, so that
 * index, journal and revision stay in step.
 */
#include "sim_model.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tarn {

// Goes through Clear, so on_block_removed still hears of the blocks that are left when the model
// dies.
SimModel::~SimModel() {
  Clear();
}

SimModel::SimModel(SimModel&& other) noexcept
    : components(std::move(other.components)),
      connections(std::move(other.connections)),
      folder(std::move(other.folder)) {
  // Leaves the source an empty, usable model. Its index must go stale too, or it would name places
  // in a list that no longer has them.
  other.components.clear();
  other.connections.clear();
  other.IndexChanged();
  other.Touch();
  AnnounceBlocks();
}

// Clear comes first, so this object's on_block_removed hears of the old blocks before the new ones
// are announced. Without the self-assignment test it would destroy the very contents to be kept.
SimModel& SimModel::operator=(SimModel&& other) noexcept {
  if (this != &other) {
    Clear();
    components = std::move(other.components);
    connections = std::move(other.connections);
    folder = std::move(other.folder);
    other.components.clear();
    other.connections.clear();
    other.IndexChanged();
    // This object's index still describes the lines it had before the assignment.
    IndexChanged();
    other.Touch();
    Touch();
    AnnounceBlocks();
  }
  return *this;
}

void SimModel::AnnounceBlocks() {
  for (auto& block : components) Added(*block);
}

void SimModel::AddConnection(const ConnLine& line) {
  // The journal's entry and its room come first, so that a failure leaves both as they were.
  LineChange entry{LineChange::Kind::Insert, {}, {}};
  // With the room reserved here, the push_back to the journal further down does not have to
  // allocate, so a line cannot end up in the list without its entry.
  if (line_journal != nullptr) {
    entry.lines.emplace_back(connections.size(), line);
    line_journal->reserve(line_journal->size() + 1);
  }
  connections.push_back(line);
  Touch();
  if (line_journal != nullptr) line_journal->push_back(std::move(entry));
  if (index_valid_) {
    try {
      // The new line has the highest place, so appending keeps the places ascending. A failure
      // between the two maps would leave them disagreeing, which is why the whole index is dropped
      // then.
      inport_lines_[line.inport].push_back(connections.size() - 1);
      outport_lines_[line.outport].push_back(connections.size() - 1);
    } catch (const std::bad_alloc&) {
      IndexChanged();  // built again when next asked for
    }
  }
}

// Walks the lines in list order, so the places under a reference come out ascending. The flag is
// set last: if an allocation throws, the index stays stale.
void SimModel::BuildIndex() const {
  inport_lines_.clear();
  outport_lines_.clear();
  for (std::size_t i = 0; i < connections.size(); ++i) {
    inport_lines_[connections[i].inport].push_back(i);
    outport_lines_[connections[i].outport].push_back(i);
  }
  index_valid_ = true;
}

namespace {

// Moves the items at the ascending `places` out of `items` and hands each to take(place, item),
// in order; the others close up, keeping their order. One pass, whatever the count.
template <class T, class Take>
void TakeAt(std::vector<T>& items, const std::vector<std::size_t>& places, Take&& take) {
  // `next` is the next place to take and `kept` the slot for the next item that stays. For a, b,
  // c, d and places {1, 2}, a stays, b and c are taken, d moves to slot 1 and the list shrinks to
  // 2. Places must be strictly ascending: with {1, 1, 3}, `next` would stick at the second 1 and
  // item 3 would stay.
  std::size_t next = 0, kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (next < places.size() && places[next] == i) {
      take(i, std::move(items[i]));
      ++next;
    } else {
      // The test avoids moving an item onto itself while nothing has been taken yet.
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
  }
  items.resize(kept);
}

const std::vector<std::size_t>& Places(
    const std::unordered_map<std::string, std::vector<std::size_t>>& index,
    const std::string& reference) {
  // A shared empty list lets the lookup return a reference without adding a key for a port that
  // has no lines.
  static const std::vector<std::size_t> kNone;
  const auto it = index.find(reference);
  return it == index.end() ? kNone : it->second;
}

void Unlist(std::unordered_map<std::string, std::vector<std::size_t>>& index,
            const std::string& reference, std::size_t place) {
  const auto it = index.find(reference);
  if (it == index.end()) return;
  std::erase(it->second, place);
  // Dropping the key with its last place keeps renamed references from piling up in the map.
  if (it->second.empty()) index.erase(it);
}

void List(std::unordered_map<std::string, std::vector<std::size_t>>& index,
          const std::string& reference, std::size_t place) {
  auto& places = index[reference];
  // Inserts in sorted position, since callers rely on ascending places: 4 put into {1, 7} gives
  // {1, 4, 7}.
  places.insert(std::lower_bound(places.begin(), places.end(), place), place);
}

}  // namespace

// The reference returned points into the index, or to the shared empty list, and an edit of the
// lines may change what it shows. Copy it before changing a line's reference.
const std::vector<std::size_t>& SimModel::LinesAtInport(const std::string& reference) const {
  if (!index_valid_) BuildIndex();
  return Places(inport_lines_, reference);
}

const std::vector<std::size_t>& SimModel::LinesAtOutport(const std::string& reference) const {
  if (!index_valid_) BuildIndex();
  return Places(outport_lines_, reference);
}

std::vector<std::size_t> SimModel::LinesOf(const TarnComponent& block) const {
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < block.inputs().size(); ++i) {
    const auto& at = LinesAtInport(block.InputReference(i));
    places.insert(places.end(), at.begin(), at.end());
  }
  for (std::size_t j = 0; j < block.outputs().size(); ++j) {
    const auto& at = LinesAtOutport(block.OutputReference(j));
    places.insert(places.end(), at.begin(), at.end());
  }
  // A line from one of the block's outputs to one of its own inputs is found from both sides.
  // Inputs giving {2, 5} and outputs giving {0, 5} come to {0, 2, 5}, which meets TakeLines' need
  // for ascending places without repeats.
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  return places;
}

// A place past the end throws from at() before anything changes. The journal gets both the new and
// the old line before the list is touched, so a failure there leaves the model as it was.
void SimModel::SetLine(std::size_t place, const ConnLine& line) {
  ConnLine& old = connections.at(place);
  // Copied up front so that the final step is a move. `old` has to keep its former references
  // until the index has been patched, as Unlist looks them up.
  ConnLine changed = line;
  if (line_journal != nullptr)
    line_journal->push_back({LineChange::Kind::Set, {{place, line}}, old});
  Touch();
  try {
    if (index_valid_ && old.inport != line.inport) {
      Unlist(inport_lines_, old.inport, place);
      List(inport_lines_, line.inport, place);
    }
    if (index_valid_ && old.outport != line.outport) {
      Unlist(outport_lines_, old.outport, place);
      List(outport_lines_, line.outport, place);
    }
  } catch (const std::bad_alloc&) {
    IndexChanged();  // built again when next asked for
  }
  old = std::move(changed);
}

void SimModel::InsertLines(const PlacedLines& lines) {
  if (lines.empty()) return;
  LineChange entry{LineChange::Kind::Insert, {}, {}};
  if (line_journal != nullptr) {
    entry.lines = lines;
    line_journal->reserve(line_journal->size() + 1);
  }
  // One pass, so that a long list costs its length once; the inserted lines are copied before
  // any line is moved, so a failure leaves the list as it was.
  std::vector<ConnLine> inserted;
  inserted.reserve(lines.size());
  for (const auto& placed : lines) inserted.push_back(placed.second);
  std::vector<ConnLine> merged;
  merged.reserve(connections.size() + lines.size());
  std::size_t from = 0;
  // Places are those of the resulting list. With A, B, C in the model and X at 1, Y at 3, the
  // merge takes A, X, B, Y and then C. A place beyond the end puts the line last.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    while (merged.size() < lines[k].first && from < connections.size()) {
      merged.push_back(std::move(connections[from++]));
    }
    merged.push_back(std::move(inserted[k]));
  }
  while (from < connections.size()) merged.push_back(std::move(connections[from++]));
  connections = std::move(merged);
  Touch();
  if (line_journal != nullptr) line_journal->push_back(std::move(entry));
  IndexChanged();
}

// An empty request leaves the journal and the revision alone. Otherwise the places are those
// before the removal, which is what InsertLines needs to put the lines back.
PlacedLines SimModel::TakeLines(const std::vector<std::size_t>& places) {
  PlacedLines taken;
  if (places.empty()) return taken;
  if (line_journal != nullptr) line_journal->reserve(line_journal->size() + 1);
  taken.reserve(places.size());
  TakeAt(connections, places,
         [&](std::size_t place, ConnLine&& line) { taken.emplace_back(place, std::move(line)); });
  Touch();
  IndexChanged();
  if (line_journal == nullptr) return taken;
  // Journalled before the copy for the caller, which may fail.
  line_journal->push_back({LineChange::Kind::Take, std::move(taken), {}});
  return line_journal->back().lines;
}

void SimModel::InsertComponent(std::size_t index, std::unique_ptr<TarnComponent> block) {
  Touch();
  // The block itself does not move when its pointer does, so this reference stays good after the
  // insertion and the hook runs with the block already in the list.
  TarnComponent& added = *block;
  components.insert(
      components.begin() + static_cast<std::ptrdiff_t>(std::min(index, components.size())),
      std::move(block));
  Added(added);
}

// The caller becomes the owner. The hook runs once the block has left the list but while it still
// exists, so it can still be read.
std::unique_ptr<TarnComponent> SimModel::TakeComponent(std::size_t index) {
  std::unique_ptr<TarnComponent> block = std::move(components.at(index));
  Touch();
  components.erase(components.begin() + static_cast<std::ptrdiff_t>(index));
  Removed(*block);
  return block;
}

std::vector<std::unique_ptr<TarnComponent>> SimModel::TakeComponents(
    const std::vector<std::size_t>& indices) {
  std::vector<std::unique_ptr<TarnComponent>> taken;
  if (indices.empty()) return taken;
  Touch();
  taken.reserve(indices.size());
  TakeAt(components, indices, [&](std::size_t, std::unique_ptr<TarnComponent>&& block) {
    taken.push_back(std::move(block));
  });
  // The hooks wait until the list has closed up, so none of them sees it half compacted.
  for (auto& block : taken) Removed(*block);
  return taken;
}

void SimModel::InsertComponents(const std::vector<std::size_t>& indices,
                                std::vector<std::unique_ptr<TarnComponent>> blocks) {
  if (blocks.empty()) return;
  Touch();
  std::vector<std::unique_ptr<TarnComponent>> merged;
  merged.reserve(components.size() + blocks.size());
  std::vector<std::size_t> placed;
  placed.reserve(blocks.size());
  std::size_t from = 0;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    // Existing blocks fill the places below the next index. If there are more blocks than indices,
    // the surplus ones follow directly after the last placed block.
    while (k < indices.size() && merged.size() < indices[k] && from < components.size()) {
      merged.push_back(std::move(components[from++]));
    }
    placed.push_back(merged.size());
    merged.push_back(std::move(blocks[k]));
  }
  while (from < components.size()) merged.push_back(std::move(components[from++]));
  components = std::move(merged);
  // Announced from the recorded places once the merged list is in position, because `blocks` holds
  // empty pointers by now.
  for (const std::size_t at : placed) Added(*components[at]);
}

// Both places must lie in the list. With A, B, C, D, moving 0 to 2 rotates the first three into B,
// C, A, and moving 2 to 0 gives C, A, B. The hooks are not called, since no block joins or leaves.
void SimModel::MoveComponent(std::size_t from, std::size_t to) {
  Touch();
  const auto at = [this](std::size_t i) {
    return components.begin() + static_cast<std::ptrdiff_t>(i);
  };
  if (from < to) {
    std::rotate(at(from), at(from + 1), at(to + 1));
  } else if (to < from) {
    std::rotate(at(to), at(from), at(from + 1));
  }
}

std::size_t SimModel::IndexOf(const TarnComponent& block) const {
  // Compares addresses, from the end of the list back. The decrement sits in the test so that the
  // unsigned index stops correctly after 0.
  for (std::size_t i = components.size(); i-- > 0;) {
    if (components[i].get() == &block) return i;
  }
  return components.size();
}

void SimModel::RemoveComponent(std::size_t index) {
  if (index >= components.size()) return;
  Touch();
  TarnComponent& block = *components[index];
  // The lines go first, while the block can still name its ports. `block` is a reference into the
  // list, so the hook must run before the erase destroys it.
  TakeLines(LinesOf(block));
  Removed(block);
  components.erase(components.begin() + static_cast<std::ptrdiff_t>(index));
}

void SimModel::Clear() {
  // Destroy blocks in list order, as removing them one by one would.
  for (auto& block : components) {
    // The hook gets the block before it is destroyed. Slots of blocks already destroyed are null
    // while the later hooks run.
    Removed(*block);
    block.reset();
  }
  components.clear();
  connections.clear();
  IndexChanged();
  Touch();
}

void SimModel::AddComponent(std::unique_ptr<TarnComponent> block) {
  std::vector<std::unique_ptr<TarnComponent>> one;
  one.push_back(std::move(block));
  AddComponents(std::move(one));
}

// Names in the model and those given earlier in the batch both count as taken. With "Gain" in the
// model, two new blocks named "Gain" become "Gain0" and "Gain1"; a block whose name is free keeps
// it, and null entries are skipped.
void SimModel::MakeNamesUnique(std::vector<std::unique_ptr<TarnComponent>>& blocks) const {
  std::unordered_set<std::string> taken;
  for (const auto& block : components) taken.insert(block->name());
  // Numbers below the last one given to a name stay taken: names only get added here.
  std::unordered_map<std::string, int> next_number;
  for (auto& block : blocks) {
    if (!block) continue;
    if (taken.count(block->name()) != 0) {
      // Counts per original name, so a long run of equal names does not try the numbers from 0
      // again for each block.
      int& n = next_number[block->name()];
      std::string candidate;
      for (;; ++n) {
        candidate = block->name() + std::to_string(n);
        if (taken.count(candidate) == 0) break;
      }
      block->DefineName(std::move(candidate));
    }
    taken.insert(block->name());
  }
}

void SimModel::AddComponents(std::vector<std::unique_ptr<TarnComponent>> blocks) {
  // Names are settled against the model before the first block is appended, or a block would clash
  // with itself.
  MakeNamesUnique(blocks);
  Touch();
  components.reserve(components.size() + blocks.size());
  for (auto& block : blocks) {
    if (!block) continue;
    components.push_back(std::move(block));
    Added(*components.back());
  }
}

// Takes the first match in list order at a cost linear in the blocks. The model keeps ownership of
// the result, and null means no such name.
TarnComponent* SimModel::FindComponent(const std::string& block_name) const {
  for (const auto& block : components) {
    if (block->name() == block_name) return block.get();
  }
  return nullptr;
}

bool SimModel::HasInport(const std::string& reference) const {
  return !LinesAtInport(reference).empty();
}

void SimModel::RenameInport(const std::string& old_reference, const std::string& new_reference) {
  if (old_reference == new_reference) return;
  // A copy, because SetLine takes each place out of the index's own list for the old reference
  // during the loop.
  const std::vector<std::size_t> places = LinesAtInport(old_reference);
  for (const std::size_t place : places) {
    ConnLine line = connections[place];
    line.inport = new_reference;
    SetLine(place, line);
  }
}

void SimModel::RenameOutport(const std::string& old_reference, const std::string& new_reference) {
  if (old_reference == new_reference) return;
  // Copied for the same reason as in RenameInport.
  const std::vector<std::size_t> places = LinesAtOutport(old_reference);
  for (const std::size_t place : places) {
    ConnLine line = connections[place];
    line.outport = new_reference;
    SetLine(place, line);
  }
}

void SimModel::RemoveInportLines(const std::string& reference) {
  if (LinesAtInport(reference).empty()) return;
  // Passes a copy of the places, independent of the index that the removal makes stale. The
  // returned lines are discarded; an attached journal still keeps them for undo.
  TakeLines(std::vector<std::size_t>(LinesAtInport(reference)));
}

void SimModel::RemoveOutportLines(const std::string& reference) {
  if (LinesAtOutport(reference).empty()) return;
  TakeLines(std::vector<std::size_t>(LinesAtOutport(reference)));
}

}  // namespace tarn
