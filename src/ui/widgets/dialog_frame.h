#pragma once

class QDialog;

namespace tarn {

// Gives a dialog whose contents are complete a fixed frame: its current size (grown to its
// contents), no sizing border and no minimise or maximise button.
void FixDialogFrame(QDialog& dialog);

}  // namespace tarn
