#include "parameter_set.h"

#include <utility>

#include "base/text_format.h"
#include "model/model_commands.h"
#include "model/port_reference.h"
#include "setting_text.h"
#include "xml_access.h"

namespace tarn {

namespace {

std::string Quoted(std::string_view text) {
  return "“" + std::string(text) + "”";
}

// The value as the target's type holds it, in `converted`; a failure when it does not fit.
Status Convert(const SettingValue& target, std::string_view name, const ParameterValue& value,
               SettingValue& converted) {
  const std::string* text = std::get_if<std::string>(&value);
  if (std::holds_alternative<double>(target)) {
    std::optional<double> number;
    if (const double* given = std::get_if<double>(&value)) number = *given;
    if (text != nullptr) number = ParseReal(*text);
    if (number) {
      converted = *number;
      return {};
    }
    return Status::Failure("参数" + Quoted(name) + "的值不是数值：" +
                           (text != nullptr ? *text : (std::get<bool>(value) ? "true" : "false")));
  }
  if (std::holds_alternative<bool>(target)) {
    std::optional<bool> flag;
    if (const bool* given = std::get_if<bool>(&value)) flag = *given;
    if (const double* number = std::get_if<double>(&value)) flag = *number != 0;
    if (text != nullptr) flag = ParseFlag(*text);
    if (flag) {
      converted = *flag;
      return {};
    }
    return Status::Failure("参数" + Quoted(name) + "的值不是开关值（true 或 false）：" + *text);
  }
  if (text == nullptr) return Status::Failure("参数" + Quoted(name) + "的值应为文本");
  converted = *text;
  return {};
}

// A value for a setting of the kind's description: of its type's form and within its limits.
Status ConvertSetting(const SettingDescription& setting, std::string_view name,
                      const ParameterValue& value, SettingValue& converted) {
  switch (setting.type) {
    case SettingType::kNumber:
    case SettingType::kInteger:
      if (Status fits = Convert(0.0, name, value, converted); !fits) return fits;
      break;
    case SettingType::kFlag:
      return Convert(false, name, value, converted);
    case SettingType::kNumberList:
      if (const auto* list = std::get_if<std::vector<double>>(&value)) {
        converted = *list;
      } else if (const double* number = std::get_if<double>(&value)) {
        converted = std::vector<double>{*number};
      } else {
        const std::string* text = std::get_if<std::string>(&value);
        std::optional<SettingValue> parsed;
        if (text != nullptr) parsed = ParseSetting(setting.type, *text);
        if (!parsed) {
          return Status::Failure("参数" + Quoted(name) + "的值不是以空格分隔的实数" +
                                 (text != nullptr ? "：" + *text : std::string()));
        }
        converted = std::move(*parsed);
      }
      break;
    case SettingType::kChoice:
    case SettingType::kText:
    case SettingType::kPath:
      if (Status fits = Convert(std::string(), name, value, converted); !fits) return fits;
      break;
  }
  if (Status fits = CheckLimits(setting, converted); !fits) {
    return Status::Failure("参数" + Quoted(name) + "的值不合适：" + fits.message());
  }
  return {};
}

}  // namespace

Status FindParameter(const SimModel& model, std::string_view name, Parameter& parameter) {
  const TarnComponent* first_block = nullptr;
  std::optional<PortSplit> last_split;
  for (const PortSplit split : PortSplits(name)) {
    last_split = split;
    TarnComponent* block = model.FindComponent(std::string(split.block));
    if (block == nullptr) continue;
    if (first_block == nullptr) first_block = block;
    for (std::size_t i = 0; i < block->inputs().size(); ++i) {
      if (block->inputs()[i].name == split.variable) {
        parameter = Parameter{block, true, i};
        return {};
      }
    }
    const std::vector<Setting> settings = block->Settings();
    for (std::size_t i = 0; i < settings.size(); ++i) {
      if (settings[i].name == split.variable) {
        parameter = Parameter{block, false, i};
        return {};
      }
    }
  }
  if (!last_split || last_split->block.empty() || last_split->variable.empty()) {
    return Status::Failure("参数名应为“组件名.输入名”或“组件名.设定名”：" + std::string(name));
  }
  if (first_block == nullptr) {
    return Status::Failure("未知的参数" + Quoted(name) + "：模型中没有组件" +
                           Quoted(last_split->block));
  }
  return Status::Failure("未知的参数" + Quoted(name) + "：组件" + Quoted(first_block->name()) +
                         "没有这个输入或设定");
}

Status SetParameter(SimModel& model, CommandHistory& history, Frontend& frontend,
                    std::string_view name, const ParameterValue& value) {
  Parameter parameter;
  if (Status found = FindParameter(model, name, parameter); !found) return found;
  TarnComponent& block = *parameter.block;
  if (parameter.is_input) {
    const ComVariable input = block.inputs()[parameter.index];
    SettingValue number;
    if (Status fits = Convert(input.default_value, name, value, number); !fits) return fits;
    EditBlock(model, history, block, [&] {
      return block.ModifyInput(&model, frontend, parameter.index, input.name, input.type,
                               std::get<double>(number));
    });
    return {};
  }
  BlockProperties properties = block.Properties();
  SettingValue setting;
  const std::vector<Setting> settings = block.Settings();
  const Setting& described = settings.at(parameter.index);
  const Status fits = described.description != nullptr
                          ? ConvertSetting(*described.description, name, value, setting)
                          : Convert(properties.settings[parameter.index], name, value, setting);
  if (!fits) return fits;
  properties.settings[parameter.index] = std::move(setting);
  EditBlock(model, history, block, [&] { block.ApplyProperties(&model, frontend, properties); });
  return {};
}

std::optional<std::pair<std::string, std::string>> SplitAssignment(std::string_view text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  return std::pair{std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
}

}  // namespace tarn
