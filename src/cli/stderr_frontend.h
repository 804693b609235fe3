#pragma once

#include <chrono>
#include <csignal>
#include <string>

#include "model/headless_frontend.h"

namespace tarn {

// The batch runner's frontend: every message goes to standard error as one line; questions
// and dialogs are answered with Cancel, since nobody is there to answer them. On a terminal a
// long run shows its time on a progress line. A run stops after the step in which `stop`
// (when given) turns non-zero.
class StderrFrontend : public HeadlessFrontend {
 public:
  StderrFrontend(bool open_files, bool progress, const volatile std::sig_atomic_t* stop = nullptr);

  void ShowMessage(const std::string& text) override;
  void OpenInAssociatedApp(const std::string& path) override;

  void OnRunStart(const SimSettings& settings) override;
  bool OnRunStep(double time) override;
  void OnRunEnd() override;

 private:
  void ClearProgress();

  bool open_files_;
  bool progress_;
  const volatile std::sig_atomic_t* stop_;
  bool progress_shown_ = false;
  unsigned steps_since_check_ = 0;
  std::chrono::steady_clock::time_point run_start_;
  std::chrono::steady_clock::time_point last_progress_;
};

}  // namespace tarn
