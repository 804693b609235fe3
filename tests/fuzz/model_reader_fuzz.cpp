// libFuzzer target: the model file reader on arbitrary bytes must refuse cleanly or load.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/sim_model.h"
#include "model_file/model_reader.h"
#include "model_file/model_writer.h"
#include "support/recording_frontend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarn::testing::RecordingFrontend frontend;
  tarn::SimModel model;
  tarn::SimSettings settings;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (tarn::LoadModelText(frontend, text, model, settings) == 1) {
    // Whatever loads must write out and load again.
    const std::string saved = tarn::ModelFileText(model, settings);
    tarn::SimModel again;
    if (tarn::LoadModelText(frontend, saved, again, settings) != 1) __builtin_trap();
  } else if (frontend.messages.empty()) {
    __builtin_trap();  // a refusal without a message
  }
  return 0;
}
