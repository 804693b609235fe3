#pragma once

#include <string>
#include <string_view>

#include "display_list.h"

namespace tarn {

// A standalone SVG 1.1 document, UTF-8, showing `list` on a white surface of `width` by `height`
// pixels as the GUI paints it: one-pixel lines on pixel centres, texts placed in their boxes
// and clipped to them horizontally like on screen.
std::string DisplayListToSvg(const DisplayList& list, int width, int height);
// The same for the part `area` of the plane `list` draws on, one unit to a pixel.
std::string DisplayListToSvg(const DisplayList& list, const Rect& area);

// A text's advance at 12 pixels, estimated without a font: a full em for CJK and other wide
// scripts, a little more than half of one for the narrower ones.
double EstimatedTextWidth(std::string_view text);

// Everything `list` draws, empty (all zero) for an empty list. A text that may leave its box
// counts at an estimate of its width at 12 pixels, since no font is at hand here.
Rect DisplayListBounds(const DisplayList& list);

// What a picture of the whole of `list` shows: its bounds with a margin of 10 pixels around.
Rect PictureArea(const DisplayList& list);

}  // namespace tarn
