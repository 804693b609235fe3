#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/kind_description.h"

namespace tarn {

// New built-in kinds take their codes from this range. Within it, a block whose dll_path is not
// empty is backed by that library, as any block of another code is; a code of the range that
// this version does not know loads as a library block too, and its run names the code.
inline constexpr std::int32_t kFirstReservedKindCode = 10000;
inline constexpr std::int32_t kLastReservedKindCode = 19999;
constexpr bool IsReservedKindCode(std::int32_t code) {
  return code >= kFirstReservedKindCode && code <= kLastReservedKindCode;
}

// Every built-in kind, in the palette's order.
std::span<const KindDescription* const> Kinds();
// The built-in kind of a block with this code and library path, or nullptr for a block backed
// by a user library.
const KindDescription* FindKind(std::int32_t code, std::string_view dll_path = {});
const KindDescription* FindKindById(std::string_view id);

// A group of the palette and its built-in kinds. Each group comes once, where its first kind
// stands in Kinds(), with its kinds in that order: the palette and the reference agree even
// when a new kind is listed far from the others of its group.
struct KindGroup {
  std::string name;
  std::vector<const KindDescription*> kinds;
};
std::vector<KindGroup> KindGroups();

}  // namespace tarn
