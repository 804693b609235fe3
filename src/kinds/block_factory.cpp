/*
 * Makes the block for a type code and stamps the code on it, which BuiltinComponent::Description
 * later looks up.
 */
#include "block_factory.h"

#include "kinds.h"
#include "tarn_user_block.h"

namespace tarn {

std::unique_ptr<TarnComponent> CreateBlock(std::int32_t type, std::string_view dll_path) {
  const KindDescription* kind = FindKind(type, dll_path);
  auto block = kind != nullptr ? kind->make() : std::make_unique<Tarn_user_block>();
  block->type = type;
  return block;
}

}  // namespace tarn
