#pragma once

#include "draw/xy_drawing.h"
#include "kinds/tarn_output_xyplot.h"
#include "ui/app/sim_monitor_dialog.h"

namespace tarn {

// The window "XY曲线 - <block name>" of one XY plot block: the curve window with y drawn against x.
// The wheel zooms both axes about the pointer, a left drag zooms to the rectangle dragged over (an
// axis dragged across by only a few pixels keeps its range), a middle or Shift+left drag pans, and
// a double-click or "复位" shows the whole run again. The read-out shows the drawn point nearest to
// the pointer; a CSV export of a zoomed view writes the rows whose point it shows. The grid applies
// here too; cursors, kept runs and a value axis of its own do not: its axes are not time.
class CXYPlotDialog : public CSimMonitorDialog {
 public:
  explicit CXYPlotDialog(Tarn_output_xyplot& plot, QWidget* parent = nullptr);

  const XYView& xy_view() const { return xy_view_; }
  Rect PlotFrame() const override;

 protected:
  DisplayList DrawPicture(int width, int height) const override;
  std::optional<MonitorReadout> ReadAt(QPoint pointer) const override;
  void ZoomAt(QPointF pointer, double factor) override;
  bool IsZoomDrag(QPoint from, QPoint to) const override;
  QRect ZoomBand(QPoint from, QPoint to) const override;
  void ZoomToBand(QPoint from, QPoint to) override;
  void StartPan() override;
  void PanBy(QPoint delta) override;
  void ShowWholeRun() override;
  bool ExportsStep(std::size_t step) const override;
  void PaintPicture(QPainter& painter) override;
  bool HasTimeAxis() const override { return false; }

 private:
  void SetXYView(const XYView& view);
  // The view with the window's grid option.
  XYView Shown() const;
  QPoint ClampToFrame(QPoint point) const;

  const Tarn_output_xyplot& plot_;
  XYView xy_view_;
  XYView pan_view_;  // the view when a pan started
};

}  // namespace tarn
