#pragma once

#include <string>

namespace tarn {

// The palette's libraries of the built-in kinds, as the bundled Components.xml carries them: a
// componentLib per group of KindGroups(), each kind a component with its caption, block name
// and code, no library, and the ports a new block gets ("name:1001:default" inputs,
// "name:1001" outputs). Indented for its place below the root element, ending in a newline.
std::string BuiltinPaletteLibraries();

}  // namespace tarn
