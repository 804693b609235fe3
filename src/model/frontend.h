#pragma once

#include "files_and_windows.h"
#include "messages.h"
#include "run_progress.h"
#include "settings_editor.h"

namespace tarn {

// Everything the system shows or asks goes through here: Qt in the GUI, standard error in the
// batch runner, a recording fake in the tests. Code that needs one role can take just that one.
class Frontend : public Messages,
                 public RunProgress,
                 public SettingsEditor,
                 public FilesAndWindows {};

}  // namespace tarn
