#pragma once

#include <string>

#include "model/kind_description.h"

namespace tarn {

// The reference entry of a kind, in Markdown: its caption and id, group and code, ports,
// settings (type, default, limits, unit, help) and equation. docs/blocks.md is every kind's
// entry; the help of a block shows its kind's.
std::string KindReference(const KindDescription& kind);
// The whole reference: a short introduction, then every built-in kind's entry by group.
std::string BlocksReference();

}  // namespace tarn
