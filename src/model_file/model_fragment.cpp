/*
 * Turns selected blocks and the lines among them into model-file text, and turns such text back
 * into blocks and lines that can be added to a model. A paste runs ReadModelFragment, then
 * PlaceFragment to choose the position, then AddFragment, which renames the blocks and hands
 * everything to AddBlocks as one command. Lines refer to their blocks by name inside port
 * references, so each step that takes or renames blocks has to keep the lines in agreement with
 * them.
 */
#include "model_fragment.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/geometry.h"
#include "model/model_commands.h"
#include "model/port_reference.h"
#include "model_reader.h"
#include "model_writer.h"

namespace tarn {

namespace {

// Where a pasted copy lands when there is no pointer to put it at.
constexpr std::int32_t kPasteOffset = 20;

// A model file begins with markup and holds a components element; anything else on the
// clipboard is someone else's text.
bool LooksLikeModelText(std::string_view text) {
  // The last three characters of the set are the bytes of a UTF-8 byte order mark, skipped like
  // white space. Ordinary text stops here, before the loader could show an error about it.
  const std::size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (first == std::string_view::npos || text[first] != '<') return false;
  return text.find("<components") != std::string_view::npos;
}

// The block of `blocks` a port reference names, or nothing.
const TarnComponent* PortBlock(const std::unordered_map<std::string, const TarnComponent*>& blocks,
                               const std::string& reference, bool input) {
  // One reference can split into block and variable in more than one way, so a split counts only
  // if the block exists and has that variable. The first such split wins.
  for (const PortSplit split : PortSplits(reference)) {
    const auto it = blocks.find(std::string(split.block));
    if (it == blocks.end()) continue;
    const auto& variables = input ? it->second->inputs() : it->second->outputs();
    if (std::any_of(variables.begin(), variables.end(),
                    [&](const ComVariable& v) { return v.name == split.variable; })) {
      return it->second;
    }
  }
  return nullptr;
}

}  // namespace

std::string ModelFragmentText(const SimModel& model, const std::vector<TarnComponent*>& blocks) {
  std::unordered_set<std::string> inputs, outputs;
  std::vector<const TarnComponent*> written;
  for (const TarnComponent* block : blocks) {
    written.push_back(block);
    for (std::size_t i = 0; i < block->inputs().size(); ++i)
      inputs.insert(block->InputReference(i));
    for (std::size_t j = 0; j < block->outputs().size(); ++j) {
      outputs.insert(block->OutputReference(j));
    }
  }
  std::vector<const ConnLine*> lines;
  for (const std::size_t place : LinesOfBlocks(model, blocks)) {
    const ConnLine& line = model.connections[place];
    // Both ends must be ports of the chosen blocks; a line with one end outside the selection is
    // dropped.
    if (inputs.count(line.inport) != 0 && outputs.count(line.outport) != 0) lines.push_back(&line);
  }
  // Default time settings go along because the text is a whole model file; ReadModelFragment reads
  // them and throws them away.
  return ModelText(written, lines, SimSettings{});
}

std::optional<ModelFragment> ReadModelFragment(Frontend& frontend, std::string_view text) {
  if (!LooksLikeModelText(text)) return std::nullopt;
  SimModel read;
  SimSettings settings;
  if (LoadModelText(frontend, text, read, settings) == 0) return std::nullopt;
  ModelFragment fragment;
  std::unordered_map<std::string, const TarnComponent*> by_name;
  // These are plain pointers into the blocks of read, used only while the lines are picked, before
  // the blocks are taken out. With duplicate names the first block is kept.
  for (const auto& block : read.components) by_name.emplace(block->name(), block.get());
  for (const ConnLine& line : read.connections) {
    if (PortBlock(by_name, line.inport, true) != nullptr &&
        PortBlock(by_name, line.outport, false) != nullptr) {
      fragment.lines.push_back(line);
    }
  }
  while (!read.components.empty()) fragment.blocks.push_back(read.TakeComponent(0));
  return fragment;
}

void PlaceFragment(ModelFragment& fragment, std::optional<Point> at) {
  if (fragment.blocks.empty()) return;
  // Starts from a real block, because a union with an empty rectangle at the origin could stretch
  // the extent to (0, 0).
  Rect extent = fragment.blocks.front()->Extent();
  for (const auto& block : fragment.blocks) extent = Union(extent, block->Extent());
  for (const ConnLine& line : fragment.lines) {
    for (const Point p : line.RoutePoints()) extent = Union(extent, {p.x, p.y, p.x, p.y});
  }
  // Computed in 64 bits so the difference cannot overflow. With the extent's left at 100 and at->x
  // at 300 the wanted shift is 200; without a point it is 20.
  const std::int64_t want_dx = at ? std::int64_t{at->x} - extent.left : kPasteOffset;
  const std::int64_t want_dy = at ? std::int64_t{at->y} - extent.top : kPasteOffset;
  // One limited shift serves the whole fragment, so the blocks and lines keep their places
  // relative to each other.
  const std::int32_t dx = LimitShift(want_dx, extent.left, extent.right);
  const std::int32_t dy = LimitShift(want_dy, extent.top, extent.bottom);
  for (auto& block : fragment.blocks) block->ShiftBy(nullptr, dx, dy);
  for (ConnLine& line : fragment.lines) {
    line.start_point = {line.start_point.x + dx, line.start_point.y + dy};
    line.end_point = {line.end_point.x + dx, line.end_point.y + dy};
    line.break1x += dx;
    if (!line.IsThreeSegment()) {
      line.break2y += dy;
      line.break3x += dx;
    }
    for (Point& p : line.waypoints) p = {p.x + dx, p.y + dy};
  }
}

bool AddFragment(SimModel& model, CommandHistory& history, ModelFragment fragment) {
  if (fragment.blocks.empty()) return false;
  // Names as copied, to re-point the lines once the blocks have their names in this model.
  std::unordered_map<std::string, const TarnComponent*> copied;
  // The map holds its own copies of the names, and the blocks stay where they are on the heap, so
  // the pointers outlast the renaming.
  for (const auto& block : fragment.blocks) copied.emplace(block->name(), block.get());
  struct Ends {
    const TarnComponent* from;
    std::string output;
    const TarnComponent* to;
    std::string input;
  };
  std::vector<Ends> ends;
  for (const ConnLine& line : fragment.lines) {
    // Each line must run between two blocks of the fragment, as ReadModelFragment ensures: the
    // results are used without a null check. The variable name starts one separator after the
    // block name, so for a block name of 4 characters it is cut from index 5.
    const TarnComponent* from = PortBlock(copied, line.outport, false);
    const TarnComponent* to = PortBlock(copied, line.inport, true);
    ends.push_back({from, line.outport.substr(from->name().size() + 1), to,
                    line.inport.substr(to->name().size() + 1)});
  }
  // The names are settled before the command: AddBlocks keeps them.
  model.MakeNamesUnique(fragment.blocks);
  // name() now gives the new block names, while the variable names are the ones saved in ends.
  for (std::size_t i = 0; i < fragment.lines.size(); ++i) {
    fragment.lines[i].outport = PortReference(ends[i].from->name(), ends[i].output);
    fragment.lines[i].inport = PortReference(ends[i].to->name(), ends[i].input);
  }
  return AddBlocks(model, history, std::move(fragment.blocks), std::move(fragment.lines));
}

}  // namespace tarn
