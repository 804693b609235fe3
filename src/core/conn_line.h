#pragma once

#include <cstdint>
#include <string>

#include "geometry.h"

namespace tarn {

// One connection line from an output to an input, routed orthogonally. A break2y of -1 means
// three segments (break3x unused); anything else five.
struct ConnLine {
  std::string outport;
  std::string inport;
  Point start_point;
  Point end_point;
  std::int32_t break1x = 0;
  std::int32_t break2y = -1;
  std::int32_t break3x = 0;
  std::int32_t selected = 0;
  std::int32_t hit_segment = 0;  // 1..5 after a successful hit test

  bool IsThreeSegment() const { return break2y == -1; }
  // Default route from the two end points.
  void ResetRoute();
};

}  // namespace tarn
