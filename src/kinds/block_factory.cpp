#include "block_factory.h"

#include "model/component_type.h"
#include "tarn_math.h"
#include "tarn_output_filer.h"
#include "tarn_output_monitor.h"
#include "tarn_sources.h"
#include "tarn_user_block.h"

namespace tarn {

namespace {

std::unique_ptr<TarnComponent> CreateKind(std::int32_t type) {
  switch (type) {
    case kTypeClock:
      return std::make_unique<Tarn_source_clock>();
    case kTypeSine:
      return std::make_unique<Tarn_source_sin>();
    case kTypeCosine:
      return std::make_unique<Tarn_source_cos>();
    case kTypeConstant:
      return std::make_unique<Tarn_source_const>();
    case kTypeStep:
      return std::make_unique<Tarn_source_step>();
    case kTypeSum:
      return std::make_unique<Tarn_math_add>();
    case kTypeProduct:
      return std::make_unique<Tarn_math_multiply>();
    case kTypeReciprocal:
      return std::make_unique<Tarn_math_reciprocal>();
    case kTypeFileOutput:
      return std::make_unique<Tarn_output_filer>();
    case kTypeMonitor:
      return std::make_unique<Tarn_output_monitor>();
    default:
      return std::make_unique<Tarn_user_block>();
  }
}

}  // namespace

std::unique_ptr<TarnComponent> CreateBlock(std::int32_t type) {
  auto block = CreateKind(type);
  block->type = type;
  return block;
}

}  // namespace tarn
