#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <functional>
#include <optional>
#include <vector>

#include "draw/curve_drawing.h"
#include "kinds/tarn_output_monitor.h"

class QAction;
class QMenu;
class QPainter;
class QRubberBand;

namespace tarn {

// Where a window of `size` (its frame) opens in `area` beside the windows at `taken`: the first
// cell of a tiling from the area's upper right corner, row by row, that meets none of them;
// when every cell is taken, cascaded from that corner by a title bar's height to the first
// place where no other window has its corner, so that every title stays in sight.
QPoint PlaceWindow(const QRect& area, const QSize& size, const std::vector<QRect>& taken);

// The curve window "仿真曲线 - <block name>" of one monitor block, a window of its own with a
// sizing border. Given the main window as parent it stays above it and has no task-bar entry
// of its own; the main window destroys it when the block leaves the model. Closing it, Esc and
// Enter only hide it.
//
// The picture is drawn once per data, size and view and kept; a pointer move only looks up the
// read-out and repaints its box, and what lies under the curves (frame, grid, kept runs) is
// kept while only the current run changes. The wheel zooms the time axis about the pointer,
// Ctrl+wheel the value axis; a left drag zooms to the range dragged across, with Ctrl to the
// values dragged across; a middle or Shift+left drag pans; a click places a measurement cursor
// (two at most, then it moves the nearer one) and a drag moves one; a double-click or the
// context menu's "复位" shows the whole run again. "显示网格" and "彩色曲线" are remembered and
// apply to every curve window; "保留本次曲线" keeps the run to compare the next ones with, and
// "清除保留曲线" drops the kept runs.
class CSimMonitorDialog : public QDialog {
 public:
  explicit CSimMonitorDialog(Tarn_output_monitor& monitor, QWidget* parent = nullptr);

  // Repaints with the block's current data, titled with its name. A record of another length
  // than the one the view was chosen on (a new run) is shown whole again, without cursors.
  void Refresh();
  // Keeps the current run, or drops the kept ones, as the menu's items do.
  void KeepCurrentRun();
  void ClearKeptRuns();
  // The plot's frame at the window's size and view.
  virtual Rect PlotFrame() const;
  // What the read-out box shows for the pointer's last position over the plot.
  std::optional<MonitorReadout> readout() const { return readout_; }
  // The part of the run shown, and whether in colours.
  const CurveView& view() const { return view_; }

  // Writes every sample of the visible steps as CSV, with a progress dialog for long exports.
  // False when cancelled or failed (a failure is reported in a message box); either way the
  // file at `path` is left as it was.
  bool ExportCsv(const QString& path);
  enum class PictureFormat { Svg, Png };
  // Writes the current view at the window's size; false (reported) on failure.
  bool ExportPicture(const QString& path, PictureFormat format);

  // Where the export actions save: a path and the index of the filter chosen, or nothing on
  // cancel. A file dialog unless replaced (tests replace it).
  struct SaveChoice {
    QString path;
    int filter = 0;
  };
  using SaveAsker =
      std::function<std::optional<SaveChoice>(const QString& caption, const QStringList& filters)>;
  void SetSaveAsker(SaveAsker asker) { ask_save_ = std::move(asker); }
  // How long an export runs before its progress dialog shows (tests shorten it).
  void SetProgressDelayMs(int ms) { progress_delay_ms_ = ms; }
  // How often the picture has been drawn from the record, and the region last repainted: for
  // tests of the cache.
  int picture_builds() const { return picture_builds_; }
  const QRegion& last_painted() const { return last_painted_; }

 protected:
  // What sets the XY plot's window apart: its picture, read-out and view. The defaults are the
  // curve window's, on its time axis.
  virtual DisplayList DrawPicture(int width, int height) const;
  // Paints the picture at the window's size into `painter`.
  virtual void PaintPicture(QPainter& painter);
  // Whether the window has measurement cursors, kept runs and a value axis of its own.
  virtual bool HasTimeAxis() const { return true; }
  virtual std::optional<MonitorReadout> ReadAt(QPoint pointer) const;
  // The wheel at `pointer` (inside the plot) by `factor` (below 1 zooms in).
  virtual void ZoomAt(QPointF pointer, double factor);
  // Whether a left drag from `from` to `to` is a range to zoom to rather than a click, the band
  // it shows meanwhile, and the zoom once it is released.
  virtual bool IsZoomDrag(QPoint from, QPoint to) const;
  virtual QRect ZoomBand(QPoint from, QPoint to) const;
  virtual void ZoomToBand(QPoint from, QPoint to);
  // A pan drag: its start, and the whole distance dragged since.
  virtual void StartPan();
  virtual void PanBy(QPoint delta);
  // Shows the whole run again.
  virtual void ShowWholeRun();
  // Whether a CSV export of the current view writes the row of this visible step.
  virtual bool ExportsStep(std::size_t) const { return true; }
  // Draws the picture again with the current view.
  void Invalidate();
  // The read-out again for the pointer's position, after the view changed.
  void RefreshPointer() { SetPointer(pointer_); }
  QAction* colour_action() const { return colour_action_; }
  const Tarn_output_monitor& monitor() const { return monitor_; }
  // The title before " - <block name>".
  void SetTitleBase(QString base) {
    title_base_ = std::move(base);
    UpdateTitle();
  }
  static constexpr int kMinZoomDrag = 3;  // a shorter left drag is a click

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class Drag { None, Zoom, ValueZoom, Pan, Cursor };

  void BuildMenu();
  // Draws the picture into `picture_` when the data, the size or the view has changed.
  void EnsurePicture();
  void SetView(const CurveView& view);
  // Takes the colour and grid options from the settings; every curve window does when one
  // changes them.
  void ApplySettings();
  void SetOption(const char* key, bool on);
  void UpdateTitle();
  // The cursor whose line lies within a few pixels of x, if any.
  std::optional<int> CursorNear(int x) const;
  // Places a cursor at the step drawn nearest to x: a free one, else the nearer one.
  void PlaceCursor(int x);
  void MoveCursor(int cursor, int x);
  void AskAndExportCsv();
  void AskAndExportPicture();
  std::optional<SaveChoice> AskSave(const QString& caption, const QStringList& filters);
  // A message box: what failed and at which path, then the system's reason.
  void ReportExportFailure(const QString& what, const QString& reason);

  // Where the read-out box goes: beside the pointer, turned inwards at the window's edges.
  QRect ReadoutBox(const MonitorReadout& readout) const;
  // Recomputes the read-out for the pointer and repaints the old and the new box.
  void SetPointer(std::optional<QPoint> pointer);
  bool InPlot(QPoint point) const;
  int ClampToPlot(int x) const;

  Tarn_output_monitor& monitor_;
  QString title_base_ = "仿真曲线";
  CurveView view_;
  std::size_t view_steps_ = 0;  // the record's length the view was chosen on

  QPixmap picture_;
  // What lies under the curves, and what it was drawn for.
  QPixmap under_;
  std::optional<CurveLayerKey> under_key_;
  bool picture_valid_ = false;
  std::size_t picture_steps_ = 0;
  int picture_builds_ = 0;
  QRegion last_painted_;

  std::optional<QPoint> pointer_;
  std::optional<MonitorReadout> readout_;
  QRect readout_box_;

  Drag drag_ = Drag::None;
  QPoint drag_start_;
  CurveView drag_view_;  // the view when a pan started
  int drag_cursor_ = 0;
  std::optional<std::array<std::optional<std::size_t>, 2>> cursors_before_click_;
  QRubberBand* band_ = nullptr;

  QMenu* menu_ = nullptr;
  QAction* colour_action_ = nullptr;
  QAction* grid_action_ = nullptr;
  QAction* keep_action_ = nullptr;
  QAction* clear_kept_action_ = nullptr;
  SaveAsker ask_save_;
  int progress_delay_ms_ = 500;
};

}  // namespace tarn
