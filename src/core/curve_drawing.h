#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display_list.h"

namespace tarn {

class Tarn_output_monitor;

// Client size of a curve window when it first opens, and of the pictures tarn-run writes.
inline constexpr int kCurveWindowWidth = 408;
inline constexpr int kCurveWindowHeight = 293;

// What part of a record a picture shows, and how. The whole run is the default.
struct CurveView {
  std::size_t first = 0;  // first step shown
  std::size_t count = 0;  // steps shown from `first`; 0 shows every step of the run
  bool colour = false;    // one colour per curve and a legend naming each input's source
  friend bool operator==(const CurveView&, const CurveView&) = default;
};

// The steps [first, last) a view shows of a record of `size` steps, held inside the record.
std::pair<std::size_t, std::size_t> VisibleSteps(const CurveView& view, std::size_t size);

// The curve window's picture for a client area of `width` by `height` pixels: a frame inset by
// 60 pixels left and right and 50 top and bottom, time labels under its lower corners, the
// scale's labels left of it, the zero line when the scale spans both signs, and every curve in
// red. Parts that would need a negative plot size are left out. A view of part of the run maps
// its steps over the plot's width the same way and scales the value axis to what it shows.
DisplayList DrawMonitorCurves(const Tarn_output_monitor& monitor, int width, int height,
                              const CurveView& view = {});

// What the pointer points at: the recorded step whose x lies nearest to it, its time, and each
// curve's value there, labelled with the input's source.
struct MonitorReadout {
  struct Value {
    std::string label;
    double value = 0.0;
  };
  std::size_t step = 0;
  double time = 0.0;
  std::vector<Value> values;

  // One line for the time, then one per curve.
  std::vector<std::string> Lines() const;
};

// The read-out for a pointer at `pointer` in a client area of `width` by `height`; nothing while
// the pointer is outside the plot's frame or there is nothing to read.
std::optional<MonitorReadout> ReadMonitorAt(const Tarn_output_monitor& monitor, int width,
                                            int height, Point pointer, const CurveView& view = {});

}  // namespace tarn
