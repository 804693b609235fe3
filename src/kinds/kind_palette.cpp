/*
 * Writes the built-in kinds as palette XML, with groups and kinds in the order KindGroups gives.
 * Captions and names are escaped before they enter the markup, and the library path and function
 * name stay empty because these kinds come from no library.
 */
#include "kind_palette.h"

#include <string_view>

#include "base/text_format.h"
#include "kinds.h"
#include "model/component_type.h"

namespace tarn {

namespace {

std::string Escaped(std::string_view text) {
  std::string out;
  AppendXmlEscaped(out, text);
  return out;
}

// Joins the ports with '#', as in "a:1001:0.5#b:1001:2" for inputs; outputs carry no default. A
// side without ports gives an empty text.
std::string VariableList(const PortsDescription& ports, bool inputs) {
  std::string text;
  for (const PortDescription& port : ports.ports) {
    if (!text.empty()) text += '#';
    text += Escaped(port.name) + ":" + std::to_string(kVariableDouble);
    if (inputs) text += ":" + FormatShortest(port.default_value);
  }
  return text;
}

}  // namespace

std::string BuiltinPaletteLibraries() {
  std::string text;
  for (const KindGroup& group : KindGroups()) {
    text += "  <componentLib caption=\"" + Escaped(group.name) + "\">\n";
    for (const KindDescription* kind : group.kinds) {
      text += "    <component caption=\"" + Escaped(kind->caption) + "\" name=\"" +
              Escaped(kind->block_name) + "\" type=\"" + std::to_string(kind->code) +
              "\" dllPath=\"\" funcName=\"\">\n";
      text += "      <inputs>" + VariableList(kind->inputs, true) + "</inputs>\n";
      text += "      <outputs>" + VariableList(kind->outputs, false) + "</outputs>\n";
      text += "    </component>\n";
    }
    text += "  </componentLib>\n";
  }
  return text;
}

}  // namespace tarn
