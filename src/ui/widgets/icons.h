#pragma once

#include <QIcon>

namespace tarn {

// Icons drawn by the program, so they look the same on every desktop.
enum class ToolIcon { New, Open, Save, Cut, Copy, Paste, Print, About, Run, Settings };

QIcon MakeToolIcon(ToolIcon icon);
// The program's own icon, from the SVG file the desktop shows for it.
QIcon AppIcon();

}  // namespace tarn
