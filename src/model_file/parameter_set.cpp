#include "parameter_set.h"

#include <utility>

#include "base/text_format.h"
#include "model/model_commands.h"
#include "model/port_reference.h"
#include "xml_access.h"

namespace tarn {

namespace {

std::string Quoted(std::string_view text) {
  return "“" + std::string(text) + "”";
}

// The value as the target's type holds it; nothing with the reason when it does not fit.
std::optional<SettingValue> Convert(const SettingValue& target, std::string_view name,
                                    const ParameterValue& value, std::string& error) {
  const std::string* text = std::get_if<std::string>(&value);
  if (std::holds_alternative<double>(target)) {
    if (const double* number = std::get_if<double>(&value)) return *number;
    if (text != nullptr) {
      if (const auto number = ParseReal(*text)) return *number;
    }
    error = "参数" + Quoted(name) + "的值不是数值：" +
            (text != nullptr ? *text : (std::get<bool>(value) ? "true" : "false"));
    return std::nullopt;
  }
  if (std::holds_alternative<bool>(target)) {
    if (const bool* flag = std::get_if<bool>(&value)) return *flag;
    if (const double* number = std::get_if<double>(&value)) return *number != 0;
    if (const auto flag = ParseFlag(*text)) return *flag;
    error = "参数" + Quoted(name) + "的值不是开关值（true 或 false）：" + *text;
    return std::nullopt;
  }
  if (text != nullptr) return *text;
  error = "参数" + Quoted(name) + "的值应为文本";
  return std::nullopt;
}

}  // namespace

std::optional<Parameter> FindParameter(const SimModel& model, std::string_view name,
                                       std::string& error) {
  const TarnComponent* first_block = nullptr;
  std::optional<PortSplit> last_split;
  for (const PortSplit split : PortSplits(name)) {
    last_split = split;
    TarnComponent* block = model.FindComponent(std::string(split.block));
    if (block == nullptr) continue;
    if (first_block == nullptr) first_block = block;
    for (std::size_t i = 0; i < block->inputs().size(); ++i) {
      if (block->inputs()[i].name == split.variable) return Parameter{block, true, i};
    }
    const std::vector<Setting> settings = block->Settings();
    for (std::size_t i = 0; i < settings.size(); ++i) {
      if (settings[i].name == split.variable) return Parameter{block, false, i};
    }
  }
  if (!last_split || last_split->block.empty() || last_split->variable.empty()) {
    error = "参数名应为“组件名.输入名”或“组件名.设定名”：" + std::string(name);
  } else if (first_block == nullptr) {
    error = "未知的参数" + Quoted(name) + "：模型中没有组件" + Quoted(last_split->block);
  } else {
    error =
        "未知的参数" + Quoted(name) + "：组件" + Quoted(first_block->name()) + "没有这个输入或设定";
  }
  return std::nullopt;
}

bool SetParameter(SimModel& model, CommandHistory& history, Frontend& frontend,
                  std::string_view name, const ParameterValue& value, std::string& error) {
  const auto parameter = FindParameter(model, name, error);
  if (!parameter) return false;
  TarnComponent& block = *parameter->block;
  if (parameter->is_input) {
    const ComVariable input = block.inputs()[parameter->index];
    const auto number = Convert(input.default_value, name, value, error);
    if (!number) return false;
    EditBlock(model, history, block, [&] {
      return block.ModifyInput(&model, frontend, parameter->index, input.name, input.type,
                               std::get<double>(*number));
    });
    return true;
  }
  BlockProperties properties = block.Properties();
  const auto setting = Convert(properties.settings[parameter->index], name, value, error);
  if (!setting) return false;
  properties.settings[parameter->index] = *setting;
  EditBlock(model, history, block, [&] { block.ApplyProperties(&model, frontend, properties); });
  return true;
}

std::optional<std::pair<std::string, std::string>> SplitAssignment(std::string_view text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  return std::pair{std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
}

}  // namespace tarn
