#pragma once

#include <QLabel>
#include <QString>
#include <utility>
#include <vector>

namespace tarn {

// The help line under a dialog's fields: it shows the help of the field that has the focus, and
// keeps the height of the longest help, so that the dialog's fixed frame holds them all. Its
// object name is "prompt".
class FieldPrompt : public QLabel {
 public:
  explicit FieldPrompt(QWidget* dialog);

  // Shows `help` while `field`, or a widget inside it, has the focus; `help` is its tooltip too.
  void Add(QWidget* field, const QString& help);
  // Once the dialog's layout is complete, before its frame is fixed: takes the height of the
  // longest help at `width`, and shows the first field's help.
  void Settle(int width);

 private:
  void Follow(QWidget* now);

  std::vector<std::pair<QWidget*, QString>> helps_;
};

}  // namespace tarn
