#pragma once

#include <string>

#include "draw/display_list.h"
#include "model/block_face.h"
#include "model/tarn_component.h"

namespace tarn {

// Faint strokes of a face (axes) and a screen's trace.
inline constexpr Color kFaceAxis{160, 160, 160};
inline constexpr Color kFaceTrace{0, 128, 0};

// Draws `face` inside `block`'s rectangle, clear of its port labels, in 12-pixel texts and
// black strokes. A text too wide for its room ends in "…"; a face that does not fit whole is
// not drawn at all, leaving the block its caption.
void DrawFace(DisplayList& list, const TarnComponent& block, BlockFace face);

// `text` cut to end in "…" so that its estimated width is at most `width`; empty when not even
// one character fits.
std::string FitText(const std::string& text, double width);

}  // namespace tarn
