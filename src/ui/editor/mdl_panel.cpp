/*
 * Shows a model in a scrollable, zoomable area and turns mouse, wheel, key and drag events into
 * calls to the editor. view_ holds the scroll position and the zoom and converts viewport pixels
 * to model units; editor_ holds the selection and the running gesture and works in model units.
 * Code that moves or zooms the view calls ViewChanged, which passes the zoom to the editor,
 * updates the scroll bars and carries a running gesture along. While fit_until_used_ is set, a
 * resize fits the whole model again; using the view clears it.
 */
#include "ui/editor/mdl_panel.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "editor/panel_drawing.h"
#include "ui/editor/com_def_dialog.h"
#include "ui/palette/entry_mime.h"
#include "ui/widgets/display_painter.h"

namespace tarn {

namespace {

// A drag this close to an edge of the view (in pixels), or beyond it, scrolls the view along.
constexpr double kEdgeBand = 24;
constexpr int kAutoScrollMs = 30;
// Pixels per step. At one step every 30 ms this limit comes to about 2000 pixels a second.
constexpr int kMaxAutoScroll = 60;
// Pixels per step of a scroll bar's arrows, and per line of a wheel's turn.
constexpr int kScrollStep = 20;
// Below this zoom the blocks are drawn as outlines: their texts and arrowheads would be a few
// pixels large.
constexpr double kDetailsZoom = 0.3;
// The object names of the popup menu's commands.
constexpr char kDefinePropertiesId[] = "32779";
constexpr char kVariablesId[] = "32773";

PointF ToPointF(const QPointF& p) {
  return {p.x(), p.y()};
}

// The pointer's shape over a resize handle: the directions that handle drags.
Qt::CursorShape HandleCursor(Handle handle) {
  switch (handle) {
    case Handle::TopLeft:
    case Handle::BottomRight:
      return Qt::SizeFDiagCursor;
    case Handle::TopRight:
    case Handle::BottomLeft:
      return Qt::SizeBDiagCursor;
    case Handle::Top:
    case Handle::Bottom:
      return Qt::SizeVerCursor;
    case Handle::Left:
    case Handle::Right:
      return Qt::SizeHorCursor;
  }
  return Qt::ArrowCursor;
}

// The view counts in 64 bits but scroll bars take int. Stopping at 2^30, half of int's range,
// leaves room for adding a page step without overflow.
int ToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, -(1LL << 30), 1LL << 30));
}

}  // namespace

CMdlPanel::CMdlPanel(SimModel& model, CommandHistory& history, Frontend& frontend,
                     const ComponentLibrary& library, QWidget* parent)
    : QAbstractScrollArea(parent),
      model_(model),
      history_(history),
      frontend_(frontend),
      library_(library),
      editor_(model, history, frontend) {
  setObjectName("CMdlPanel");
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  // For the pointer's shape over the resize handles.
  viewport()->setMouseTracking(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // The viewport paints its own white background. Not filled by Qt, it is not opaque, so that a
  // repaint asked of the panel itself (after an undo, say) repaints it too.
  viewport()->setAutoFillBackground(false);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::Base, Qt::white);
  setPalette(p);
  horizontalScrollBar()->setSingleStep(kScrollStep);
  verticalScrollBar()->setSingleStep(kScrollStep);
  // The signal comes from actions on the bar, not from setValue, so SyncScrollBars does not end
  // the fitting.
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    // The user moving a bar is a use of the view.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this] { fit_until_used_ = false; });
  }
  // An edit may change the extent of the drawing, so the scroll range is brought up to date before
  // the repaint.
  editor_.on_changed = [this] {
    fit_until_used_ = false;
    ContentChanged();
    viewport()->update();
  };
  auto_scroll_.setInterval(kAutoScrollMs);
  connect(&auto_scroll_, &QTimer::timeout, this, &CMdlPanel::AutoScrollStep);
  view_.SetSize(viewport()->width(), viewport()->height());
  ContentChanged();

  popup_ = new QMenu("PopMenu", this);
  popup_->setObjectName("131");
  QAction* define = popup_->addAction("定义模块属性(&R)");
  define->setObjectName(kDefinePropertiesId);
  connect(define, &QAction::triggered, this, &CMdlPanel::OnDefineProperties);
  QAction* variables = popup_->addAction("输入输出参数(&I)");
  variables->setObjectName(kVariablesId);
  connect(variables, &QAction::triggered, this, &CMdlPanel::OnVariables);
}

void CMdlPanel::SelectionChanged() const {
  if (on_selection_changed) on_selection_changed();
}

Point CMdlPanel::ModelPoint(QPointF viewport_position) const {
  return view_.ToModel(ToPointF(viewport_position));
}

QPointF CMdlPanel::ViewportPoint(PointF model) const {
  const PointF v = view_.ToView(model);
  return {v.x, v.y};
}

// Gives nothing for a position outside the viewport, such as one over a scroll bar.
std::optional<Point> CMdlPanel::ModelPointAt(QPoint global) const {
  const QPoint local = viewport()->mapFromGlobal(global);
  if (!viewport()->rect().contains(local)) return std::nullopt;
  return ModelPoint(local);
}

// The revision is noted even when the bounds are the same; otherwise paintEvent would find it
// outdated and ask for another update at each repaint.
void CMdlPanel::ContentChanged() {
  content_revision_ = model_.revision();
  const std::optional<Rect> bounds = DrawingBounds(model_);
  if (bounds == view_.content()) return;
  view_.SetContent(bounds);
  SyncScrollBars();
}

// Copies the view's state into the bars. Setting a range or a value calls scrollContentsBy, and
// syncing_ tells it to repaint only. Without the flag, a range that cuts off a bar's old value
// would write that value back into the view, along with the other bar's outdated one.
void CMdlPanel::SyncScrollBars() {
  const PanelView::Range range = view_.ScrollRange();
  syncing_ = true;
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  h->setPageStep(std::max(view_.width(), 1));
  v->setPageStep(std::max(view_.height(), 1));
  h->setRange(ToInt(range.min_x), ToInt(range.max_x));
  v->setRange(ToInt(range.min_y), ToInt(range.max_y));
  h->setValue(ToInt(view_.scroll_x()));
  v->setValue(ToInt(view_.scroll_y()));
  syncing_ = false;
}

void CMdlPanel::ZoomMayHaveChanged() {
  if (view_.zoom() == told_zoom_) return;
  // Noted before the callback runs, so a callback that leads back here at the same zoom is not
  // called again.
  told_zoom_ = view_.zoom();
  if (on_zoom_changed) on_zoom_changed();
}

// The plane can move under a pointer that stands still, so a running gesture gets the last pointer
// position again, now at another model point. At zoom 2, scrolling by 40 pixels shifts that point
// by 20 units. The editor's scale is set first, so the gesture works with the new zoom.
void CMdlPanel::ViewChanged() {
  editor_.scale = view_.zoom();
  ZoomMayHaveChanged();
  SyncScrollBars();
  if (editor_.InGesture() && editor_.MouseMove(ModelPoint(pointer_), left_only_)) {
    ContentChanged();
  }
  viewport()->update();
}

void CMdlPanel::scrollContentsBy(int, int) {
  if (!syncing_) {
    // A scroll bar moved.
    view_.ScrollTo(horizontalScrollBar()->value(), verticalScrollBar()->value());
    ViewChanged();
    return;
  }
  viewport()->update();
}

void CMdlPanel::resizeEvent(QResizeEvent*) {
  // The view takes the new size first, so that fitting uses it.
  view_.SetSize(viewport()->width(), viewport()->height());
  if (fit_until_used_) {
    view_.ShowWhole();
    editor_.scale = view_.zoom();
    ZoomMayHaveChanged();
  }
  SyncScrollBars();
  viewport()->update();
}

void CMdlPanel::ZoomAt(double zoom, QPointF anchor) {
  fit_until_used_ = false;
  view_.ZoomAt(zoom, ToPointF(anchor));
  ViewChanged();
}

void CMdlPanel::ZoomIn() {
  fit_until_used_ = false;
  if (view_.ZoomIn(view_.Centre())) ViewChanged();
}

void CMdlPanel::ZoomOut() {
  fit_until_used_ = false;
  if (view_.ZoomOut(view_.Centre())) ViewChanged();
}

void CMdlPanel::ActualSize() {
  ZoomAt(1.0, QPointF(view_.width() / 2.0, view_.height() / 2.0));
}

// Fits once and leaves later resizes alone, whereas ShowWholeModel sets the flag that repeats the
// fit.
void CMdlPanel::FitToWindow() {
  fit_until_used_ = false;
  ContentChanged();
  view_.Fit();
  ViewChanged();
}

// Leaves the view alone when the area is fully shown; otherwise centres the area at the present
// zoom. The content is refreshed before scrolling, so the scroll range covers the current drawing.
void CMdlPanel::EnsureVisible(const Rect& area) {
  const Rect shown = view_.Visible();
  if (shown.left <= area.left && area.right <= shown.right && shown.top <= area.top &&
      area.bottom <= shown.bottom) {
    return;
  }
  fit_until_used_ = false;
  ContentChanged();
  const double zoom = view_.zoom();
  // The area's centre in pixels less half the view. For an area from 100 to 300 at zoom 2 in a
  // view 500 wide: 200 * 2 - 250 = 150. Converting to double first keeps the sum from overflowing.
  const double x = (static_cast<double>(area.left) + area.right) / 2 * zoom - view_.width() / 2.0;
  const double y = (static_cast<double>(area.top) + area.bottom) / 2 * zoom - view_.height() / 2.0;
  view_.ScrollTo(std::llround(x), std::llround(y));
  ViewChanged();
}

void CMdlPanel::ShowWholeModel() {
  view_.SetSize(viewport()->width(), viewport()->height());
  content_revision_ = model_.revision();
  view_.SetContent(DrawingBounds(model_));
  view_.ShowWhole();
  fit_until_used_ = true;
  ViewChanged();
}

void CMdlPanel::paintEvent(QPaintEvent*) {
  // Undo, redo and a new model change the drawing without the editor; the plane follows.
  if (model_.revision() != content_revision_) {
    // Queued because the update sets the scroll bars and can ask for a repaint, which must not
    // happen inside a paint event. With the panel as context, the call is dropped if the panel is
    // destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { ContentChanged(); }, Qt::QueuedConnection);
  }
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), Qt::white);
  // The scroll position is in pixels, so the shift comes before the scale: a model x of 80 at zoom
  // 2 and scroll 100 lands at 80 * 2 - 100 = 60. What is drawn below is given in model units.
  painter.translate(-static_cast<double>(view_.scroll_x()), -static_cast<double>(view_.scroll_y()));
  painter.scale(view_.zoom(), view_.zoom());
  PanelDrawOptions options;
  options.visible = view_.Visible();
  options.details = view_.zoom() >= kDetailsZoom;
  options.index = &editor_.index();  // the index the gestures hit-test by
  options.dash_delayed = dash_delayed_lines;
  options.port_names = port_names;
  options.handles = editor_.ResizableBlock();
  options.handle_size = editor_.HandleSize();
  PaintDisplayList(painter, DrawModel(model_, options));
  if (const auto band = editor_.RubberBand()) {
    DisplayList overlay;
    overlay.Polyline(*band, kBlack);
    PaintDisplayList(painter, overlay);
  }
  if (const auto box = editor_.SelectionBox()) {
    QPen pen(Qt::black, 0, Qt::DotLine);  // one pixel at any zoom
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(box->left, box->top, box->Width(), box->Height()));
  }
}

void CMdlPanel::mousePressEvent(QMouseEvent* event) {
  fit_until_used_ = false;
  setFocus(Qt::MouseFocusReason);
  const Point p = ModelPoint(event->position());
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  editor_.scale = view_.zoom();
  if (event->button() == Qt::LeftButton) {
    pointer_ = event->position();
    // Kept along with the pointer's position, because ViewChanged repeats the move without a mouse
    // event to ask.
    left_only_ = !shift && !ctrl;
    if (editor_.LeftButtonDown(p, shift, ctrl)) viewport()->update();
    SelectionChanged();
  } else if (event->button() == Qt::MiddleButton) {
    // A pan cannot start in the middle of an editing gesture.
    if (editor_.InGesture()) return;
    pan_from_ = event->position();
    viewport()->setCursor(Qt::ClosedHandCursor);
  } else if (event->button() == Qt::RightButton) {
    // The menu opens over a block only. popup() returns at once; the commands ask the editor for
    // the block when they run.
    if (editor_.RightButtonDown(p) != nullptr) {
      viewport()->update();
      SelectionChanged();
      popup_->popup(event->globalPosition().toPoint());
    }
  }
}

void CMdlPanel::mouseMoveEvent(QMouseEvent* event) {
  if (pan_from_) {
    // Each move is measured from the one before. The view scrolls against the pointer, so the
    // drawing follows the hand.
    const QPointF by = event->position() - *pan_from_;
    pan_from_ = event->position();
    view_.ScrollBy(-std::llround(by.x()), -std::llround(by.y()));
    ViewChanged();
    return;
  }
  // With no button down, a move just sets the pointer's shape over the resize handles.
  if (event->buttons() == Qt::NoButton) {
    const std::optional<Handle> handle = editor_.HandleAt(ModelPoint(event->position()));
    if (handle) {
      viewport()->setCursor(HandleCursor(*handle));
    } else {
      viewport()->unsetCursor();
    }
    return;
  }
  // Read anew at each move, so pressing or letting go of Shift or Ctrl during a drag takes effect.
  left_only_ = event->buttons() == Qt::LeftButton &&
               (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) == 0;
  pointer_ = event->position();
  if (editor_.MouseMove(ModelPoint(pointer_), left_only_)) viewport()->update();
  FollowPointer(pointer_);
}

void CMdlPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && pan_from_) {
    pan_from_.reset();
    viewport()->unsetCursor();
    return;
  }
  if (event->button() == Qt::LeftButton) {
    auto_scroll_.stop();
    if (editor_.LeftButtonUp()) viewport()->update();
  }
  SelectionChanged();
}

void CMdlPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The press before it has selected the block already.
  if (editor_.DoubleClick(ModelPoint(event->position()))) viewport()->update();
}

void CMdlPanel::wheelEvent(QWheelEvent* event) {
  fit_until_used_ = false;
  event->accept();
  if (event->modifiers() & Qt::ControlModifier) {
    // One zoom step per notch; finer wheels add up to one.
    wheel_zoom_ += event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // A notch is 120 units and the rest is carried over: three turns of 50 make 150, which gives
    // one step and leaves 30.
    bool zoomed = false;
    for (; wheel_zoom_ >= 120; wheel_zoom_ -= 120)
      zoomed |= view_.ZoomIn(ToPointF(event->position()));
    for (; wheel_zoom_ <= -120; wheel_zoom_ += 120) {
      zoomed |= view_.ZoomOut(ToPointF(event->position()));
    }
    if (zoomed) ViewChanged();
    return;
  }
  QPointF by = event->pixelDelta();
  // Without a pixel distance from the device, the turn is converted: one notch at three lines per
  // notch is 1 * 3 * 20 = 60 pixels.
  if (by.isNull()) {
    by = QPointF(event->angleDelta()) / 120.0 * QApplication::wheelScrollLines() * kScrollStep;
  }
  // Shift turns a vertical wheel sideways.
  if ((event->modifiers() & Qt::ShiftModifier) && by.x() == 0) by = QPointF(by.y(), 0);
  if (by.isNull()) return;
  view_.ScrollBy(-std::llround(by.x()), -std::llround(by.y()));
  ViewChanged();
}

void CMdlPanel::keyPressEvent(QKeyEvent* event) {
  fit_until_used_ = false;
  // Arrows and Delete on the keypad carry an extra modifier; without it they act like the main
  // keys.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
    editor_.DeleteKey();
    viewport()->update();
    SelectionChanged();
    return;
  }
  int dx = 0, dy = 0;
  switch (event->key()) {
    case Qt::Key_Left:
      dx = -1;
      break;
    case Qt::Key_Right:
      dx = 1;
      break;
    case Qt::Key_Up:
      dy = -1;
      break;
    case Qt::Key_Down:
      dy = 1;
      break;
    default:
      break;
  }
  if ((dx != 0 || dy != 0) && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) &&
      editor_.HasSelection()) {
    // Shift: ten units. Without a selection the keys scroll the view.
    const int step = modifiers == Qt::ShiftModifier ? 10 : 1;
    if (editor_.Nudge(dx * step, dy * step, event->isAutoRepeat(),
                      std::chrono::steady_clock::now())) {
      viewport()->update();
    }
    // The key is used up even when nothing moved, so the view does not scroll while something is
    // selected.
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void CMdlPanel::OnDefineProperties() {
  TarnComponent* block = editor_.ContextBlock();
  if (block == nullptr) return;
  editor_.EditProperties(*block);
  viewport()->update();
}

void CMdlPanel::OnVariables() {
  TarnComponent* block = editor_.ContextBlock();
  if (block == nullptr) return;
  // These edits go through the dialog's own VariableEditing, not through editor_, so the repaint
  // is asked for here; paintEvent then compares the revision and lets the scroll range follow.
  CComInfoDialog dialog(frontend_, history_, &model_, *block, window());
  dialog.on_changed = [this] { viewport()->update(); };
  dialog.exec();
  viewport()->update();
}

// Gives the pixels to scroll per step on each axis: zero in the middle, negative near the left or
// top, and faster the deeper the pointer is in the band or past the edge. In a view 400 wide, x =
// 10 is 14 deep and gives -(2 + 7) = -9; x = 440 is 64 deep and gives 2 + 32 = 34. The limit of 60
// is reached at a depth of 116.
QPoint CMdlPanel::EdgeSpeed(QPointF position) const {
  const auto speed = [](double at, double size) {
    const auto ramp = [](double depth) {
      return std::min(kMaxAutoScroll, 2 + static_cast<int>(depth / 2));
    };
    if (at < kEdgeBand) return -ramp(kEdgeBand - at);
    if (at > size - kEdgeBand) return ramp(at - (size - kEdgeBand));
    return 0;
  };
  return {speed(position.x(), view_.width()), speed(position.y(), view_.height())};
}

void CMdlPanel::FollowPointer(QPointF position) {
  pointer_ = position;
  const bool dragging = editor_.InGesture() || dragging_over_;
  if (dragging && !EdgeSpeed(position).isNull()) {
    // Starting a running timer begins its interval again, so a pointer that keeps moving would
    // hold off the next step.
    if (!auto_scroll_.isActive()) auto_scroll_.start();
  } else {
    auto_scroll_.stop();
  }
}

void CMdlPanel::AutoScrollStep() {
  const QPoint speed = EdgeSpeed(pointer_);
  // Checked again at each step, since a gesture can end without a mouse move that would stop the
  // timer.
  if ((!editor_.InGesture() && !dragging_over_) || speed.isNull()) {
    auto_scroll_.stop();
    return;
  }
  // The step counts as blocked only if neither axis moved. The timer then keeps running, so
  // scrolling resumes if the pointer goes to another edge.
  const std::int64_t x = view_.scroll_x(), y = view_.scroll_y();
  view_.ScrollBy(speed.x(), speed.y());
  if (view_.scroll_x() == x && view_.scroll_y() == y) return;  // at the end of the plane
  ViewChanged();
}

void CMdlPanel::dragEnterEvent(QDragEnterEvent* event) {
  // Qt sends the moves and the drop only after the enter event is accepted, so dragMoveEvent need
  // not look at the data again.
  if (EntryFromMime(library_, event->mimeData()) != nullptr) {
    event->acceptProposedAction();
    dragging_over_ = true;
  }
}

void CMdlPanel::dragMoveEvent(QDragMoveEvent* event) {
  event->acceptProposedAction();
  FollowPointer(event->position());
}

void CMdlPanel::dragLeaveEvent(QDragLeaveEvent*) {
  dragging_over_ = false;
  auto_scroll_.stop();
}

void CMdlPanel::dropEvent(QDropEvent* event) {
  // A drop is not followed by a leave event, so the drag state is cleared here as well, before the
  // data is looked at.
  dragging_over_ = false;
  auto_scroll_.stop();
  const LibraryEntry* entry = EntryFromMime(library_, event->mimeData());
  if (entry == nullptr) return;
  event->acceptProposedAction();
  editor_.DropBlock(CreateBlockFromEntry(*entry, ModelPoint(event->position()), frontend_));
}

}  // namespace tarn
