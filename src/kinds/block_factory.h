#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "model/tarn_component.h"

namespace tarn {

// A new block of the kind the type code selects, with that kind's defaults and no variables.
// Codes without a built-in kind give a Tarn_user_block, backed by a user library; so does a
// code of the reserved range with a library path (kinds.h).
std::unique_ptr<TarnComponent> CreateBlock(std::int32_t type, std::string_view dll_path = {});

}  // namespace tarn
