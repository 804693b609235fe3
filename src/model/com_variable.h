#pragma once

#include <cstdint>
#include <string>

#include "base/geometry.h"

namespace tarn {

struct ComVariable {
  std::string name;
  std::int32_t type = 1001;
  // Port reference of the output feeding this input; refilled at the start of every run.
  std::string source;
  double default_value = 0.0;
  Point position;
};

}  // namespace tarn
