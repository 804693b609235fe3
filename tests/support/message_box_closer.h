#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

namespace tarn::testing {

// Answers every message box that opens while it lives: records caption and text, then presses
// the button given (or the escape button), so code that shows boxes can run in a test.
class MessageBoxCloser {
 public:
  explicit MessageBoxCloser(QMessageBox::StandardButton answer = QMessageBox::NoButton)
      : answer_(answer) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(20);
  }

  std::vector<std::string> texts;
  std::vector<std::string> captions;

 private:
  void Poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) continue;
      box->setProperty("answered", true);
      texts.push_back(box->text().toStdString());
      captions.push_back(box->windowTitle().toStdString());
      QAbstractButton* button = answer_ != QMessageBox::NoButton ? box->button(answer_) : nullptr;
      if (button == nullptr) button = box->escapeButton();
      if (button == nullptr) button = static_cast<QAbstractButton*>(box->defaultButton());
      if (button != nullptr) button->click();
    }
  }

  QMessageBox::StandardButton answer_;
  QTimer timer_;
};

}  // namespace tarn::testing
