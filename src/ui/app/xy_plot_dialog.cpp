/*
 * Draws a run's y against x and lets the user zoom and pan it. The drawing, the read-out and the
 * zoom and pan steps are all computed from the plot, the window's size and a view, so they agree
 * on which pixel stands for which value. The gestures give pixel positions; each becomes a new
 * view that goes through SetXYView, which stores it and asks for a repaint. The stored view has no
 * grid; Shown() adds the window's grid option when a view is used.
 */
#include "ui/app/xy_plot_dialog.h"

#include <QAction>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "ui/widgets/display_painter.h"

namespace tarn {

CXYPlotDialog::CXYPlotDialog(Tarn_output_xyplot& plot, QWidget* parent)
    : CSimMonitorDialog(plot, parent), plot_(plot) {
  setObjectName("xy_plot");
  SetTitleBase("XY曲线");
  // One curve: colours and a legend would tell nothing.
  colour_action()->setVisible(false);
}

XYView CXYPlotDialog::Shown() const {
  XYView shown = xy_view_;
  shown.grid = view().grid;
  return shown;
}

DisplayList CXYPlotDialog::DrawPicture(int width, int height) const {
  return DrawXYPlot(plot_, width, height, Shown());
}

void CXYPlotDialog::PaintPicture(QPainter& painter) {
  PaintDisplayList(painter, DrawPicture(width(), height()));
}

Rect CXYPlotDialog::PlotFrame() const {
  return XYPlotArea(plot_, width(), height(), Shown()).Frame();
}

std::optional<MonitorReadout> CXYPlotDialog::ReadAt(QPoint pointer) const {
  return ReadXYPlotAt(plot_, width(), height(), {pointer.x(), pointer.y()}, Shown());
}

// The frame's right and bottom are exclusive: a frame from 50 to 450 gives x from 50 to 449. The
// inner max keeps the bounds in order for an empty frame, as std::clamp is undefined when the
// lower bound exceeds the upper.
QPoint CXYPlotDialog::ClampToFrame(QPoint point) const {
  const Rect frame = PlotFrame();
  return {std::clamp(point.x(), frame.left, std::max(frame.left, frame.right - 1)),
          std::clamp(point.y(), frame.top, std::max(frame.top, frame.bottom - 1))};
}

void CXYPlotDialog::ZoomAt(QPointF pointer, double factor) {
  const QPoint at = ClampToFrame(pointer.toPoint());
  SetXYView(ZoomXYAbout(plot_, width(), height(), Shown(), {at.x(), at.y()}, factor));
}

bool CXYPlotDialog::IsZoomDrag(QPoint from, QPoint to) const {
  return std::abs(to.x() - from.x()) >= kMinZoomDrag || std::abs(to.y() - from.y()) >= kMinZoomDrag;
}

QRect CXYPlotDialog::ZoomBand(QPoint from, QPoint to) const {
  // An axis dragged across by only a few pixels keeps its range: the band spans the frame there.
  const Rect frame = PlotFrame();
  const QPoint a = ClampToFrame(from), b = ClampToFrame(to);
  QRect band(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
             QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
  // The raw points decide here, as in IsZoomDrag; the clamped ones would shorten a drag that
  // leaves the frame.
  if (std::abs(to.x() - from.x()) < kMinZoomDrag) {
    band.setLeft(frame.left);
    band.setRight(std::max(frame.left, frame.right - 1));
  }
  if (std::abs(to.y() - from.y()) < kMinZoomDrag) {
    band.setTop(frame.top);
    band.setBottom(std::max(frame.top, frame.bottom - 1));
  }
  return band;
}

void CXYPlotDialog::ZoomToBand(QPoint from, QPoint to) {
  SetXYView(ZoomXYTo(plot_, width(), height(), Shown(), {from.x(), from.y()}, {to.x(), to.y()},
                     kMinZoomDrag));
}

void CXYPlotDialog::StartPan() {
  pan_view_ = Shown();
}

// The delta is applied to the view saved by StartPan, so it is the whole distance since the pan
// began, not the last move.
void CXYPlotDialog::PanBy(QPoint delta) {
  SetXYView(PanXY(plot_, width(), height(), pan_view_, delta.x(), delta.y()));
}

void CXYPlotDialog::ShowWholeRun() {
  CSimMonitorDialog::ShowWholeRun();
  SetXYView({});
}

bool CXYPlotDialog::ExportsStep(std::size_t step) const {
  return XYViewShowsStep(plot_, xy_view_, step);
}

void CXYPlotDialog::SetXYView(const XYView& view) {
  XYView kept = view;
  // The grid is the window's option, not part of the view.
  kept.grid = false;
  if (kept == xy_view_) return;
  xy_view_ = kept;
  Invalidate();
  RefreshPointer();
}

}  // namespace tarn
