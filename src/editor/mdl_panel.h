#pragma once

#include <QWidget>

#include "editor/panel_editor.h"

class QMenu;

namespace tarn {

class CtarnApp;

// The model panel: draws the diagram and turns mouse and keyboard events into the editor's
// gestures. Blocks dropped from the palette are created here.
class CMdlPanel : public QWidget {
 public:
  CMdlPanel(CtarnApp& app, QWidget* parent = nullptr);
  ~CMdlPanel() override;

  PanelEditor& editor() { return editor_; }
  // The popup menu's two commands, on the block last right-clicked.
  void OnDefineProperties();
  void OnVariables();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  CtarnApp& app_;
  PanelEditor editor_;
  QMenu* popup_ = nullptr;
};

}  // namespace tarn
