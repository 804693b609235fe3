#pragma once

#include <cstdint>
#include <memory>

#include "model/tarn_component.h"

namespace tarn {

// A new block of the kind the type code selects, with that kind's defaults and no variables.
// Codes without a built-in kind give a Tarn_user_block, backed by a user library.
std::unique_ptr<TarnComponent> CreateBlock(std::int32_t type);

}  // namespace tarn
