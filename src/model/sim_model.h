#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "conn_line.h"
#include "tarn_component.h"

namespace tarn {

// Lines with their places in a model's list.
using PlacedLines = std::vector<std::pair<std::size_t, ConnLine>>;

// One change to a model's list of lines, as a journal keeps it.
struct LineChange {
  enum class Kind { Take, Insert, Set };
  Kind kind;
  PlacedLines lines;  // taken or inserted; for Set, the place and the new line
  ConnLine old_line;  // for Set
};

// The model: blocks in evaluation and drawing order, and the connection lines.
class SimModel {
 public:
  SimModel() = default;
  ~SimModel();
  SimModel(const SimModel&) = delete;
  SimModel& operator=(const SimModel&) = delete;
  SimModel(SimModel&& other) noexcept;
  SimModel& operator=(SimModel&& other) noexcept;

  void AddConnection(const ConnLine& line);
  // Removes the block with every line attached to it.
  void RemoveComponent(std::size_t index);

  // Structural edits for commands, which put back exactly what they took. Lines are given with
  // their places in the list; `lines` must be in ascending order of place.
  void InsertComponent(std::size_t index, std::unique_ptr<TarnComponent> block);
  // Takes the block out without touching any line.
  std::unique_ptr<TarnComponent> TakeComponent(std::size_t index);
  void InsertLines(const PlacedLines& lines);
  // Removes the lines at these places (ascending) and returns them with their places.
  PlacedLines TakeLines(const std::vector<std::size_t>& places);
  // Replaces the line at `place`, keeping the index of references up to date.
  void SetLine(std::size_t place, const ConnLine& line);
  // Takes the blocks at these places (ascending) out in one pass, without touching any line; the
  // blocks in the same order.
  std::vector<std::unique_ptr<TarnComponent>> TakeComponents(
      const std::vector<std::size_t>& indices);
  // Puts blocks back at these places (ascending, as places of the list that results), in one pass.
  void InsertComponents(const std::vector<std::size_t>& indices,
                        std::vector<std::unique_ptr<TarnComponent>> blocks);
  // Moves a block to another place in the list; it stays in the model.
  void MoveComponent(std::size_t from, std::size_t to);
  // The block's place in the list; the list's length when it is not there.
  std::size_t IndexOf(const TarnComponent& block) const;

  // Places of the lines that end at (start from) a port, in list order, from an index kept up
  // to date by every edit above, so that they cost what the port has, not what the model has.
  const std::vector<std::size_t>& LinesAtInport(const std::string& reference) const;
  const std::vector<std::size_t>& LinesAtOutport(const std::string& reference) const;
  // Places of the lines attached to the block's variables, ascending, each once.
  std::vector<std::size_t> LinesOf(const TarnComponent& block) const;
  void Clear();
  // Takes the block, makes its name unique ("%s%d" from 0 on) and appends it.
  void AddComponent(std::unique_ptr<TarnComponent> block);
  // Adds the blocks in order, as AddComponent one by one would, in time linear in their number.
  void AddComponents(std::vector<std::unique_ptr<TarnComponent>> blocks);
  // Gives the blocks the names AddComponents would give them.
  void MakeNamesUnique(std::vector<std::unique_ptr<TarnComponent>>& blocks) const;

  TarnComponent* FindComponent(const std::string& block_name) const;
  bool HasInport(const std::string& reference) const;
  // Gives every line ending at (starting from) `reference` the new reference.
  void RenameInport(const std::string& old_reference, const std::string& new_reference);
  void RenameOutport(const std::string& old_reference, const std::string& new_reference);
  void RemoveInportLines(const std::string& reference);
  void RemoveOutportLines(const std::string& reference);

  std::vector<std::unique_ptr<TarnComponent>> components;
  std::vector<ConnLine> connections;
  // The folder of the model's file, absolute, which the files its blocks read (a data file)
  // are found in by a relative name; empty for a model not saved or loaded from text.
  std::string folder;

  // Told of every block that joins or leaves the model, so that what a view keeps for a block
  // (a monitor's curve window) goes with it. They stay with this object when its contents move.
  std::function<void(TarnComponent&)> on_block_added;
  std::function<void(TarnComponent&)> on_block_removed;

  // Changes whenever a block or a line is added, removed, reordered, moved, reshaped or renamed
  // through the functions of the model or of its blocks, so that what is computed from the
  // geometry (a spatial index) knows when to compute it again. Selection does not count.
  std::uint64_t revision() const { return revision_; }
  // For an edit of the geometry made directly on the lists (a block's rectangle or a line's
  // route set in place).
  void Touch() { ++revision_; }

  // While set, every change to the list of lines made through the functions above is appended
  // to it, so that a command can undo exactly what an operation did to the lines.
  std::vector<LineChange>* line_journal = nullptr;

 private:
  // Tells on_block_added of every block, after the blocks moved in.
  void AnnounceBlocks();
  // The index of references goes stale whenever lines move in the list; it is rebuilt when next
  // asked for.
  void IndexChanged() const { index_valid_ = false; }
  void BuildIndex() const;
  void Added(TarnComponent& block) const {
    if (on_block_added) on_block_added(block);
  }
  void Removed(TarnComponent& block) const {
    if (on_block_removed) on_block_removed(block);
  }

  mutable std::unordered_map<std::string, std::vector<std::size_t>> inport_lines_;
  mutable std::unordered_map<std::string, std::vector<std::size_t>> outport_lines_;
  mutable bool index_valid_ = false;
  std::uint64_t revision_ = 0;
};

// Attaches a journal to a model's line changes for its lifetime and puts back the one that was
// attached before, also when an operation throws, so no journal outlives its edit.
class LineJournalScope {
 public:
  LineJournalScope(SimModel& model, std::vector<LineChange>& journal)
      : model_(model), outer_(std::exchange(model.line_journal, &journal)) {}
  ~LineJournalScope() { model_.line_journal = outer_; }
  LineJournalScope(const LineJournalScope&) = delete;
  LineJournalScope& operator=(const LineJournalScope&) = delete;

 private:
  SimModel& model_;
  std::vector<LineChange>* const outer_;
};

}  // namespace tarn
