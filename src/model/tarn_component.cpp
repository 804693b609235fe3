/*
 * Edits a block's name, settings, ports and rectangle while keeping the model's lines attached to
 * them. Lines refer to ports by text, so renaming rewrites the references through the model, and
 * deleting a port first removes its lines. Changes of geometry move the ports, then FollowLines
 * rewrites the ends of the lines found at each port's reference. Most port edits accept a null
 * model, in which case just the block changes. Refused edits report through the Frontend and
 * return false.
 */
#include "tarn_component.h"

#include <algorithm>

#include "base/text_format.h"
#include "component_type.h"
#include "frontend.h"
#include "port_reference.h"
#include "sim_model.h"

namespace tarn {

// A snapshot by value, which ApplyProperties compares before and after to tell whether anything
// changed.
BlockProperties TarnComponent::Properties() const {
  return {name_, dll_path, function_name, comment, SettingValues(Settings()), parameters};
}

bool TarnComponent::ApplyProperties(SimModel* model, Frontend& frontend,
                                    const BlockProperties& properties) {
  const BlockProperties before = Properties();
  const bool reads = ReadsSettingFiles();
  if (reads) {
    // Read before any property is assigned, so a file that cannot be read leaves the name, paths
    // and parameters as they were. Without a model the folder is empty.
    const Status read =
        ReadSettingFiles(properties.settings, model != nullptr ? model->folder : std::string());
    if (!read) {
      frontend.ShowMessage(read.message());
      return false;
    }
  }
  // The result is not used: if the name is taken, the user gets a message, the block keeps its old
  // name and the other properties still apply.
  Rename(model, frontend, properties.name);
  dll_path = properties.dll_path;
  function_name = properties.function_name;
  comment = properties.comment;
  parameters = properties.parameters;
  // A kind that reads files sets its settings again even when their values are equal, since the
  // content of the files may have changed. The ports are fitted afterwards because
  // PortsForSettings is asked for the new state.
  if (reads || properties.settings != before.settings) {
    SetSettings(properties.settings);
    FitPorts(model, frontend);
  }
  return !(Properties() == before);
}

// Brings the ports in line with the settings in three steps: drop the surplus, rename what stays,
// add what is missing. Without a wanted layout the ports are left alone.
void TarnComponent::FitPorts(SimModel* model, Frontend& frontend) {
  const std::optional<SettingPorts> wanted = PortsForSettings();
  if (!wanted) return;
  // A name a renamed port already has gets a suffix.
  const auto free_name = [this](const std::string& name) {
    std::string candidate = name;
    // Numbering starts at 2, so a taken "in" becomes "in_2", then "in_3". Names of inputs and
    // outputs both count.
    for (int k = 2; HasVariable(candidate); ++k) candidate = name + "_" + std::to_string(k);
    return candidate;
  };
  // Each operation refuses what the kind's limits do not allow, and then the ports stay.
  while (inputs_.size() > wanted->inputs.size()) {
    // Deletes from the end, so the remaining ports keep their indices and their lines. Leaving the
    // loop on a refusal also keeps it from running for ever.
    if (!DeleteInput(model, frontend, inputs_.size() - 1)) break;
  }
  while (outputs_.size() > wanted->outputs.size()) {
    if (!DeleteOutput(model, frontend, outputs_.size() - 1)) break;
  }
  // Before any port is added, so that a new one finds its name free.
  if (wanted->named) {
    TakeNames(model, frontend, inputs_, wanted->inputs, true);
    TakeNames(model, frontend, outputs_, wanted->outputs, false);
  }
  // The present count is the index of the next wanted name: with 2 of 4 inputs there, the names at
  // 2 and 3 are added in turn.
  while (inputs_.size() < wanted->inputs.size()) {
    if (!AddInput(model, frontend, free_name(wanted->inputs[inputs_.size()]), kVariableDouble,
                  0.0)) {
      break;
    }
  }
  while (outputs_.size() < wanted->outputs.size()) {
    if (!AddOutput(model, frontend, free_name(wanted->outputs[outputs_.size()]), kVariableDouble)) {
      break;
    }
  }
}

// Renames in two passes, since a rename to a name still in use is refused. To turn ports a, b into
// b, a, both first get interim names, which frees a and b for the second pass. The lines follow in
// both passes through RenameVariable. Surplus ports or names beyond the shorter list are ignored.
void TarnComponent::TakeNames(SimModel* model, Frontend& frontend,
                              std::vector<ComVariable>& variables,
                              const std::vector<std::string>& names, bool are_inputs) {
  const std::size_t count = std::min(variables.size(), names.size());
  // Names that change places (columns swapped) pass through names no port has first.
  std::vector<std::size_t> moving;
  for (std::size_t i = 0; i < count; ++i) {
    // A port that already has its name is left out, so its lines are not rewritten.
    if (variables[i].name == names[i]) continue;
    // The leading control character keeps interim names away from ordinary ones, and the index
    // keeps them apart from one another; underscores are added if one is taken all the same.
    std::string interim = "\x01" + std::to_string(i);
    while (HasVariable(interim)) interim += '_';
    if (RenameVariable(model, frontend, variables[i], interim, are_inputs)) moving.push_back(i);
  }
  for (const std::size_t i : moving) {
    RenameVariable(model, frontend, variables[i], names[i], are_inputs);
  }
}

// The index must be valid; it is not checked here.
std::string TarnComponent::InputReference(std::size_t index) const {
  return PortReference(name_, inputs_[index].name);
}

std::string TarnComponent::OutputReference(std::size_t index) const {
  return PortReference(name_, outputs_[index].name);
}

// Inputs and outputs share one set of names, so an output cannot take the name of an input.
int TarnComponent::HasVariable(const std::string& variable_name) const {
  for (const auto& v : inputs_) {
    if (v.name == variable_name) return 1;
  }
  for (const auto& v : outputs_) {
    if (v.name == variable_name) return 1;
  }
  return 0;
}

namespace {

// Spreads the variables evenly down one edge of the block.
void Respace(std::vector<ComVariable>& variables, const Rect& rect) {
  const auto n = static_cast<std::int32_t>(variables.size());
  if (n == 0) return;
  // The height of a rectangle may need 33 bits; every y then lies between top and bottom.
  const std::int64_t h = (std::int64_t{rect.bottom} - rect.top) / n;
  // Puts each port in the middle of its share of the edge. For top 0, bottom 100 and 3 ports, h is
  // 33 and the ports lie at 16, 49 and 82 after truncation; the remainder of the division stays at
  // the bottom.
  for (std::int32_t i = 0; i < n; ++i) {
    variables[static_cast<std::size_t>(i)].position.y =
        static_cast<std::int32_t>(rect.top + (i + 0.5) * static_cast<double>(h));
  }
}

}  // namespace

// Must run after the ports have their new positions, which it reads. Keep changes the ends through
// SetEnds, the other modes through FollowEnds; ResetMoved also skips lines whose ends are already
// in place. A line from the block to itself needs a call for each side, as one call moves one end.
void TarnComponent::FollowLines(SimModel* model, bool of_inputs, Routes routes) const {
  if (model == nullptr) return;
  model->Touch();  // the block's own geometry changed too, lines or not
  const auto& variables = of_inputs ? inputs_ : outputs_;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const std::string reference = of_inputs ? InputReference(i) : OutputReference(i);
    const Point p = variables[i].position;
    // This refers to the index's own list, so the loop relies on the lines keeping their
    // references: SetLine edits that list when a reference changes.
    const auto& places =
        of_inputs ? model->LinesAtInport(reference) : model->LinesAtOutport(reference);
    for (const std::size_t place : places) {
      // Edited as a copy and stored through SetLine, so that an attached journal receives both the
      // old and the new line.
      ConnLine line = model->connections[place];
      // Lines end at an input's tip and start at the tip of an output's arrowhead.
      const Point start = of_inputs ? line.start_point : ConnLine::StartAtOutput(p);
      const Point end = of_inputs ? p : line.end_point;
      if (routes == Routes::ResetMoved && start == line.start_point && end == line.end_point) {
        continue;
      }
      if (routes == Routes::Keep) {
        line.SetEnds(start, end);
      } else {
        line.FollowEnds(start, end);  // a shaped route keeps what it can
      }
      model->SetLine(place, line);
    }
  }
}

// Puts inputs on the left edge and outputs on the right and spaces them again. The model is not
// told; Resize brings the lines along afterwards.
void TarnComponent::DefineRect(const Rect& block_rect) {
  rect_ = block_rect;
  for (auto& v : inputs_) v.position.x = rect_.left;
  for (auto& v : outputs_) v.position.x = rect_.right;
  Respace(inputs_, rect_);
  Respace(outputs_, rect_);
}

// Takes the state as given, without spacing the ports or touching a model's lines.
void TarnComponent::Restore(std::string block_name, const Rect& block_rect,
                            std::vector<ComVariable> in, std::vector<ComVariable> out) {
  name_ = std::move(block_name);
  rect_ = block_rect;
  inputs_ = std::move(in);
  outputs_ = std::move(out);
}

void TarnComponent::RestorePlaces(const Rect& block_rect, const std::vector<Point>& in,
                                  const std::vector<Point>& out) {
  rect_ = block_rect;
  // Stops at the shorter list, so ports without a saved point keep their position. Names and lines
  // are left alone.
  for (std::size_t i = 0; i < inputs_.size() && i < in.size(); ++i) inputs_[i].position = in[i];
  for (std::size_t j = 0; j < outputs_.size() && j < out.size(); ++j) {
    outputs_[j].position = out[j];
  }
}

// A change in the number of ports shifts the others on that edge too, so the lines of the whole
// side are followed, not just those of one port.
void TarnComponent::RespaceInputs(SimModel* model) {
  Respace(inputs_, rect_);
  FollowLines(model, true, Routes::Keep);
}

void TarnComponent::RespaceOutputs(SimModel* model) {
  Respace(outputs_, rect_);
  FollowLines(model, false, Routes::Keep);
}

bool TarnComponent::CanAdd(Frontend& frontend, std::size_t count, std::int32_t maximum,
                           const char* format, const std::string& variable_name) const {
  // Widened to a signed 64-bit value so that the comparison with the signed limit does not turn
  // unsigned. With a maximum of 4, a block that has 4 ports is refused. `format` must take the
  // limit as its one %d.
  if (static_cast<std::int64_t>(count) >= maximum) {
    frontend.ShowMessage(StrPrintf(format, maximum));
    return false;
  }
  if (HasVariable(variable_name)) {
    frontend.ShowMessage("已存在同名变量，请重新命名");
    return false;
  }
  return true;
}

bool TarnComponent::CanDelete(Frontend& frontend, std::size_t count, std::int32_t minimum,
                              const char* format) const {
  // The count is the one before the deletion, so with a minimum of 1 the last port is refused.
  if (static_cast<std::int64_t>(count) <= minimum) {
    frontend.ShowMessage(StrPrintf(format, minimum));
    return false;
  }
  return true;
}

// Keeping the same name counts as success and changes nothing. A name used by another input or
// output is refused before a line is touched.
bool TarnComponent::RenameVariable(SimModel* model, Frontend& frontend, ComVariable& variable,
                                   const std::string& new_name, bool is_input) {
  if (new_name == variable.name) return true;
  if (HasVariable(new_name)) {
    frontend.ShowMessage("已存在同名变量，请重新命名");
    return false;
  }
  if (model != nullptr) {
    // Both references are built while the variable still has its old name, by which the model
    // finds the lines; the name itself changes last.
    const std::string old_reference = PortReference(name_, variable.name);
    const std::string new_reference = PortReference(name_, new_name);
    if (is_input) {
      model->RenameInport(old_reference, new_reference);
    } else {
      model->RenameOutport(old_reference, new_reference);
    }
  }
  variable.name = new_name;
  return true;
}

bool TarnComponent::AddInput(SimModel* model, Frontend& frontend, const std::string& variable_name,
                             std::int32_t variable_type, double default_value) {
  // Limit and name are checked before anything changes, so a refusal leaves ports and lines as
  // they were.
  if (!CanAdd(frontend, inputs_.size(), max_inputs, "添加失败。本模块最多允许%d个输入接口",
              variable_name)) {
    return false;
  }
  ComVariable variable;
  variable.name = variable_name;
  variable.type = variable_type;
  variable.default_value = default_value;
  // Just x is set here; RespaceInputs gives y to the new port and to those it pushes up.
  variable.position.x = rect_.left;
  inputs_.push_back(std::move(variable));
  RespaceInputs(model);
  return true;
}

bool TarnComponent::AddOutput(SimModel* model, Frontend& frontend, const std::string& variable_name,
                              std::int32_t variable_type) {
  if (!CanAdd(frontend, outputs_.size(), max_outputs, "添加失败。本模块最多允许%d个输出接口",
              variable_name)) {
    return false;
  }
  ComVariable variable;
  variable.name = variable_name;
  variable.type = variable_type;
  // Outputs sit on the right edge; RespaceOutputs works out y.
  variable.position.x = rect_.right;
  outputs_.push_back(std::move(variable));
  RespaceOutputs(model);
  return true;
}

bool TarnComponent::DeleteInput(SimModel* model, Frontend& frontend, std::size_t index) {
  // The minimum is tested before the index, so at the minimum the message appears whatever the
  // index is.
  if (!CanDelete(frontend, inputs_.size(), min_inputs, "删除失败。本模块至少需要%d个输入接口")) {
    return false;
  }
  if (index >= inputs_.size()) return false;
  // Has to come before the erase: the reference is built from the port's name, and afterwards the
  // index would name the next port, whose lines would be lost instead.
  if (model != nullptr) model->RemoveInportLines(InputReference(index));
  inputs_.erase(inputs_.begin() + static_cast<std::ptrdiff_t>(index));
  RespaceInputs(model);
  return true;
}

bool TarnComponent::DeleteOutput(SimModel* model, Frontend& frontend, std::size_t index) {
  if (!CanDelete(frontend, outputs_.size(), min_outputs, "删除失败。本模块至少需要%d个输出接口")) {
    return false;
  }
  if (index >= outputs_.size()) return false;
  // Before the erase for the same reason as in DeleteInput.
  if (model != nullptr) model->RemoveOutportLines(OutputReference(index));
  outputs_.erase(outputs_.begin() + static_cast<std::ptrdiff_t>(index));
  RespaceOutputs(model);
  return true;
}

// True means that something changed. False covers a bad index, a refused name and values equal to
// the present ones, so it does not by itself signal an error.
bool TarnComponent::ModifyInput(SimModel* model, Frontend& frontend, std::size_t index,
                                const std::string& variable_name, std::int32_t variable_type,
                                double default_value) {
  if (index >= inputs_.size()) return false;
  ComVariable& input = inputs_[index];
  // Compared before the assignments below overwrite the old values.
  const bool same = input.name == variable_name && input.type == variable_type &&
                    SameBits(input.default_value, default_value);
  // The rename is the step that can be refused, so it goes first and a refusal leaves type and
  // default value untouched.
  if (!RenameVariable(model, frontend, input, variable_name, true)) return false;
  input.type = variable_type;
  input.default_value = default_value;
  return !same;
}

bool TarnComponent::ModifyOutput(SimModel* model, Frontend& frontend, std::size_t index,
                                 const std::string& variable_name, std::int32_t variable_type) {
  if (index >= outputs_.size()) return false;
  ComVariable& output = outputs_[index];
  const bool same = output.name == variable_name && output.type == variable_type;
  // Renamed first, so that a refused name leaves the type as it was.
  if (!RenameVariable(model, frontend, output, variable_name, false)) return false;
  output.type = variable_type;
  return !same;
}

// Renaming "A" to "B" turns line ends at "A.x" into "B.x" for each port. False means the name did
// not change, either because it is the same or because another block has it; without a model no
// clash is looked for.
bool TarnComponent::Rename(SimModel* model, Frontend& frontend, const std::string& new_name) {
  if (new_name == name_) return false;
  if (model != nullptr) {
    if (model->FindComponent(new_name) != nullptr) {
      frontend.ShowMessage("存在同名组件，请重新命名");
      return false;
    }
    for (const auto& v : inputs_) {
      model->RenameInport(PortReference(name_, v.name), PortReference(new_name, v.name));
    }
    for (const auto& v : outputs_) {
      model->RenameOutport(PortReference(name_, v.name), PortReference(new_name, v.name));
    }
  }
  // Set after the loops, which need the old name to find the lines.
  name_ = new_name;
  if (model != nullptr) model->Touch();  // the caption's width goes with the name
  return true;
}

// Orders the rectangle's edges first, so a flipped one works too, then widens it to take in ports
// that lie outside.
Rect TarnComponent::Extent() const {
  Rect extent{std::min(rect_.left, rect_.right), std::min(rect_.top, rect_.bottom),
              std::max(rect_.left, rect_.right), std::max(rect_.top, rect_.bottom)};
  for (const auto* variables : {&inputs_, &outputs_}) {
    for (const auto& variable : *variables) {
      extent.left = std::min(extent.left, variable.position.x);
      extent.top = std::min(extent.top, variable.position.y);
      extent.right = std::max(extent.right, variable.position.x);
      extent.bottom = std::max(extent.bottom, variable.position.y);
    }
  }
  return extent;
}

void TarnComponent::MoveBy(SimModel* model, std::int32_t dx, std::int32_t dy) {
  // The limits are taken from the extent, ports included, and one shift is then applied to the
  // rectangle and the ports alike, so the block keeps its shape.
  const Rect extent = Extent();
  dx = LimitShift(dx, extent.left, extent.right);
  dy = LimitShift(dy, extent.top, extent.bottom);
  ShiftBy(model, dx, dy);
  // Two calls, for the inputs and for the outputs, after the ports have moved.
  FollowLines(model, true, Routes::Reset);
  FollowLines(model, false, Routes::Reset);
}

// Lines whose ends stay where they were, such as those at an edge that did not move, keep their
// route through ResetMoved.
void TarnComponent::Resize(SimModel* model, const Rect& block_rect) {
  DefineRect(block_rect);
  FollowLines(model, true, Routes::ResetMoved);
  FollowLines(model, false, Routes::ResetMoved);
}

std::int32_t TarnComponent::MinimumHeight() const {
  // The side with more ports decides: 3 inputs and 5 outputs need 5 pitches. The product is formed
  // in 64 bits and clamped before it is narrowed.
  const auto ports = static_cast<std::int64_t>(std::max(inputs_.size(), outputs_.size()));
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(ports * kPortPitch, kMinHeight, 2 * std::int64_t{kMaxCoordinate}));
}

// Applies the shift as it is, without limits, and leaves the lines behind. MoveBy limits the shift
// beforehand and brings the lines along afterwards; a direct caller has to see to both.
void TarnComponent::ShiftBy(SimModel* model, std::int32_t dx, std::int32_t dy) {
  if (model != nullptr) model->Touch();
  rect_.left += dx;
  rect_.right += dx;
  rect_.top += dy;
  rect_.bottom += dy;
  for (auto* variables : {&inputs_, &outputs_}) {
    for (auto& variable : *variables) {
      variable.position.x += dx;
      variable.position.y += dy;
    }
  }
}

}  // namespace tarn
