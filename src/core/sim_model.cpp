/*
 * Keeps a model's blocks and connection lines consistent with each other. Blocks sit in one owning
 * list, while lines name their ends by reference strings, so removing a block first drops the
 * lines that carry its references. AddComponents settles a block's name and sets its back pointer
 * before appending it. A move transfers both lists and then repairs the back pointers.
 */
#include "sim_model.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tarn {

SimModel::~SimModel() {
  Clear();
}

SimModel::SimModel(SimModel&& other) noexcept
    : components(std::move(other.components)), connections(std::move(other.connections)) {
  other.components.clear();
  other.connections.clear();
  AdoptBlocks();
}

SimModel& SimModel::operator=(SimModel&& other) noexcept {
  // Without this test a self-move would destroy the very blocks it is about to take.
  if (this != &other) {
    Clear();
    components = std::move(other.components);
    connections = std::move(other.connections);
    // Assignment only promises a valid moved-from vector, so clearing makes the source a definite
    // empty model.
    other.components.clear();
    other.connections.clear();
    AdoptBlocks();
  }
  return *this;
}

void SimModel::AdoptBlocks() {
  for (auto& block : components) block->model = this;
}

void SimModel::AddConnection(const ConnLine& line) {
  connections.push_back(line);
}

void SimModel::RemoveComponent(std::size_t index) {
  if (index >= components.size()) return;
  TarnComponent& block = *components[index];
  // The references are built from the block itself, so its lines must go before the erase destroys
  // it.
  for (std::size_t i = 0; i < block.inputs.size(); ++i) RemoveInportLines(block.InputReference(i));
  for (std::size_t i = 0; i < block.outputs.size(); ++i) {
    RemoveOutportLines(block.OutputReference(i));
  }
  components.erase(components.begin() + static_cast<std::ptrdiff_t>(index));
}

void SimModel::RemoveSelectedConnections() {
  // Only the exact value 1 counts as selected.
  std::erase_if(connections, [](const ConnLine& line) { return line.selected == 1; });
}

void SimModel::Clear() {
  // Destroy blocks in list order, as removing them one by one would.
  for (auto& block : components) block.reset();
  components.clear();
  connections.clear();
}

void SimModel::AddComponent(std::unique_ptr<TarnComponent> block) {
  std::vector<std::unique_ptr<TarnComponent>> one;
  one.push_back(std::move(block));
  AddComponents(std::move(one));
}

void SimModel::AddComponents(std::vector<std::unique_ptr<TarnComponent>> blocks) {
  std::unordered_set<std::string> taken;
  for (const auto& block : components) taken.insert(block->name);
  // Numbers below the last one given to a name stay taken: names only get added here.
  std::unordered_map<std::string, int> next_number;
  components.reserve(components.size() + blocks.size());
  for (auto& block : blocks) {
    if (!block) continue;
    if (taken.count(block->name) != 0) {
      // Starts at 0 for a name not met before in this call. With "a" and "a0" in the model, adding
      // two blocks "a" tries "a0", then takes "a1"; the second resumes at 1, finds "a1" taken and
      // gets "a2".
      int& n = next_number[block->name];
      std::string candidate;
      for (;; ++n) {
        candidate = block->name + std::to_string(n);
        if (taken.count(candidate) == 0) break;
      }
      block->name = std::move(candidate);
    }
    // Recorded at once, so later blocks of the same batch avoid this name too.
    taken.insert(block->name);
    block->model = this;
    components.push_back(std::move(block));
  }
}

// The first match in list order, or null; the model keeps ownership, so the pointer lasts only as
// long as the block.
TarnComponent* SimModel::FindComponent(const std::string& block_name) const {
  for (const auto& block : components) {
    if (block->name == block_name) return block.get();
  }
  return nullptr;
}

bool SimModel::HasInport(const std::string& reference) const {
  return std::any_of(connections.begin(), connections.end(),
                     [&](const ConnLine& line) { return line.inport == reference; });
}

void SimModel::RenameInport(const std::string& old_reference, const std::string& new_reference) {
  for (auto& line : connections) {
    if (line.inport == old_reference) line.inport = new_reference;
  }
}

void SimModel::RenameOutport(const std::string& old_reference, const std::string& new_reference) {
  for (auto& line : connections) {
    if (line.outport == old_reference) line.outport = new_reference;
  }
}

void SimModel::RemoveInportLines(const std::string& reference) {
  std::erase_if(connections, [&](const ConnLine& line) { return line.inport == reference; });
}

void SimModel::RemoveOutportLines(const std::string& reference) {
  std::erase_if(connections, [&](const ConnLine& line) { return line.outport == reference; });
}

}  // namespace tarn
