#include "conn_line.h"

namespace tarn {

void ConnLine::ResetRoute() {
  // Integer division truncates toward zero, also for negative sums.
  const std::int32_t d = end_point.x - start_point.x;
  if (d > 40) {
    break1x = (start_point.x + end_point.x) / 2;
    break2y = -1;
  } else {
    break1x = start_point.x + 20;
    break2y = (start_point.y + end_point.y) / 2;
    break3x = end_point.x - 20;
  }
}

}  // namespace tarn
