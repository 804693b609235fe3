#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "model/command_history.h"
#include "model/frontend.h"
#include "model/sim_model.h"
#include "model/tarn_component.h"

namespace tarn {

// One row of a block's variable list: name, "double" or "unknown", and the default value with
// six decimals ("N/A" for outputs).
struct VariableRow {
  std::string name;
  std::string type;
  std::string default_text;
  friend bool operator==(const VariableRow&, const VariableRow&) = default;
};

std::vector<VariableRow> InputRows(const TarnComponent& block);
std::vector<VariableRow> OutputRows(const TarnComponent& block);

// What the block-information dialog does to the live block: add, modify and delete variables
// through the variable operations, asking through the frontend, each change one command of the
// history. Rows are indexes into the lists. `model` holds the block; for a block in no model
// (nullptr) the changes are made but not recorded.
class VariableEditing {
 public:
  VariableEditing(SimModel* model, TarnComponent& block, CommandHistory& history,
                  Frontend& frontend)
      : model_(model), block_(block), history_(history), frontend_(frontend) {}

  void AddInput();
  void AddOutput();
  void ModifyInput(const std::vector<std::size_t>& selected_rows);
  void ModifyOutput(const std::vector<std::size_t>& selected_rows);
  void DeleteInputs(const std::vector<std::size_t>& selected_rows);
  void DeleteOutputs(const std::vector<std::size_t>& selected_rows);

  // Called after every operation that changed the block, to refresh the lists and the panel.
  std::function<void()> on_changed;

 private:
  // The dialog's name, trimmed; nothing (after the message) when it is empty.
  std::optional<std::string> AskVariable(const VariableInfo& request, VariableInfo& answer);
  void Modify(const std::vector<std::size_t>& selected_rows, bool inputs);
  void Delete(const std::vector<std::size_t>& selected_rows, bool inputs);
  // Applies `change` as one command; on_changed follows when it changed anything.
  template <class Change>
  void Edit(Change&& change);

  SimModel* model_;
  TarnComponent& block_;
  CommandHistory& history_;
  Frontend& frontend_;
};

}  // namespace tarn
