#pragma once

#include <string>

#include "display_list.h"

namespace tarn {

// A standalone SVG 1.1 document, UTF-8, showing `list` on a white surface of `width` by `height`
// pixels as the GUI paints it: one-pixel lines on pixel centres, texts placed in their boxes
// and clipped to them horizontally like on screen.
std::string DisplayListToSvg(const DisplayList& list, int width, int height);

}  // namespace tarn
