#include "kind_reference.h"

#include <cmath>
#include <variant>

#include "base/text_format.h"
#include "kinds.h"

namespace tarn {

namespace {

const char* TypeName(SettingType type) {
  switch (type) {
    case SettingType::kNumber:
      return "number";
    case SettingType::kInteger:
      return "integer";
    case SettingType::kFlag:
      return "flag";
    case SettingType::kChoice:
      return "choice";
    case SettingType::kNumberList:
      return "number list";
    case SettingType::kText:
      return "text";
    case SettingType::kPath:
      return "file path";
  }
  return "";
}

std::string ValueText(const SettingValue& value) {
  if (const double* number = std::get_if<double>(&value)) return FormatShortest(*number);
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (const auto* list = std::get_if<std::vector<double>>(&value)) {
    std::string text;
    for (const double entry : *list) text += (text.empty() ? "" : " ") + FormatShortest(entry);
    return text;
  }
  const std::string& text = std::get<std::string>(value);
  return text.empty() ? "(empty)" : text;
}

std::string Limits(const SettingDescription& setting) {
  if (setting.type != SettingType::kNumber && setting.type != SettingType::kInteger &&
      setting.type != SettingType::kNumberList) {
    return "";
  }
  const bool low = !std::isinf(setting.minimum);
  const bool high = !std::isinf(setting.maximum);
  if (low && high) return FormatShortest(setting.minimum) + " … " + FormatShortest(setting.maximum);
  if (low) return "≥ " + FormatShortest(setting.minimum);
  if (high) return "≤ " + FormatShortest(setting.maximum);
  return "any";
}

std::string Ports(const PortsDescription& ports, bool inputs) {
  std::string text = ports.minimum == ports.maximum
                         ? std::to_string(ports.minimum)
                         : std::to_string(ports.minimum) + " to " + std::to_string(ports.maximum);
  if (ports.ports.empty()) return text;
  text += "; a new block has ";
  for (std::size_t i = 0; i < ports.ports.size(); ++i) {
    if (i > 0) text += ", ";
    text += "`" + ports.ports[i].name + "`";
    if (inputs) text += " (default " + FormatShortest(ports.ports[i].default_value) + ")";
  }
  return text;
}

}  // namespace

std::string KindReference(const KindDescription& kind) {
  std::string text = "### " + kind.caption + " (`" + kind.id + "`)\n\n";
  text += "Group " + kind.group + ", type code " + std::to_string(kind.code) + ".\n\n";
  text += kind.equation + "\n\n";
  text += "- Inputs: " + Ports(kind.inputs, true) + "\n";
  text += "- Outputs: " + Ports(kind.outputs, false) + "\n";
  if (kind.settings.empty()) {
    text += "- Settings: none\n";
    return text;
  }
  text += "\n| Setting | Type | Default | Limits | Unit | Meaning |\n";
  text += "|---|---|---|---|---|---|\n";
  for (const SettingDescription& setting : kind.settings) {
    text += "| `" + setting.name + "` " + setting.label + " | " + TypeName(setting.type) + " | " +
            ValueText(setting.default_value) + " | " + Limits(setting) + " | " + setting.unit +
            " | " + setting.help + " |\n";
  }
  return text;
}

std::string BlocksReference() {
  std::string text =
      "# Block reference\n\n"
      "Made from the kinds' descriptions by the build (`tools/blocks-reference`); do not edit.\n"
      "Settings are saved under their names in the block's `special` element.\n";
  std::string group;
  for (const KindDescription* kind : Kinds()) {
    if (kind->group != group) {
      group = kind->group;
      text += "\n## " + group + "\n";
    }
    text += "\n" + KindReference(*kind);
  }
  return text;
}

}  // namespace tarn
