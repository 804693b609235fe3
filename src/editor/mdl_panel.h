#pragma once

#include <QWidget>

namespace tarn {

class CtarnApp;

// The model panel: draws the diagram and takes the mouse and keyboard editing.
class CMdlPanel : public QWidget {
 public:
  CMdlPanel(CtarnApp& app, QWidget* parent = nullptr);
  ~CMdlPanel() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CtarnApp& app_;
};

}  // namespace tarn
