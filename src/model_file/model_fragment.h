#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/command_history.h"
#include "model/frontend.h"
#include "model/sim_model.h"

namespace tarn {

// Blocks and lines copied to the clipboard travel as the text of a model file holding just them,
// so that a copy pastes into another window and reads in a text editor.
constexpr const char* kModelFragmentMimeType = "application/x-tarn-model-fragment";

// The blocks given (in model order) and the lines that run between two of them.
std::string ModelFragmentText(const SimModel& model, const std::vector<TarnComponent*>& blocks);

struct ModelFragment {
  std::vector<std::unique_ptr<TarnComponent>> blocks;
  std::vector<ConnLine> lines;  // only lines between two of the blocks
};

// Reads a fragment from clipboard text. Text that is no model file gives nothing and says
// nothing; a model file that cannot be read shows why, as loading it would, and gives nothing.
std::optional<ModelFragment> ReadModelFragment(Frontend& frontend, std::string_view text);

// Moves the fragment's blocks and lines as one: by a fixed offset from where they were copied,
// or so that the top left of their extent lies at `at`; never beyond the coordinate range.
void PlaceFragment(ModelFragment& fragment, std::optional<Point> at);

// Adds the fragment to the model as one command: blocks after the others with names made
// unique, and its lines re-pointed to the names the blocks got.
bool AddFragment(SimModel& model, CommandHistory& history, ModelFragment fragment);

}  // namespace tarn
