#pragma once

#include <QWidget>
#include <functional>

#include "core/command_history.h"
#include "core/frontend.h"
#include "core/sim_model.h"
#include "editor/panel_editor.h"
#include "palette/component_library.h"

class QMenu;

namespace tarn {

// The model panel: draws the diagram and turns mouse and keyboard events into the editor's
// gestures. Blocks dropped from the palette are made here from the library's entries.
class CMdlPanel : public QWidget {
 public:
  CMdlPanel(SimModel& model, CommandHistory& history, Frontend& frontend,
            const ComponentLibrary& library, QWidget* parent = nullptr);

  PanelEditor& editor() { return editor_; }
  // The popup menu's two commands, on the block last right-clicked.
  void OnDefineProperties();
  void OnVariables();

  // Called after whatever may have changed the selection, for the Edit menu.
  std::function<void()> on_selection_changed;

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
  void SelectionChanged() const;

  SimModel& model_;
  CommandHistory& history_;
  Frontend& frontend_;
  const ComponentLibrary& library_;
  PanelEditor editor_;
  QMenu* popup_ = nullptr;
};

}  // namespace tarn
