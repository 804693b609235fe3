/*
 * Swaps a dialog's window flags, which hides a shown one, then fits it to its contents and pins
 * that size.
 */
#include "ui/widgets/dialog_frame.h"

#include <QDialog>

namespace tarn {

void FixDialogFrame(QDialog& dialog) {
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::MSWindowsFixedSizeDialogHint);
  dialog.adjustSize();
  dialog.setFixedSize(dialog.size());
}

}  // namespace tarn
