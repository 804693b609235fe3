#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/dynamic_library.h"
#include "model/tarn_component.h"
#include "tarn/block.h"

namespace tarn {

// Signature a user library exports for a block.
extern "C" {
typedef void (*StepFunction)(double time, double step, double* inputs, double* outputs);
typedef const tarn_block_type* (*DescribeFunction)(void);
}

// A block whose computation is a user library's. Init loads the library and binds, by the
// function name NAME, either the block description tarn_block_NAME (tarn/block.h: states,
// parameters, init and terminate) or the step function NAME; the library stays loaded until
// Release, EndRun or the next Init. Until Init has bound a description the block has no states
// and every input feeds through. A block of a reserved code without a library is a built-in
// kind this version does not know: it loads as a library block does, and its Init refuses to
// run it, naming the code.
class Tarn_user_block : public TarnComponent {
 public:
  Tarn_user_block() = default;
  // A run that was never ended still gets its terminate.
  ~Tarn_user_block() override;
  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  int Release() override;
  // The block-definition dialog: name, library, function, comment and parameters.
  std::optional<BlockProperties> AskProperties(Frontend& frontend) override;
  // Calls the description's terminate once for the run whose init it called.
  void EndRun() override;

  std::size_t ContinuousStateCount() const override;
  void InitialStates(double* x) const override;
  int Derivatives(double time, const double* x, const double* inputs, double* dx) const override;
  std::size_t DiscreteStateCount() const override;
  double SampleTime() const override;
  void InitialDiscreteStates(double* xd) const override;
  int Update(double time, double* xd, const double* inputs) override;
  int Outputs(double time, const double* x, const double* xd, const double* inputs,
              double* outputs) const override;
  bool DirectFeedthrough(std::size_t index) const override;

  const DynamicLibrary& library_handle() const { return library_handle_; }
  // False for a built-in kind of a later version, whose settings are not parameters.
  bool TakesParameters() const;

  // The attributes of the block's "special" element as the file gave them, written back as
  // they were: a kind of a later version keeps its settings through a save by this one.
  std::vector<std::pair<std::string, std::string>> kept_special;

 private:
  // The components folder that holds the library: the bundled one, else the user's own.
  std::string LibraryFolder(const std::string& app_dir) const;
  // Checks the description `describe` gives against the block and its parameters, then calls
  // its init; false when the run cannot start, which it has said why.
  bool BindDescription(Frontend& frontend, DescribeFunction describe);
  // The parameters' values in the order the description declares them; false when the block
  // has one the description does not declare or a number that is not one.
  bool BindParameters(Frontend& frontend, const tarn_block_type& type);
  // Whether a function of the description succeeded; otherwise it says so, naming the block,
  // the function, the time of the call (for those called during the run) and the library's
  // reason.
  bool Succeeded(int result, const char* function, std::optional<double> time) const;
  // The block's name and library, to begin a message.
  std::string Where() const;

  DynamicLibrary library_handle_;
  StepFunction step_function_ = nullptr;
  // The description bound for this run (a copy: the library's own could change), and what its
  // functions are handed.
  bool described_ = false;
  tarn_block_type type_{};
  std::vector<char> feeds_through_;
  Frontend* frontend_ = nullptr;
  // Whether init was called, and so terminate is due.
  bool initialised_ = false;
  mutable tarn_block handle_{};
  std::string run_name_;
  std::vector<double> numbers_;
  std::vector<std::string> texts_;
  std::vector<const char*> text_pointers_;
  std::vector<double> initial_states_;
  std::vector<double> initial_discrete_;
};

}  // namespace tarn
