#include "kind_reference.h"

#include <cctype>
#include <cmath>
#include <variant>

#include "base/text_format.h"
#include "kinds.h"

namespace tarn {

namespace {

std::string Code(const std::string& text) {
  return "`" + text + "`";
}

// A pipe would end the table's cell.
std::string Cell(const std::string& text) {
  std::string cell;
  for (const char c : text) {
    if (c == '|') cell += '\\';
    cell += c == '\n' ? ' ' : c;
  }
  return cell;
}

std::string DefaultText(const SettingDescription& setting) {
  const std::string text = FormatSetting(setting.type, setting.default_value);
  if (!text.empty()) return Code(text);
  return setting.type == SettingType::kNumberList || setting.type == SettingType::kMatrix
             ? "(none)"
             : "(empty)";
}

std::string Limits(const SettingDescription& setting) {
  if (setting.type == SettingType::kChoice) {
    std::string text;
    for (const SettingChoice& choice : setting.choices) {
      text += (text.empty() ? "" : ", ") + Code(choice.id) + " " + choice.caption;
    }
    return text;
  }
  const bool entries =
      setting.type == SettingType::kNumberList || setting.type == SettingType::kMatrix;
  if (setting.type != SettingType::kNumber && setting.type != SettingType::kInteger && !entries) {
    return "";
  }
  const bool low = !std::isinf(setting.minimum);
  const bool high = !std::isinf(setting.maximum);
  const std::string each = entries ? "each " : "";
  if (low && high) {
    return each + FormatShortest(setting.minimum) + " to " + FormatShortest(setting.maximum);
  }
  if (low) return each + "≥ " + FormatShortest(setting.minimum);
  if (high) return each + "≤ " + FormatShortest(setting.maximum);
  return "any";
}

// "none"; the ports of a side whose number is fixed; or how many there may be and those of a
// new block. An input's default is what it reads while no line feeds it.
std::string Ports(const PortsDescription& ports, bool inputs) {
  if (ports.maximum == 0) return "none";
  std::string names;
  for (std::size_t i = 0; i < ports.ports.size(); ++i) {
    if (i > 0) names += i + 1 == ports.ports.size() ? " and " : ", ";
    names += Code(ports.ports[i].name);
    if (inputs) names += " (default " + FormatShortest(ports.ports[i].default_value) + ")";
  }
  const bool fixed = ports.minimum == ports.maximum;
  if (fixed && ports.ports.size() == static_cast<std::size_t>(ports.minimum)) return names;
  std::string text = fixed ? std::to_string(ports.minimum)
                           : std::to_string(ports.minimum) + " to " + std::to_string(ports.maximum);
  if (!names.empty()) text += "; a new block has " + names;
  return text;
}

// "none", or the count of each sort: "1 continuous", "2 continuous and 1 discrete".
std::string States(const KindDescription& kind) {
  std::string text;
  if (kind.continuous_states > 0) text = std::to_string(kind.continuous_states) + " continuous";
  if (kind.discrete_states > 0) {
    text += (text.empty() ? "" : " and ") + std::to_string(kind.discrete_states) + " discrete";
  }
  return text.empty() ? "none" : text;
}

std::string Heading(const KindDescription& kind) {
  return kind.caption + " (" + Code(kind.id) + ")";
}

// The link target a code-hosting site gives the heading of a kind's entry: lower case, ASCII
// punctuation dropped, spaces as hyphens; other characters (the caption's) stay.
std::string Anchor(const KindDescription& kind) {
  std::string anchor = "#";
  for (const char c : Heading(kind)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || std::isalnum(byte) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(byte));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

}  // namespace

std::string KindReference(const KindDescription& kind) {
  std::string text = "### " + Heading(kind) + "\n\n" + kind.equation + "\n\n";
  text += "- Group: " + kind.group + "\n";
  text += "- Type code: " + Code(std::to_string(kind.code)) + "\n";
  text += "- Name of a new block: " + Code(kind.block_name) + "\n";
  text += "- Inputs: " + Ports(kind.inputs, true) + "\n";
  text += "- Outputs: " + Ports(kind.outputs, false) + "\n";
  const std::string of_new_block =
      kind.follows_settings ? " (a new block's; the settings decide)" : "";
  text += "- States: " + States(kind) + of_new_block + "\n";
  // Whether the block may close a loop under a solver without a block that breaks it.
  if (kind.inputs.maximum > 0 && kind.outputs.maximum > 0) {
    // A kind without states that does not feed through keeps a mode instead (a relay).
    const char* through = kind.continuous_states + kind.discrete_states > 0
                              ? "the states"
                              : "the mode it moves on at accepted points";
    text += std::string("- Direct feedthrough: ") +
            (kind.direct_feedthrough
                 ? std::string("yes, the inputs reach the outputs within a step")
                 : std::string("no, the inputs reach the outputs only through ") + through) +
            of_new_block + "\n";
  }
  if (kind.settings.empty()) return text + "- Settings: none\n";
  text += "\n| Setting | Label | Type | Default | Limits | Unit | Meaning |\n";
  text += "|---|---|---|---|---|---|---|\n";
  for (const SettingDescription& setting : kind.settings) {
    text += "| " + Code(setting.name) + " | " + Cell(setting.label) + " | " +
            SettingTypeName(setting.type) + " | " + Cell(DefaultText(setting)) + " | " +
            Cell(Limits(setting)) + " | " + Cell(setting.unit) + " | " + Cell(setting.help) +
            " |\n";
  }
  return text;
}

std::string BlocksReference() {
  std::string text =
      "# Block reference\n\n"
      "The built-in block kinds, by palette group. The build makes this file from the kinds'\n"
      "descriptions (`src/kinds/`) and `tools/blocks-reference` brings it up to date: do not edit\n"
      "it by hand.\n\n"
      "An input's default is the value it reads while no line feeds it. A setting is saved under\n"
      "its name in the block's `special` element; `tarn-run --set` and the Python module's\n"
      "`Model.set` reach it as `Block.name` (`Step.T`). A number list is written as numbers\n"
      "separated by single spaces (`1 2.5`), a matrix as such rows separated by `; `\n"
      "(`1 0; 0 1`).\n\n"
      "Under a solver other than `list`, a loop of lines through two or more blocks needs a block\n"
      "without direct feedthrough, such as the integrator; the model check names each loop that\n"
      "has none.\n\n"
      "| Group | Kind | Id | Type code |\n"
      "|---|---|---|---|\n";
  const std::vector<KindGroup> groups = KindGroups();
  for (const KindGroup& group : groups) {
    for (const KindDescription* kind : group.kinds) {
      text += "| " + group.name + " | [" + kind->caption + "](" + Anchor(*kind) + ") | " +
              Code(kind->id) + " | " + std::to_string(kind->code) + " |\n";
    }
  }
  for (const KindGroup& group : groups) {
    text += "\n## " + group.name + "\n";
    for (const KindDescription* kind : group.kinds) text += "\n" + KindReference(*kind);
  }
  return text;
}

}  // namespace tarn
