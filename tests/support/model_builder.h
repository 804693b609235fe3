#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kinds/block_factory.h"
#include "model/sim_model.h"
#include "support/recording_frontend.h"

namespace tarn::testing {

struct InputSpec {
  std::string name;
  double default_value = 0.0;
};

inline ComVariable Variable(const std::string& name) {
  ComVariable variable;
  variable.name = name;
  return variable;
}

// Adds a block of `type` with the given variables to the model, as the palette drop does; with
// `dll_path`, a block of that library, as the reader makes one.
template <typename Kind = TarnComponent>
Kind& AddBlock(SimModel& model, Frontend& frontend, std::int32_t type, const std::string& name,
               const std::vector<InputSpec>& inputs, const std::vector<std::string>& outputs,
               const std::string& dll_path = {}) {
  auto block = CreateBlock(type, dll_path);
  block->dll_path = dll_path;
  block->DefineName(name);
  for (const auto& input : inputs) {
    block->AddInput(nullptr, frontend, input.name, 1001, input.default_value);
  }
  for (const auto& output : outputs) block->AddOutput(nullptr, frontend, output, 1001);
  TarnComponent* raw = block.get();
  model.AddComponent(std::move(block));
  return dynamic_cast<Kind&>(*raw);
}

// Joins the output `from` ("block.var") to the input `to`, at the variables' positions.
inline void Connect(SimModel& model, const std::string& from, const std::string& to) {
  ConnLine line;
  line.outport = from;
  line.inport = to;
  for (const auto& block : model.components) {
    for (std::size_t j = 0; j < block->outputs().size(); ++j) {
      if (block->OutputReference(j) == from) {
        line.start_point = {block->outputs()[j].position.x + 5, block->outputs()[j].position.y};
      }
    }
    for (std::size_t i = 0; i < block->inputs().size(); ++i) {
      if (block->InputReference(i) == to) line.end_point = block->inputs()[i].position;
    }
  }
  line.ResetRoute();
  model.AddConnection(line);
}

}  // namespace tarn::testing
