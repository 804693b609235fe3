#pragma once

#include <cstdint>

#include "tarn_component.h"

namespace tarn {

// Base of the built-in kinds: no library to bind, nothing to release, no dialog unless the kind
// has settings.
class BuiltinComponent : public TarnComponent {
 public:
  int Init(const RunContext&) override { return 1; }
  int Release() override { return 1; }
  int EditProperties(Frontend&) override { return 1; }

 protected:
  BuiltinComponent(std::int32_t min_in, std::int32_t max_in, std::int32_t min_out,
                   std::int32_t max_out) {
    min_inputs = min_in;
    max_inputs = max_in;
    min_outputs = min_out;
    max_outputs = max_out;
  }
};

}  // namespace tarn
