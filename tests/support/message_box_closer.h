#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarn::testing {

// Hands every message box that shows while it lives, once, to `answer`, which must close it.
class MessageBoxWatcher {
 public:
  explicit MessageBoxWatcher(std::function<void(QMessageBox&)> answer)
      : answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(20);
  }

 private:
  void Poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) continue;
      box->setProperty("answered", true);
      answer_(*box);
    }
  }

  std::function<void(QMessageBox&)> answer_;
  QTimer timer_;
};

// Answers every message box that opens while it lives: records caption and text, then presses
// the button given (or the escape button), so code that shows boxes can run in a test.
class MessageBoxCloser {
 public:
  explicit MessageBoxCloser(QMessageBox::StandardButton answer = QMessageBox::NoButton)
      : answer_(answer) {}

  std::vector<std::string> texts;
  std::vector<std::string> captions;

 private:
  void Answer(QMessageBox& box) {
    texts.push_back(box.text().toStdString());
    captions.push_back(box.windowTitle().toStdString());
    QAbstractButton* button = answer_ != QMessageBox::NoButton ? box.button(answer_) : nullptr;
    if (button == nullptr) button = box.escapeButton();
    if (button == nullptr) button = static_cast<QAbstractButton*>(box.defaultButton());
    if (button != nullptr) button->click();
  }

  QMessageBox::StandardButton answer_;
  MessageBoxWatcher watcher_{[this](QMessageBox& box) { Answer(box); }};
};

}  // namespace tarn::testing
