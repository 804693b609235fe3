/*
 * Keeps pairs of field and help text: Add fills the list, Settle measures every entry for the
 * label's minimum height, and Follow searches it whenever the application's focus moves.
 */
#include "ui/widgets/field_prompt.h"

#include <QApplication>
#include <algorithm>

namespace tarn {

FieldPrompt::FieldPrompt(QWidget* dialog) : QLabel(dialog) {
  setObjectName("prompt");
  setWordWrap(true);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
}

void FieldPrompt::Add(QWidget* field, const QString& help) {
  field->setToolTip(help);
  helps_.emplace_back(field, help);
}

void FieldPrompt::Settle(int width) {
  int height = fontMetrics().height() + 2 * frameWidth();
  for (const auto& [field, help] : helps_) {
    // heightForWidth measures the label's current text, so each help is put into the label in
    // turn.
    setText(help);
    height = std::max(height, heightForWidth(width));
  }
  setMinimumHeight(height);
  if (helps_.empty()) {
    clear();
  } else {
    setText(helps_.front().second);
  }
}

void FieldPrompt::Follow(QWidget* now) {
  // There is no focused widget while the application is inactive; the last help stays shown.
  if (now == nullptr) return;
  for (const auto& [field, help] : helps_) {
    if (now == field || field->isAncestorOf(now)) {
      setText(help);
      return;
    }
  }
}

}  // namespace tarn
