#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "conn_line.h"
#include "tarn_component.h"

namespace tarn {

// The model: blocks in evaluation and drawing order, and the connection lines.
class SimModel {
 public:
  SimModel() = default;
  ~SimModel();
  SimModel(const SimModel&) = delete;
  SimModel& operator=(const SimModel&) = delete;
  // Moving re-points every block's `model` to the model that now holds it.
  SimModel(SimModel&& other) noexcept;
  SimModel& operator=(SimModel&& other) noexcept;

  void AddConnection(const ConnLine& line);
  // Removes the block with every line attached to it.
  void RemoveComponent(std::size_t index);
  void RemoveSelectedConnections();
  void Clear();
  // Takes the block, makes its name unique ("%s%d" from 0 on) and appends it.
  void AddComponent(std::unique_ptr<TarnComponent> block);
  // Adds the blocks in order, as AddComponent one by one would, in time linear in their number.
  void AddComponents(std::vector<std::unique_ptr<TarnComponent>> blocks);

  TarnComponent* FindComponent(const std::string& block_name) const;
  bool HasInport(const std::string& reference) const;
  // Gives every line ending at (starting from) `reference` the new reference.
  void RenameInport(const std::string& old_reference, const std::string& new_reference);
  void RenameOutport(const std::string& old_reference, const std::string& new_reference);
  void RemoveInportLines(const std::string& reference);
  void RemoveOutportLines(const std::string& reference);

  std::vector<std::unique_ptr<TarnComponent>> components;
  std::vector<ConnLine> connections;

 private:
  void AdoptBlocks();
};

}  // namespace tarn
