// libFuzzer target: the fast well-formedness check and expat, configured as the model file reader
// configures it, must agree on every input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "model_file/xml_wellformed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t stopped_at = 0;
  const bool fast = tarn::IsWellFormedXml(text, &stopped_at);
  const tarn::ExpatVerdict expat = tarn::CheckWithExpat(text);
  if (fast != expat.accepted) {
    if (fast) {
      std::fprintf(stderr, "the fast check accepts what expat refuses (error %d at byte %zu)\n",
                   expat.error, expat.offset);
    } else {
      std::fprintf(stderr, "the fast check refuses at byte %zu what expat accepts\n", stopped_at);
    }
    __builtin_trap();
  }
  return 0;
}
