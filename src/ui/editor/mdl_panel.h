#pragma once

#include <QAbstractScrollArea>
#include <QTimer>
#include <functional>
#include <optional>

#include "editor/panel_drawing.h"
#include "editor/panel_editor.h"
#include "editor/panel_view.h"
#include "model/command_history.h"
#include "model/frontend.h"
#include "model/sim_model.h"
#include "palette/component_library.h"

class QMenu;

namespace tarn {

// The model panel: a scrolling, zooming view of the model's plane that draws the diagram and
// turns mouse and keyboard events on its viewport into the editor's gestures, in model
// coordinates. Blocks dropped from the palette are made here from the library's entries. The
// wheel scrolls (with Shift sideways) and with Ctrl zooms about the pointer; a middle-button
// drag pans; a drag near an edge scrolls the view along.
class CMdlPanel : public QAbstractScrollArea {
 public:
  CMdlPanel(SimModel& model, CommandHistory& history, Frontend& frontend,
            const ComponentLibrary& library, QWidget* parent = nullptr);

  PanelEditor& editor() { return editor_; }
  const PanelView& view() const { return view_; }
  // The popup menu's two commands, on the block last right-clicked.
  void OnDefineProperties();
  void OnVariables();

  // The View menu's zoom commands, about the middle of the view.
  void ZoomIn();
  void ZoomOut();
  void ActualSize();
  void FitToWindow();
  // Scrolls so that `area` (model coordinates) is centred in the view, unless it shows whole.
  void EnsureVisible(const Rect& area);
  // Whether delayed lines are drawn dashed, and the variables' names shown (the View menu's
  // toggles).
  bool dash_delayed_lines = false;
  bool port_names = true;
  // Those toggles, for printing and picture export.
  DiagramLook Look() const { return {dash_delayed_lines, port_names}; }
  // Zooms to `zoom` (clamped) keeping the model point under `anchor` (viewport pixels) there.
  void ZoomAt(double zoom, QPointF anchor);
  // After a model was opened or begun: all of it, fitted (at most 100 %) when it does not show
  // as it is. Until the view is used, a change of its size fits it again.
  void ShowWholeModel();

  // The model point at a position of the viewport, and back.
  Point ModelPoint(QPointF viewport_position) const;
  QPointF ViewportPoint(PointF model) const;
  // The model point under a screen position, when that is over the view.
  std::optional<Point> ModelPointAt(QPoint global) const;

  // Called after whatever may have changed the selection, for the Edit menu.
  std::function<void()> on_selection_changed;
  // Called after the zoom changed, for the View menu and the zoom shown.
  std::function<void()> on_zoom_changed;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void SelectionChanged() const;
  // After the model changed: the plane follows its drawing.
  void ContentChanged();
  // After the zoom or the scroll changed: the scroll bars, the editor's scale and a repaint;
  // a gesture in progress follows the pointer to where it now is in the model.
  void ViewChanged();
  void SyncScrollBars();
  // Tells on_zoom_changed when the zoom differs from the one last told.
  void ZoomMayHaveChanged();
  // Starts or stops scrolling along while a drag is near an edge of the view.
  void FollowPointer(QPointF position);
  void AutoScrollStep();
  // The scroll one step of the timer makes for the pointer at `position`; none away from the
  // edges.
  QPoint EdgeSpeed(QPointF position) const;

  SimModel& model_;
  CommandHistory& history_;
  Frontend& frontend_;
  const ComponentLibrary& library_;
  PanelEditor editor_;
  PanelView view_;
  QMenu* popup_ = nullptr;

  QTimer auto_scroll_;
  QPointF pointer_;  // during a drag, in viewport pixels
  bool left_only_ = false;
  bool dragging_over_ = false;  // a palette entry is being dragged over the view
  std::optional<QPointF> pan_from_;
  int wheel_zoom_ = 0;  // wheel turns towards the next zoom step, in eighths of a degree
  bool syncing_ = false;
  bool fit_until_used_ = false;
  double told_zoom_ = 1.0;
  // The model's revision when the plane last followed its drawing.
  std::uint64_t content_revision_ = 0;
};

}  // namespace tarn
