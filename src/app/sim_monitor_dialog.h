#pragma once

#include <QDialog>
#include <optional>

#include "core/curve_drawing.h"
#include "core/tarn_output_monitor.h"

namespace tarn {

// The curve window "仿真曲线" of one monitor block. The block owns it through `curve_window`,
// so it has no Qt parent (Qt would delete it a second time) and is a top-level window of its
// own. Closing it, Esc and Enter only hide it.
class CSimMonitorDialog : public QDialog, public MonitorWindow {
 public:
  explicit CSimMonitorDialog(const Tarn_output_monitor& monitor);

  // Repaints with the block's current data.
  void Refresh();
  // What the read-out box shows for the pointer's last position over the plot.
  std::optional<MonitorReadout> readout() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Where the read-out box goes: beside the pointer, turned inwards at the window's edges.
  QRect ReadoutBox(const MonitorReadout& readout) const;
  void SetPointer(std::optional<QPoint> pointer);

  const Tarn_output_monitor& monitor_;
  std::optional<QPoint> pointer_;
};

}  // namespace tarn
