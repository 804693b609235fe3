#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "model/block_settings.h"
#include "model/command_history.h"
#include "model/frontend.h"
#include "model/sim_model.h"

namespace tarn {

// What a parameter name "Block.name" stands for: the default value of one of the block's inputs,
// one of its kind's settings, or a parameter of a user library's block, named as the model file
// names them. Scripts (tarn-run --set, the Python module) change blocks by these names.
struct Parameter {
  TarnComponent* block = nullptr;
  bool is_input = false;
  bool is_library_parameter = false;
  // Of the input, of the setting in the kind's Settings(), or of the block's parameters (their
  // count for a parameter the block does not have yet).
  std::size_t index = 0;
  // The name after the block's.
  std::string variable{};
};

// The parameter a name stands for, in `parameter`; an input comes before a setting of the same
// name. A user library's block takes any name that is not one of its inputs: only its library,
// at a run's start, knows which parameters it has. A block name may hold dots: every split of the
// name is tried. A failure says why when the model has no such block or the block no such input or
// setting.
Status FindParameter(const SimModel& model, std::string_view name, Parameter& parameter);

// A value for a parameter: text as a command line gives it (read as the model file reads the
// same value), or a number, a flag or a list of numbers from a script. Apart from text, only a
// value of the parameter's own type fits (a list of one number for a number list aside).
using ParameterValue = SettingValue;

// Sets the parameter through the commands of the property and variable dialogs, recorded in
// `history`. A failure, which says why and leaves the model as it was, when the name is unknown
// or the value does not fit (text that is not a number where one is needed, a value of another
// type, a value beyond the setting's limits).
Status SetParameter(SimModel& model, CommandHistory& history, Frontend& frontend,
                    std::string_view name, const ParameterValue& value);

// "NAME=VALUE" split at its first "=": nothing when there is no "=" or no name.
std::optional<std::pair<std::string, std::string>> SplitAssignment(std::string_view text);

}  // namespace tarn
