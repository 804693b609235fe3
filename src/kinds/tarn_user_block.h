#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/dynamic_library.h"
#include "model/tarn_component.h"

namespace tarn {

// Signature a user library exports for a block.
extern "C" {
typedef void (*StepFunction)(double time, double step, double* inputs, double* outputs);
}

// A block whose step is a function of a user library: Init loads the library and binds the
// function, Step calls it; the library stays loaded until Release, EndRun or the next Init. A
// block of a reserved code without a library is a built-in kind this version does not know: it
// loads as a library block does, and its Init refuses to run it, naming the code.
class Tarn_user_block : public TarnComponent {
 public:
  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  int Release() override;
  // The block-definition dialog: name, library, function and comment.
  std::optional<BlockProperties> AskProperties(Frontend& frontend) override;
  void EndRun() override;

  const DynamicLibrary& library_handle() const { return library_handle_; }

  // The attributes of the block's "special" element as the file gave them, written back as
  // they were: a kind of a later version keeps its settings through a save by this one.
  std::vector<std::pair<std::string, std::string>> kept_special;

 private:
  // The components folder that holds the library: the bundled one, else the user's own.
  std::string LibraryFolder(const std::string& app_dir) const;

  DynamicLibrary library_handle_;
  StepFunction step_function_ = nullptr;
};

}  // namespace tarn
