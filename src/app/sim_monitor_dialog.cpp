/*
 * Shows a monitor's curves in a window of their own, with a box of values beside the pointer.
 * Mouse events only change the stored pointer position; the read-out is worked out from it anew
 * whenever it is needed, so it follows the current data and window size. Painting draws the curves
 * first and the box over them.
 */
#include "app/sim_monitor_dialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/display_painter.h"

namespace tarn {

namespace {

constexpr int kPointerOffset = 14;
constexpr int kPadding = 4;

QStringList ReadoutLines(const MonitorReadout& readout) {
  QStringList lines;
  for (const std::string& line : readout.Lines()) lines << QString::fromStdString(line);
  return lines;
}

}  // namespace

CSimMonitorDialog::CSimMonitorDialog(const Tarn_output_monitor& monitor)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      monitor_(monitor) {
  setObjectName("136");
  setWindowTitle("仿真曲线");
  // An open curve window must not keep the program running once the main window is closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Qt reports moves without a pressed button only when tracking is on, and the read-out depends
  // on them.
  setMouseTracking(true);
  resize(kCurveWindowWidth, kCurveWindowHeight);
}

void CSimMonitorDialog::Refresh() {
  update();
}

std::optional<MonitorReadout> CSimMonitorDialog::readout() const {
  if (!pointer_) return std::nullopt;
  return ReadMonitorAt(monitor_, width(), height(), {pointer_->x(), pointer_->y()});
}

void CSimMonitorDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintDisplayList(painter, DrawMonitorCurves(monitor_, width(), height()));
  const auto shown = readout();
  if (!shown) return;
  const QRect box = ReadoutBox(*shown);
  painter.setPen(Qt::black);
  painter.setBrush(QColor(255, 255, 225));
  // Drawn one pixel smaller, because the outline would otherwise run outside the box that
  // SetPointer asks to repaint.
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  painter.drawText(box.adjusted(kPadding, kPadding, -kPadding, -kPadding),
                   Qt::AlignLeft | Qt::AlignTop, ReadoutLines(*shown).join('\n'));
}

// Needs pointer_ to be set, which holds for callers that first got a value from readout().
QRect CSimMonitorDialog::ReadoutBox(const MonitorReadout& readout) const {
  const QSize text =
      fontMetrics().size(0, ReadoutLines(readout).join('\n')) + QSize(2 * kPadding, 2 * kPadding);
  QPoint corner = *pointer_ + QPoint(kPointerOffset, kPointerOffset);
  // Flips to the pointer's other side when the box would stick out: in a window 400 wide, pointer
  // at 350 and box 80 wide, the right edge would be 444, so the box starts at 256.
  if (corner.x() + text.width() > width()) {
    corner.rx() = pointer_->x() - kPointerOffset - text.width();
  }
  if (corner.y() + text.height() > height()) {
    corner.ry() = pointer_->y() - kPointerOffset - text.height();
  }
  return QRect(QPoint(std::max(corner.x(), 0), std::max(corner.y(), 0)), text);
}

// The old box is computed before pointer_ changes, as its place and content both derive from it.
void CSimMonitorDialog::SetPointer(std::optional<QPoint> pointer) {
  // Only the old and the new box change; the curves under them are repainted from the list.
  if (const auto old = readout()) update(ReadoutBox(*old));
  pointer_ = pointer;
  if (const auto now = readout()) update(ReadoutBox(*now));
}

void CSimMonitorDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  update();
}

void CSimMonitorDialog::mouseMoveEvent(QMouseEvent* event) {
  SetPointer(event->position().toPoint());
  QDialog::mouseMoveEvent(event);
}

void CSimMonitorDialog::leaveEvent(QEvent* event) {
  SetPointer(std::nullopt);
  QDialog::leaveEvent(event);
}

void CSimMonitorDialog::hideEvent(QHideEvent* event) {
  // Otherwise the window would open again with a read-out at the old pointer position.
  pointer_.reset();
  QDialog::hideEvent(event);
}

void CSimMonitorDialog::keyPressEvent(QKeyEvent* event) {
  // Without buttons a dialog ignores Enter; here it closes the window like Esc.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace tarn
