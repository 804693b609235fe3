#include "tarn_component.h"

#include <algorithm>
#include <filesystem>

#include "base/text_format.h"
#include "base/user_dirs.h"
#include "frontend.h"
#include "port_reference.h"
#include "sim_model.h"

namespace tarn {

std::string TarnComponent::LibraryPath(const std::string& app_dir) const {
  const std::string bundled = app_dir + "/components/" + dll_path;
  // The user's own folder comes second, so it cannot replace a bundled library.
  std::error_code ec;
  if (std::filesystem::exists(bundled, ec)) return bundled;
  if (const std::string user = UserDataDir(); !user.empty()) {
    std::string own = user + "/components/" + dll_path;
    if (std::filesystem::exists(own, ec)) return own;
  }
  return bundled;
}

int TarnComponent::Init(const RunContext& context) {
  library_handle.Close();
  step_function = nullptr;
  bool opened = false;
  if (type == 0) {
    opened = library_handle.Open(dll_path);
  } else {
    // LibraryPath joins the folder it chose, "/" and dll_path.
    const std::string path = LibraryPath(context.app_dir);
    opened =
        library_handle.OpenInFolder(path.substr(0, path.size() - dll_path.size() - 1), dll_path);
  }
  if (!opened) {
    // The loader's reason tells a missing file from a broken or foreign one.
    context.frontend.ShowMessage(
        StrPrintf("加载模块%s对应的动态链接库%s出错，请检查路径设置是否正确", name.c_str(),
                  dll_path.c_str()) +
        "\n" + library_handle.LastError());
    return 0;
  }
  std::string reason;
  step_function = reinterpret_cast<StepFunction>(library_handle.Function(function_name, reason));
  if (step_function == nullptr) {
    context.frontend.ShowMessage(
        StrPrintf("加载模块%s对应的动态链接库%s的%s函数出错，请确认dll文件是否符合要求",
                  name.c_str(), dll_path.c_str(), function_name.c_str()) +
        (reason.empty() ? "" : "\n" + reason));
    library_handle.Close();
    return 0;
  }
  return 1;
}

int TarnComponent::Step(double time, double step, double* inputs, double* outputs) {
  if (step_function == nullptr) return 0;
  step_function(time, step, inputs, outputs);
  return 1;
}

int TarnComponent::Finish(const RunContext& /*context*/) {
  return 1;
}

int TarnComponent::Release() {
  step_function = nullptr;
  library_handle.Close();
  return 1;
}

std::optional<BlockProperties> TarnComponent::AskProperties(Frontend& frontend) {
  const auto result =
      frontend.EditComponentDefinition({name, dll_path, function_name, comment}, *this);
  if (!result) return std::nullopt;
  BlockProperties properties = Properties();
  properties.name = result->name;
  properties.dll_path = result->dll_path;
  properties.function_name = result->function_name;
  properties.comment = result->comment;
  return properties;
}

BlockProperties TarnComponent::Properties() const {
  return {name, dll_path, function_name, comment, SettingValues(Settings())};
}

bool TarnComponent::ApplyProperties(Frontend& frontend, const BlockProperties& properties) {
  const BlockProperties before = Properties();
  Rename(frontend, properties.name);
  dll_path = properties.dll_path;
  function_name = properties.function_name;
  comment = properties.comment;
  if (properties.settings != before.settings) SetSettings(properties.settings);
  return !(Properties() == before);
}

int TarnComponent::EditProperties(Frontend& frontend) {
  if (const auto properties = AskProperties(frontend)) ApplyProperties(frontend, *properties);
  return 1;
}

void TarnComponent::EndRun() {
  step_function = nullptr;
  library_handle.Close();
}

std::string TarnComponent::InputReference(std::size_t index) const {
  return PortReference(name, inputs[index].name);
}

std::string TarnComponent::OutputReference(std::size_t index) const {
  return PortReference(name, outputs[index].name);
}

int TarnComponent::HasVariable(const std::string& variable_name) const {
  for (const auto& v : inputs) {
    if (v.name == variable_name) return 1;
  }
  for (const auto& v : outputs) {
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
  for (std::int32_t i = 0; i < n; ++i) {
    variables[static_cast<std::size_t>(i)].position.y =
        static_cast<std::int32_t>(rect.top + (i + 0.5) * static_cast<double>(h));
  }
}

}  // namespace

void TarnComponent::FollowLines(bool of_inputs, bool reset_routes) {
  if (model == nullptr) return;
  model->Touch();  // the block's own geometry changed too, lines or not
  const auto& variables = of_inputs ? inputs : outputs;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const std::string reference = of_inputs ? InputReference(i) : OutputReference(i);
    const Point p = variables[i].position;
    const auto& places =
        of_inputs ? model->LinesAtInport(reference) : model->LinesAtOutport(reference);
    for (const std::size_t place : places) {
      ConnLine line = model->connections[place];
      // Lines end at an input's tip and start at the tip of an output's arrowhead.
      if (of_inputs) {
        line.end_point = p;
      } else {
        line.start_point = ConnLine::StartAtOutput(p);
      }
      if (reset_routes) line.ResetRoute();
      model->SetLine(place, line);
    }
  }
}

void TarnComponent::RespaceInputs() {
  Respace(inputs, rect);
  FollowLines(true, false);
}

void TarnComponent::RespaceOutputs() {
  Respace(outputs, rect);
  FollowLines(false, false);
}

bool TarnComponent::CanAdd(Frontend& frontend, std::size_t count, std::int32_t maximum,
                           const char* format, const std::string& variable_name) const {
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
  if (static_cast<std::int64_t>(count) <= minimum) {
    frontend.ShowMessage(StrPrintf(format, minimum));
    return false;
  }
  return true;
}

bool TarnComponent::RenameVariable(Frontend& frontend, ComVariable& variable,
                                   const std::string& new_name, bool is_input) {
  if (new_name == variable.name) return true;
  if (HasVariable(new_name)) {
    frontend.ShowMessage("已存在同名变量，请重新命名");
    return false;
  }
  if (model != nullptr) {
    const std::string old_reference = PortReference(name, variable.name);
    const std::string new_reference = PortReference(name, new_name);
    if (is_input) {
      model->RenameInport(old_reference, new_reference);
    } else {
      model->RenameOutport(old_reference, new_reference);
    }
  }
  variable.name = new_name;
  return true;
}

bool TarnComponent::AddInput(Frontend& frontend, const std::string& variable_name,
                             std::int32_t variable_type, double default_value) {
  if (!CanAdd(frontend, inputs.size(), max_inputs, "添加失败。本模块最多允许%d个输入接口",
              variable_name)) {
    return false;
  }
  ComVariable variable;
  variable.name = variable_name;
  variable.type = variable_type;
  variable.default_value = default_value;
  variable.position.x = rect.left;
  inputs.push_back(std::move(variable));
  RespaceInputs();
  return true;
}

bool TarnComponent::AddOutput(Frontend& frontend, const std::string& variable_name,
                              std::int32_t variable_type) {
  if (!CanAdd(frontend, outputs.size(), max_outputs, "添加失败。本模块最多允许%d个输出接口",
              variable_name)) {
    return false;
  }
  ComVariable variable;
  variable.name = variable_name;
  variable.type = variable_type;
  variable.position.x = rect.right;
  outputs.push_back(std::move(variable));
  RespaceOutputs();
  return true;
}

bool TarnComponent::DeleteInput(Frontend& frontend, std::size_t index) {
  if (!CanDelete(frontend, inputs.size(), min_inputs, "删除失败。本模块至少需要%d个输入接口")) {
    return false;
  }
  if (index >= inputs.size()) return false;
  if (model != nullptr) model->RemoveInportLines(InputReference(index));
  inputs.erase(inputs.begin() + static_cast<std::ptrdiff_t>(index));
  RespaceInputs();
  return true;
}

bool TarnComponent::DeleteOutput(Frontend& frontend, std::size_t index) {
  if (!CanDelete(frontend, outputs.size(), min_outputs, "删除失败。本模块至少需要%d个输出接口")) {
    return false;
  }
  if (index >= outputs.size()) return false;
  if (model != nullptr) model->RemoveOutportLines(OutputReference(index));
  outputs.erase(outputs.begin() + static_cast<std::ptrdiff_t>(index));
  RespaceOutputs();
  return true;
}

bool TarnComponent::ModifyInput(Frontend& frontend, std::size_t index,
                                const std::string& variable_name, std::int32_t variable_type,
                                double default_value) {
  if (index >= inputs.size()) return false;
  ComVariable& input = inputs[index];
  const bool same = input.name == variable_name && input.type == variable_type &&
                    SameBits(input.default_value, default_value);
  if (!RenameVariable(frontend, input, variable_name, true)) return false;
  input.type = variable_type;
  input.default_value = default_value;
  return !same;
}

bool TarnComponent::ModifyOutput(Frontend& frontend, std::size_t index,
                                 const std::string& variable_name, std::int32_t variable_type) {
  if (index >= outputs.size()) return false;
  ComVariable& output = outputs[index];
  const bool same = output.name == variable_name && output.type == variable_type;
  if (!RenameVariable(frontend, output, variable_name, false)) return false;
  output.type = variable_type;
  return !same;
}

bool TarnComponent::Rename(Frontend& frontend, const std::string& new_name) {
  if (new_name == name) return false;
  if (model != nullptr) {
    if (model->FindComponent(new_name) != nullptr) {
      frontend.ShowMessage("存在同名组件，请重新命名");
      return false;
    }
    for (const auto& v : inputs) {
      model->RenameInport(PortReference(name, v.name), PortReference(new_name, v.name));
    }
    for (const auto& v : outputs) {
      model->RenameOutport(PortReference(name, v.name), PortReference(new_name, v.name));
    }
  }
  name = new_name;
  if (model != nullptr) model->Touch();  // the caption's width goes with the name
  return true;
}

Rect TarnComponent::Extent() const {
  Rect extent{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
              std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
  for (const auto* variables : {&inputs, &outputs}) {
    for (const auto& variable : *variables) {
      extent.left = std::min(extent.left, variable.position.x);
      extent.top = std::min(extent.top, variable.position.y);
      extent.right = std::max(extent.right, variable.position.x);
      extent.bottom = std::max(extent.bottom, variable.position.y);
    }
  }
  return extent;
}

void TarnComponent::MoveBy(std::int32_t dx, std::int32_t dy) {
  const Rect extent = Extent();
  dx = LimitShift(dx, extent.left, extent.right);
  dy = LimitShift(dy, extent.top, extent.bottom);
  ShiftBy(dx, dy);
  FollowLines(true, true);
  FollowLines(false, true);
}

void TarnComponent::ShiftBy(std::int32_t dx, std::int32_t dy) {
  if (model != nullptr) model->Touch();
  rect.left += dx;
  rect.right += dx;
  rect.top += dy;
  rect.bottom += dy;
  for (auto* variables : {&inputs, &outputs}) {
    for (auto& variable : *variables) {
      variable.position.x += dx;
      variable.position.y += dy;
    }
  }
}

}  // namespace tarn
