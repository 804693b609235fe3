#pragma once

#include <string>

#include "model/tarn_component.h"

namespace tarn {

// C source of a user block function for `block` as it stands: the exported function with the
// block's function name (made a valid C name), and a comment naming each input and output by
// its index.
std::string BlockSkeletonSource(const TarnComponent& block, const std::string& function_name);

// `name` as a C identifier: other characters become '_', a leading digit gets a '_' before it.
std::string CIdentifier(const std::string& name);

}  // namespace tarn
