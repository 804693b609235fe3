#pragma once

#include <QIcon>

namespace tarn {

// Icons drawn by the program, so they look the same on every desktop.
enum class ToolIcon { New, Open, Save, Cut, Copy, Paste, Print, About, Run, Settings };

QIcon MakeToolIcon(ToolIcon icon);
QIcon AppIcon();

}  // namespace tarn
