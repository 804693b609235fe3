/*
 * Runs the window that shows one monitor block's curves: mouse, wheel, key and menu input becomes
 * a new CurveView, and the record is drawn, read out or exported through that view. Handlers pass
 * a new view to SetView, which marks the kept picture stale and looks the read-out up again for
 * the resting pointer. The next paint event rebuilds the picture only if it is stale and copies
 * the dirty part to the window, with the read-out box drawn on top. A drag lives in drag_ and
 * drag_start_ from press to release, and whatever interrupts it has to reset that state.
 * Subclasses change the picture, the read-out and the zoom through virtual methods, so the
 * handlers call those instead of assuming a time axis.
 */
#include "ui/app/sim_monitor_dialog.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QRubberBand>
#include <QSettings>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "draw/monitor_csv.h"
#include "draw/svg_writer.h"
#include "model_file/atomic_file_writer.h"
#include "ui/app/file_output.h"
#include "ui/widgets/display_painter.h"

namespace tarn {

namespace {

constexpr int kPointerOffset = 14;
// ReadoutBox adds this on each side of the text and paintEvent takes it off again, so both must
// use the same value or the text no longer fits its box.
constexpr int kPadding = 4;
// One notch of the wheel up shows this share of the steps shown before; down shows the inverse.
constexpr double kWheelZoom = 0.8;
// Rows written between looks at the clock and at the progress dialog's cancel button.
constexpr std::size_t kRowsPerChunk = 4096;
// The progress bar counts in thousandths of the export, so its range fits an int however many
// steps the record has.
constexpr int kProgressSteps = 1000;

// The options are stored under these keys. With a changed key the saved choice is no longer found
// and reads as off.
constexpr const char* kColourKey = "curves/colour";
constexpr const char* kGridKey = "curves/grid";
// A press this close to a cursor's line takes the cursor.
constexpr int kCursorGrip = 3;
// Cascaded windows step by about a title bar.
constexpr int kCascadeStep = 28;

// The main window's settings file: the curve windows keep their option beside its entries.
QSettings CurveSettings() {
  // QSettings cannot be copied, so the object has to be built right in the return statement.
  return QSettings("应用程序向导生成的本地应用程序", "tarn");
}

QStringList ReadoutLines(const MonitorReadout& readout) {
  QStringList lines;
  for (const std::string& line : readout.Lines()) lines << QString::fromStdString(line);
  return lines;
}

}  // namespace

// Example: in an area of 1000 by 800 at (0, 0), a window of 400 by 300 has four cells, tried in
// the order (600, 0), (200, 0), (600, 300), (200, 300). A third row would end at 900, below the
// area. QRect's right() and bottom() are the last pixel inside, hence the + 1 in the bounds.
QPoint PlaceWindow(const QRect& area, const QSize& size, const std::vector<QRect>& taken) {
  const auto free = [&](const QRect& cell) {
    return std::none_of(taken.begin(), taken.end(),
                        [&](const QRect& r) { return r.intersects(cell); });
  };
  // A width or height of zero would never advance the loops below, so such a size goes straight to
  // the cascade.
  if (size.width() > 0 && size.height() > 0) {
    for (int y = area.top(); y + size.height() <= area.bottom() + 1; y += size.height()) {
      for (int x = area.right() + 1 - size.width(); x >= area.left(); x -= size.width()) {
        const QRect cell(QPoint(x, y), size);
        if (free(cell)) return cell.topLeft();
      }
    }
  }
  // No room left: down and to the left from the corner, a title bar at a time, to the first
  // place no other window has its corner at.
  const QPoint corner(std::max(area.left(), area.right() + 1 - size.width()), area.top());
  // In the example above the cascade tries (600, 0), (572, 28), (544, 56) and so on for 18 places,
  // until the window's bottom would pass 800. If all of them are taken, the corner itself is
  // returned although another window has it.
  for (QPoint at = corner; at.x() >= area.left() && at.y() + size.height() <= area.bottom() + 1;
       at += QPoint(-kCascadeStep, kCascadeStep)) {
    if (std::none_of(taken.begin(), taken.end(),
                     [&](const QRect& r) { return r.topLeft() == at; })) {
      return at;
    }
  }
  return corner;
}

// A dialog window, since only those are kept above their parent window by X11 window managers.
CSimMonitorDialog::CSimMonitorDialog(Tarn_output_monitor& monitor, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      monitor_(monitor),
      view_steps_(monitor.record.size()) {
  setObjectName("136");
  // An open curve window must not keep the program running once the main window is closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Every pixel comes from the kept picture; erasing first would only cost time.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, move events arrive only while a button is held, and the read-out would not
  // follow a free pointer.
  setMouseTracking(true);
  resize(kCurveWindowWidth, kCurveWindowHeight);
  band_ = new QRubberBand(QRubberBand::Rectangle, this);
  band_->hide();
  // The menu comes before the settings, because ApplySettings sets the check marks of actions that
  // BuildMenu creates.
  BuildMenu();
  ApplySettings();
  UpdateTitle();
}

void CSimMonitorDialog::UpdateTitle() {
  setWindowTitle(title_base_ + " - " + QString::fromStdString(monitor_.name()));
}

void CSimMonitorDialog::BuildMenu() {
  menu_ = new QMenu(this);
  QAction* reset = menu_->addAction("复位");
  reset->setObjectName("reset_view");
  connect(reset, &QAction::triggered, this, [this] { ShowWholeRun(); });

  colour_action_ = menu_->addAction("彩色曲线");
  colour_action_->setObjectName("colour_curves");
  colour_action_->setCheckable(true);
  // The triggered signal comes from the user's choice and not from setChecked, so a window that
  // takes over the option in ApplySettings does not store it again.
  connect(colour_action_, &QAction::triggered, this,
          [this](bool checked) { SetOption(kColourKey, checked); });
  grid_action_ = menu_->addAction("显示网格");
  grid_action_->setObjectName("show_grid");
  grid_action_->setCheckable(true);
  connect(grid_action_, &QAction::triggered, this,
          [this](bool checked) { SetOption(kGridKey, checked); });

  menu_->addSeparator();
  keep_action_ = menu_->addAction("保留本次曲线");
  keep_action_->setObjectName("keep_run");
  keep_action_->setCheckable(true);
  connect(keep_action_, &QAction::triggered, this, [this] { KeepCurrentRun(); });
  clear_kept_action_ = menu_->addAction("清除保留曲线");
  clear_kept_action_->setObjectName("clear_kept_runs");
  connect(clear_kept_action_, &QAction::triggered, this, [this] { ClearKeptRuns(); });
  // The states depend on the record and the kept runs, so they are worked out at each opening.
  // HasTimeAxis is also asked here and not while the menu is built: during construction a virtual
  // call would reach this class's version and not a subclass's. Once the run is kept its item is
  // disabled, so it cannot be unticked; the clearing item is the way back.
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    const bool time_axis = HasTimeAxis();
    keep_action_->setVisible(time_axis);
    clear_kept_action_->setVisible(time_axis);
    keep_action_->setChecked(monitor_.keeps_current_run());
    keep_action_->setEnabled(!monitor_.record.empty() && !monitor_.keeps_current_run());
    clear_kept_action_->setEnabled(!monitor_.kept_runs().empty() || monitor_.keeps_current_run());
  });

  menu_->addSeparator();
  QAction* csv = menu_->addAction("导出数据(CSV)...");
  csv->setObjectName("export_csv");
  connect(csv, &QAction::triggered, this, [this] { AskAndExportCsv(); });
  QAction* picture = menu_->addAction("导出图片...");
  picture->setObjectName("export_picture");
  connect(picture, &QAction::triggered, this, [this] { AskAndExportPicture(); });
}

void CSimMonitorDialog::Refresh() {
  // Steps of the last run mean nothing in a record of another length.
  if (monitor_.record.size() != view_steps_) {
    CurveView whole = ResetView(view_);
    whole.cursors = {};
    view_steps_ = monitor_.record.size();
    // The view without cursors is stored before the virtual ShowWholeRun, so that an override
    // starts from a view free of the old run's steps.
    view_ = whole;
    ShowWholeRun();
  }
  UpdateTitle();
  // A new run may have as many steps as the last one. Then neither the view nor the length check
  // in EnsurePicture shows a change, and only this call gets the new values drawn.
  Invalidate();
  SetPointer(pointer_);
}

void CSimMonitorDialog::KeepCurrentRun() {
  monitor_.KeepCurrentRun();
}

void CSimMonitorDialog::ClearKeptRuns() {
  monitor_.ClearKeptRuns();
  Invalidate();
}

Rect CSimMonitorDialog::PlotFrame() const {
  return CurvePlot(monitor_, width(), height(), view_).Frame();
}

void CSimMonitorDialog::Invalidate() {
  // This only marks the picture; update() queues the paint event, so several changes in a row cost
  // a single rebuild.
  picture_valid_ = false;
  update();
}

void CSimMonitorDialog::SetView(const CurveView& view) {
  // Recorded even when the view stays the same, since it was now confirmed for this length.
  // Example: if the record grows from 1000 to 1500 steps and the user then zooms, a Refresh at
  // 1500 steps keeps that zoom instead of showing the whole run.
  view_steps_ = monitor_.record.size();
  if (view == view_) return;
  view_ = view;
  Invalidate();
  // The pointer has not moved, but the step drawn beneath it may have.
  SetPointer(pointer_);
}

void CSimMonitorDialog::ShowWholeRun() {
  SetView(ResetView(view_));
}

void CSimMonitorDialog::ApplySettings() {
  const QSettings settings = CurveSettings();
  CurveView view = view_;
  view.colour = settings.value(kColourKey, false).toBool();
  view.grid = settings.value(kGridKey, false).toBool();
  // The check marks follow the settings with signals blocked, so that only SetView reacts to the
  // change.
  for (const auto& [action, on] :
       {std::pair{colour_action_, view.colour}, {grid_action_, view.grid}}) {
    const QSignalBlocker blocker(action);
    action->setChecked(on);
  }
  SetView(view);
}

void CSimMonitorDialog::SetOption(const char* key, bool on) {
  // Stored first, because each curve window, this one included, reads the option back from the
  // settings in ApplySettings. Hidden windows are among the top-level widgets too and so stay in
  // step.
  CurveSettings().setValue(key, on);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = dynamic_cast<CSimMonitorDialog*>(widget)) window->ApplySettings();
  }
}

void CSimMonitorDialog::EnsurePicture() {
  const qreal ratio = devicePixelRatioF();
  // The pixmap is sized in device pixels: a window of 600 by 400 at ratio 1.5 gets 900 by 600.
  // With the ratio set on it, painting still uses window coordinates.
  const QSize pixels = size() * ratio;
  if (picture_valid_ && picture_.size() == pixels && picture_.devicePixelRatio() == ratio &&
      picture_steps_ == monitor_.record.size()) {
    return;
  }
  if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
    picture_ = QPixmap(pixels);
    picture_.setDevicePixelRatio(ratio);
  }
  picture_.fill(palette().color(QPalette::Window));
  QPainter painter(&picture_);
  painter.setFont(font());
  PaintPicture(painter);
  picture_valid_ = true;
  // During a run a repaint sees the record grow; each length is a picture of its own.
  picture_steps_ = monitor_.record.size();
  ++picture_builds_;
}

void CSimMonitorDialog::paintEvent(QPaintEvent* event) {
  EnsurePicture();
  last_painted_ = event->region();
  QPainter painter(this);
  const QRect dirty = event->rect();
  const qreal ratio = picture_.devicePixelRatio();
  // The target is in window coordinates but the source in the pixmap's own pixels: at ratio 1.5 a
  // dirty strip with x 10 and width 50 is read from x 15 with width 75.
  painter.drawPixmap(
      dirty, picture_,
      QRectF(dirty.x() * ratio, dirty.y() * ratio, dirty.width() * ratio, dirty.height() * ratio));
  if (!readout_ || !event->region().intersects(readout_box_)) return;
  painter.setPen(Qt::black);
  painter.setBrush(QColor(255, 255, 225));
  // An outline one pixel wide covers one pixel more than its rectangle's size. Shrinking by one
  // keeps it inside readout_box_, the area that SetPointer repaints when the box moves or goes.
  painter.drawRect(readout_box_.adjusted(0, 0, -1, -1));
  painter.drawText(readout_box_.adjusted(kPadding, kPadding, -kPadding, -kPadding),
                   Qt::AlignLeft | Qt::AlignTop, ReadoutLines(*readout_).join('\n'));
}

// Needs pointer_ to be set. Example: in a window 600 wide, a box 120 wide for a pointer at x 500
// would end at 514 + 120 = 634, so it flips to the left and starts at 500 - 14 - 120 = 366. If it
// does not fit there either, it is held at the window's left or top edge.
QRect CSimMonitorDialog::ReadoutBox(const MonitorReadout& readout) const {
  const QSize text =
      fontMetrics().size(0, ReadoutLines(readout).join('\n')) + QSize(2 * kPadding, 2 * kPadding);
  QPoint corner = *pointer_ + QPoint(kPointerOffset, kPointerOffset);
  if (corner.x() + text.width() > width()) {
    corner.rx() = pointer_->x() - kPointerOffset - text.width();
  }
  if (corner.y() + text.height() > height()) {
    corner.ry() = pointer_->y() - kPointerOffset - text.height();
  }
  return QRect(QPoint(std::max(corner.x(), 0), std::max(corner.y(), 0)), text);
}

void CSimMonitorDialog::SetPointer(std::optional<QPoint> pointer) {
  // Taken before the read-out changes, since the old box has to be repainted even when no new one
  // follows. pointer_ must also be set before ReadoutBox reads it.
  const QRect old_box = readout_ ? readout_box_ : QRect();
  pointer_ = pointer;
  readout_.reset();
  if (pointer_) {
    readout_ = ReadAt(*pointer_);
  }
  readout_box_ = readout_ ? ReadoutBox(*readout_) : QRect();
  // Only the old and the new box change; the curves under them come from the kept picture.
  const QRect dirty = old_box.united(readout_box_);
  if (!dirty.isEmpty()) update(dirty);
}

bool CSimMonitorDialog::InPlot(QPoint point) const {
  return PlotFrame().Contains({point.x(), point.y()});
}

int CSimMonitorDialog::ClampToPlot(int x) const {
  const Rect frame = PlotFrame();
  // The frame's right edge is exclusive: with left 50 and right 550, an x of 700 becomes 549. The
  // inner max keeps the bounds in order for a frame without width, as std::clamp requires.
  return std::clamp(x, frame.left, std::max(frame.left, frame.right - 1));
}

DisplayList CSimMonitorDialog::DrawPicture(int width, int height) const {
  return DrawMonitorCurves(monitor_, width, height, view_);
}

void CSimMonitorDialog::PaintPicture(QPainter& painter) {
  if (monitor_.record.empty()) {
    PaintDisplayList(painter, DrawPicture(width(), height()));
    return;
  }
  const CurvePlot plot(monitor_, width(), height(), view_);
  // The layer under the curves is reused for as long as this key, the size and the ratio stay the
  // same; Invalidate alone does not redraw it. Whatever DrawMonitorUnder comes to depend on must
  // therefore show in the key. The size is compared with picture_, which EnsurePicture has already
  // resized.
  const CurveLayerKey key = LayerKey(monitor_, plot, view_);
  // Kept runs cost a few times the current one to draw: they are drawn once per view and size.
  if (!under_key_ || !(*under_key_ == key) || under_.size() != picture_.size() ||
      under_.devicePixelRatio() != picture_.devicePixelRatio()) {
    under_ = QPixmap(picture_.size());
    under_.setDevicePixelRatio(picture_.devicePixelRatio());
    under_.fill(palette().color(QPalette::Window));
    QPainter under(&under_);
    under.setFont(font());
    DisplayList list;
    DrawMonitorUnder(list, monitor_, plot, view_);
    PaintDisplayList(under, list);
    under_key_ = key;
  }
  // The under layer is opaque and covers the whole picture, so it has to go first and the current
  // run on top.
  painter.drawPixmap(0, 0, under_);
  DisplayList list;
  DrawMonitorOver(list, monitor_, plot, view_);
  PaintDisplayList(painter, list);
}

std::optional<MonitorReadout> CSimMonitorDialog::ReadAt(QPoint pointer) const {
  return ReadMonitorAt(monitor_, width(), height(), {pointer.x(), pointer.y()}, view_);
}

void CSimMonitorDialog::ZoomAt(QPointF pointer, double factor) {
  // The wheel also works with the pointer outside the plot; the zoom is then about the nearest
  // column inside it.
  const int x = ClampToPlot(static_cast<int>(pointer.x()));
  SetView(ZoomAbout(view_, monitor_.record.size(), width(), x, factor, PlotFrame().left));
}

bool CSimMonitorDialog::IsZoomDrag(QPoint from, QPoint to) const {
  // Only the distance across counts: a drag of 2 pixels across and 80 down is still a click.
  return std::abs(to.x() - from.x()) >= kMinZoomDrag;
}

QRect CSimMonitorDialog::ZoomBand(QPoint from, QPoint to) const {
  const Rect frame = PlotFrame();
  const int left = ClampToPlot(std::min(from.x(), to.x()));
  const int right = ClampToPlot(std::max(from.x(), to.x()));
  // A QRect built from two points includes both, so the exclusive bottom edge is reduced by one.
  // The band has the frame's full height because only the time range is chosen.
  return QRect(QPoint(left, frame.top), QPoint(right, std::max(frame.top, frame.bottom - 1)));
}

void CSimMonitorDialog::ZoomToBand(QPoint from, QPoint to) {
  const int x0 = ClampToPlot(std::min(from.x(), to.x()));
  const int x1 = ClampToPlot(std::max(from.x(), to.x()));
  // Both ends may clamp to one column, as when a drag starts in the last column and leaves the
  // plot to the right. That gives no range, and the view stays.
  if (x1 > x0) SetView(ZoomToX(view_, monitor_.record.size(), width(), x0, x1, PlotFrame().left));
}

void CSimMonitorDialog::StartPan() {
  drag_view_ = view_;
}

void CSimMonitorDialog::PanBy(QPoint delta) {
  // Works from the view at the start of the drag and the whole distance since, not from the last
  // move. Rounding to steps therefore does not add up, and dragging back to the start restores the
  // first view.
  CurveView view = PanByPixels(drag_view_, monitor_.record.size(), width(), delta.x(),
                               CurvePlot(monitor_, width(), height(), drag_view_).left());
  // A value axis of the user's own moves with the drag too.
  if (drag_view_.values) view = PanValues(monitor_, width(), height(), view, delta.y());
  SetView(view);
}

std::optional<int> CSimMonitorDialog::CursorNear(int x) const {
  const CurvePlot plot(monitor_, width(), height(), view_);
  std::optional<int> nearest;
  // One above the grip with a strict comparison accepts distances from 0 to 3. With cursors drawn
  // at x 100 and 104, an x of 103 takes the second; at 102 both are 2 away and the first one is
  // kept.
  int best = kCursorGrip + 1;
  for (int c = 0; c < 2; ++c) {
    const auto& step = view_.cursors[static_cast<std::size_t>(c)];
    if (!step || *step < plot.first() || *step >= plot.last()) continue;
    if (const int d = std::abs(plot.X(*step) - x); d < best) {
      best = d;
      nearest = c;
    }
  }
  return nearest;
}

void CSimMonitorDialog::PlaceCursor(int x) {
  const CurvePlot plot(monitor_, width(), height(), view_);
  const auto step = plot.StepAt(x);
  if (!step) return;
  int cursor = 0;
  if (!view_.cursors[0]) {
    cursor = 0;
  } else if (!view_.cursors[1]) {
    cursor = 1;
  } else {
    // Both placed: the nearer one moves.
    const auto distance = [&](std::size_t c) {
      const std::size_t at = *view_.cursors[c];
      return at > *step ? at - *step : *step - at;
    };
    cursor = distance(1) < distance(0) ? 1 : 0;
  }
  MoveCursor(cursor, x);
}

void CSimMonitorDialog::MoveCursor(int cursor, int x) {
  // Clamping holds a dragged cursor at the plot's edge when the pointer leaves it. Moves within
  // the same step give an equal view, which SetView drops without a redraw.
  const auto step = CurvePlot(monitor_, width(), height(), view_).StepAt(ClampToPlot(x));
  if (!step) return;
  CurveView view = view_;
  view.cursors[static_cast<std::size_t>(cursor)] = *step;
  SetView(view);
}

void CSimMonitorDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Invalidate();
  SetPointer(pointer_);
}

void CSimMonitorDialog::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // Only the click just before a double-click is undone by it.
  cursors_before_click_.reset();
  // A second button pressed during a drag starts nothing, so drag_start_ and drag_view_ keep
  // belonging to the first one.
  if (drag_ == Drag::None && InPlot(point) && !monitor_.record.empty()) {
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    // Tested before the other left-button cases, so Shift wins over Ctrl and over a cursor near
    // the pointer.
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && shift)) {
      drag_ = Drag::Pan;
      drag_start_ = point;
      StartPan();
      setCursor(Qt::ClosedHandCursor);
      return;
    }
    if (event->button() == Qt::LeftButton && HasTimeAxis()) {
      drag_start_ = point;
      if ((event->modifiers() & Qt::ControlModifier) != 0) {
        drag_ = Drag::ValueZoom;
      } else if (const auto cursor = CursorNear(point.x())) {
        drag_ = Drag::Cursor;
        drag_cursor_ = *cursor;
      } else {
        drag_ = Drag::Zoom;
      }
      return;
    }
    if (event->button() == Qt::LeftButton) {
      drag_ = Drag::Zoom;
      drag_start_ = point;
      return;
    }
  }
  QDialog::mousePressEvent(event);
}

void CSimMonitorDialog::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // A double-click is one at the spot of the click before it.
  if (drag_ == Drag::None && (point - drag_start_).manhattanLength() > kMinZoomDrag) {
    cursors_before_click_.reset();
  }
  if (drag_ == Drag::Zoom && IsZoomDrag(drag_start_, point)) {
    band_->setGeometry(ZoomBand(drag_start_, point));
    band_->show();
  } else if (drag_ == Drag::ValueZoom && std::abs(point.y() - drag_start_.y()) >= kMinZoomDrag) {
    const Rect frame = PlotFrame();
    const int top = std::clamp(std::min(point.y(), drag_start_.y()), frame.top, frame.bottom - 1);
    const int bottom =
        std::clamp(std::max(point.y(), drag_start_.y()), frame.top, frame.bottom - 1);
    band_->setGeometry(QRect(QPoint(frame.left, top), QPoint(frame.right - 1, bottom)));
    band_->show();
  } else if (drag_ == Drag::Cursor) {
    MoveCursor(drag_cursor_, point.x());
  } else if (drag_ == Drag::Pan) {
    PanBy(point - drag_start_);
  }
  // Comes after the drag has changed the view, so the read-out is looked up at the new position in
  // the new view.
  SetPointer(point);
  QDialog::mouseMoveEvent(event);
}

void CSimMonitorDialog::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (drag_ == Drag::Zoom && event->button() == Qt::LeftButton) {
    drag_ = Drag::None;
    band_->hide();
    if (IsZoomDrag(drag_start_, point)) {
      ZoomToBand(drag_start_, point);
    } else if (HasTimeAxis()) {
      // Saved before PlaceCursor changes them, so that a double-click can put them back. The
      // cursor goes where the button was pressed, not where it was released.
      cursors_before_click_ = view_.cursors;
      PlaceCursor(drag_start_.x());
    }
    return;
  }
  if (drag_ == Drag::ValueZoom && event->button() == Qt::LeftButton) {
    drag_ = Drag::None;
    band_->hide();
    if (std::abs(point.y() - drag_start_.y()) >= kMinZoomDrag) {
      SetView(ZoomValuesTo(monitor_, width(), height(), view_, drag_start_.y(), point.y()));
    }
    return;
  }
  if (drag_ == Drag::Cursor && event->button() == Qt::LeftButton) {
    drag_ = Drag::None;
    return;
  }
  if (drag_ == Drag::Pan &&
      (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton)) {
    drag_ = Drag::None;
    unsetCursor();
    return;
  }
  QDialog::mouseReleaseEvent(event);
}

void CSimMonitorDialog::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && InPlot(event->position().toPoint())) {
    // Qt delivers the second press of a double-click as this event instead of a press. With no
    // drag set, the release that follows places no further cursor.
    drag_ = Drag::None;
    band_->hide();
    // The double-click's first click placed a cursor that nobody asked for.
    if (cursors_before_click_) {
      CurveView view = view_;
      view.cursors = *cursors_before_click_;
      SetView(view);
    }
    cursors_before_click_.reset();
    ShowWholeRun();
    return;
  }
  // QWidget's default hands a double-click on to mousePressEvent, so a quick second press of the
  // middle button still starts a pan.
  QDialog::mouseDoubleClickEvent(event);
}

void CSimMonitorDialog::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // A zoom during a pan would be lost at the next move, because PanBy starts again from the view
  // saved in drag_view_.
  if (delta == 0 || monitor_.record.empty() || drag_ != Drag::None) {
    event->ignore();
    return;
  }
  // Fine-grained wheels send fractions of a notch.
  const double factor = std::pow(kWheelZoom, delta / 120.0);
  if (HasTimeAxis() && (event->modifiers() & Qt::ControlModifier) != 0) {
    SetView(ZoomValuesAbout(monitor_, width(), height(), view_,
                            static_cast<int>(event->position().y()), factor));
  } else {
    ZoomAt(event->position(), factor);
  }
  event->accept();
}

void CSimMonitorDialog::contextMenuEvent(QContextMenuEvent* event) {
  // The menu takes the mouse: a drag under way would never see its release.
  drag_ = Drag::None;
  band_->hide();
  unsetCursor();
  menu_->exec(event->globalPos());
}

void CSimMonitorDialog::leaveEvent(QEvent* event) {
  SetPointer(std::nullopt);
  QDialog::leaveEvent(event);
}

void CSimMonitorDialog::hideEvent(QHideEvent* event) {
  // Cleared without SetPointer, since a hidden window needs no repaint. The old readout_box_ may
  // stay, as it is read only while readout_ is set.
  pointer_.reset();
  readout_.reset();
  drag_ = Drag::None;
  band_->hide();
  unsetCursor();
  QDialog::hideEvent(event);
}

void CSimMonitorDialog::keyPressEvent(QKeyEvent* event) {
  // Esc during a zoom drag drops the range instead of closing the window.
  if (event->key() == Qt::Key_Escape && (drag_ == Drag::Zoom || drag_ == Drag::ValueZoom)) {
    // With the drag gone, the button's later release matches no case in mouseReleaseEvent and does
    // not zoom.
    drag_ = Drag::None;
    band_->hide();
    return;
  }
  // Without buttons a dialog ignores Enter; here it closes the window like Esc.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

std::optional<CSimMonitorDialog::SaveChoice> CSimMonitorDialog::AskSave(
    const QString& caption, const QStringList& filters) {
  if (ask_save_) return ask_save_(caption, filters);
  QFileDialog dialog(this, caption);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  // The suffix follows the filter, so that the overwrite question names the file written.
  auto suffix_of = [](const QString& filter) {
    // Takes the first pattern's extension: "PNG 图片 (*.png)" gives "png", and a filter with "(*.jpg
    // *.jpeg)" would give "jpg". A filter without "*." gives an empty suffix.
    const int star = filter.indexOf("*.");
    return star < 0 ? QString() : filter.mid(star + 2).section(')', 0, 0).section(' ', 0, 0);
  };
  dialog.setDefaultSuffix(suffix_of(filters.value(0)));
  connect(&dialog, &QFileDialog::filterSelected, &dialog,
          [&](const QString& filter) { dialog.setDefaultSuffix(suffix_of(filter)); });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // The index is -1 if the dialog's filter is not in the list; AskAndExportPicture then falls back
  // to SVG.
  return SaveChoice{dialog.selectedFiles().first(),
                    static_cast<int>(filters.indexOf(dialog.selectedNameFilter()))};
}

void CSimMonitorDialog::ReportExportFailure(const QString& what, const QString& reason) {
  QMessageBox::warning(this, "tarn", what + "\n" + reason, QMessageBox::Ok);
}

void CSimMonitorDialog::AskAndExportCsv() {
  const auto choice = AskSave("导出数据(CSV)", {"CSV 文件 (*.csv)"});
  if (choice && !choice->path.isEmpty()) ExportCsv(choice->path);
}

void CSimMonitorDialog::AskAndExportPicture() {
  const auto choice = AskSave("导出图片", {"SVG 图片 (*.svg)", "PNG 图片 (*.png)"});
  if (!choice || choice->path.isEmpty()) return;
  // The name's extension decides; a name without a known one takes the filter's format.
  const QString suffix = QFileInfo(choice->path).suffix().toLower();
  // Example: "run.PNG" is written as PNG even under the SVG filter, while "run.v2" has no known
  // extension and follows the filter.
  PictureFormat format = choice->filter == 1 ? PictureFormat::Png : PictureFormat::Svg;
  if (suffix == "png") format = PictureFormat::Png;
  if (suffix == "svg") format = PictureFormat::Svg;
  ExportPicture(choice->path, format);
}

bool CSimMonitorDialog::ExportCsv(const QString& path) {
  const MonitorRecord& record = monitor_.record;
  // The range is half-open: last is one past the final visible step.
  const auto [first, last] = VisibleSteps(view_, record.size());
  auto fail = [&](const std::string& reason) {
    ReportExportFailure("导出数据失败\n" + path, QString::fromStdString(reason));
    return false;
  };
  AtomicFileWriter writer(LocalPath(path));
  if (!writer.Open()) return fail(writer.reason());

  // Rows go out a chunk at a time, so an export needs no copy of the data.
  std::string chunk = MonitorCsvHeader(monitor_);
  std::vector<double> row(record.curve_count());
  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<QProgressDialog> progress;
  bool written = true;
  for (std::size_t k = first; k < last && written; ++k) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = record.Value(i, k);
    if (ExportsStep(k)) AppendMonitorCsvRow(chunk, record.Time(k), row.data(), row.size());
    // Counts steps looked at, not rows written, so the cancel button is still served when
    // ExportsStep skips many rows. Of 10000 steps, two chunks of 4096 go out here and the
    // remaining 1808 after the loop.
    if ((k - first + 1) % kRowsPerChunk != 0) continue;
    written = writer.Write(chunk);
    chunk.clear();
    if (!progress && clock.elapsed() >= progress_delay_ms_) {
      progress =
          std::make_unique<QProgressDialog>("正在导出数据……", "取消", 0, kProgressSteps, this);
      progress->setWindowTitle("tarn");
      // Nothing else may change the record or its block while the rows are read.
      progress->setWindowModality(Qt::ApplicationModal);
      // The delay was already measured with the clock above, so the dialog must not wait again.
      // Closing and resetting by itself are turned off because the last chunk and the commit may
      // still follow when the bar is full.
      progress->setMinimumDuration(0);
      progress->setAutoClose(false);
      progress->setAutoReset(false);
      progress->show();
    }
    if (progress) {
      const double done = static_cast<double>(k + 1 - first) / static_cast<double>(last - first);
      progress->setValue(static_cast<int>(done * kProgressSteps));
      // Lets the dialog paint and take the cancel click.
      QApplication::processEvents();
      // Dropping the writer without Commit leaves the target as it was.
      if (progress->wasCanceled()) return false;
    }
  }
  if (written) writer.Write(chunk);
  // Closed before the commit, so that a failure message does not appear while the
  // application-modal progress dialog is still open.
  progress.reset();
  // Commit reports a failed write with the system's reason, and leaves the target alone.
  if (!writer.Commit()) return fail(writer.reason());
  return true;
}

bool CSimMonitorDialog::ExportPicture(const QString& path, PictureFormat format) {
  const int w = width();
  const int h = height();
  // Drawn afresh rather than taken from the kept pixmap, so the export has the window's logical
  // size whatever the screen's pixel ratio, and both formats come from the same list.
  const DisplayList list = DrawPicture(w, h);
  std::string data;
  QString reason;
  if (format == PictureFormat::Svg) {
    data = DisplayListToSvg(list, w, h);
  } else {
    // The white surface of the SVG, pixel for pixel.
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font());
    PaintDisplayList(painter, list);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) reason = "无法编码 PNG 图片";
    data = bytes.toStdString();
  }
  // The file is written only if encoding gave no error; otherwise the encoding error is the reason
  // reported and the path is not touched.
  if (reason.isEmpty() && WriteWhole(path, data, reason)) return true;
  ReportExportFailure("导出图片失败\n" + path, reason);
  return false;
}

}  // namespace tarn
