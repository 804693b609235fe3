#pragma once

#include <cstdint>

#include "model/tarn_component.h"

namespace tarn {

// Base of the built-in kinds: their variable limits, and no dialog unless the kind has settings.
class BuiltinComponent : public TarnComponent {
 public:
  // The kind's settings dialog; nothing for a kind without settings.
  std::optional<BlockProperties> AskProperties(Frontend& frontend) override;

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
