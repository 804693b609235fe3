#pragma once

#include <QFont>

#include "core/display_list.h"

class QPainter;

namespace tarn {

// The 12-pixel "宋体" of labels and axes, falling back to an installed CJK face.
QFont LabelFont();

// Paints a display list. Texts are clipped to their box horizontally (unless kTextNoClip);
// vertically they may overflow the box, so that a 12-pixel font stays legible in a 10-pixel box.
void PaintDisplayList(QPainter& painter, const DisplayList& list);

}  // namespace tarn
