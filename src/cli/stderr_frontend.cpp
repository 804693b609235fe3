#include "stderr_frontend.h"

#include <cstdio>

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

#include "base/text_format.h"
#include "sim/result_file.h"

namespace tarn {

StderrFrontend::StderrFrontend(bool open_files, bool progress,
                               const volatile std::sig_atomic_t* stop)
    : open_files_(open_files), progress_(progress), stop_(stop) {}

void StderrFrontend::ShowMessage(const std::string& text) {
  ClearProgress();
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void StderrFrontend::OpenInAssociatedApp(const std::string& path) {
  if (!open_files_) return;
#if !defined(_WIN32)
  // The path goes to the opener as one argument; no shell sees it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char opener[] = "xdg-open";
  std::string argument = path;
  char* argv[] = {opener, argument.data(), nullptr};
  pid_t pid = 0;
  const DefaultFileSizeSignal for_the_opener;
  posix_spawnp(&pid, opener, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
#endif
}

void StderrFrontend::OnRunStart(const SimSettings&) {
  run_start_ = last_progress_ = std::chrono::steady_clock::now();
  steps_since_check_ = 0;
}

bool StderrFrontend::OnRunStep(double time) {
  if (stop_ != nullptr && *stop_ != 0) return false;
  if (!progress_ || ++steps_since_check_ < 1024) return true;
  steps_since_check_ = 0;
  using namespace std::chrono_literals;
  const auto now = std::chrono::steady_clock::now();
  if (now - run_start_ < 500ms || now - last_progress_ < 200ms) return true;
  last_progress_ = now;
  std::fprintf(stderr, "\rtime=%s", FormatFixed(time).c_str());
  std::fflush(stderr);
  progress_shown_ = true;
  return true;
}

void StderrFrontend::OnRunEnd() {
  ClearProgress();
}

void StderrFrontend::ClearProgress() {
  if (!progress_shown_) return;
  std::fprintf(stderr, "\r\033[K");
  progress_shown_ = false;
}

}  // namespace tarn
