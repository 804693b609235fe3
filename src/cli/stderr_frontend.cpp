#include "stderr_frontend.h"

#include <cstdio>

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
extern char** environ;
#endif

#include "base/text_format.h"
#include "sim/result_file.h"

namespace tarn {

#if !defined(_WIN32)
namespace {

constexpr char kOpener[] = "xdg-open";

// `name` in the folders of PATH, or of the system's default path when there is no PATH. Unlike
// the shell, an empty entry is no folder: a program lying in the current folder is not started
// because PATH is empty or ends in ':'.
std::optional<std::string> FindOnPath(const std::string& name) {
  std::string folders;
  if (const char* path = std::getenv("PATH")) {
    folders = path;
  } else if (const std::size_t size = confstr(_CS_PATH, nullptr, 0); size > 1) {
    folders.resize(size);
    confstr(_CS_PATH, folders.data(), size);
    folders.resize(size - 1);
  }
  for (std::size_t begin = 0; begin <= folders.size();) {
    std::size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    if (end > begin) {
      const std::string candidate = folders.substr(begin, end - begin) + "/" + name;
      struct stat info {};
      if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    begin = end + 1;
  }
  return std::nullopt;
}

// Starts the opener without waiting for it: 0, or the error that kept it from starting.
int StartOpener(const std::string& program, const std::string& path) {
  // The path goes to the opener as one argument; no shell sees it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string name = kOpener;
  std::string argument = path;
  char* argv[] = {name.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const DefaultFileSizeSignal for_the_opener;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

}  // namespace
#endif

StderrFrontend::StderrFrontend(bool open_files, bool progress,
                               const volatile std::sig_atomic_t* stop)
    : open_files_(open_files), progress_(progress), stop_(stop) {}

void StderrFrontend::ShowMessage(const std::string& text) {
  ClearProgress();
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// Silent unless there is no opener: once started, how the file fares is the opener's business.
// Openers are not waited for: tarn-run ends soon after its one run, and the system then takes
// over those still running and clears away those that have ended.
void StderrFrontend::OpenInAssociatedApp(const std::string& path) {
  if (!open_files_) return;
#if !defined(_WIN32)
  const std::optional<std::string> opener = FindOnPath(kOpener);
  // ENOENT: gone since it was found.
  if (!opener || StartOpener(*opener, path) == ENOENT) ShowMessage(NoOpenerMessage(path));
#endif
}

void StderrFrontend::OnRunStart(const SimSettings&) {
  run_start_ = last_progress_ = std::chrono::steady_clock::now();
  steps_since_check_ = 0;
}

bool StderrFrontend::OnRunStep(double time) {
  // Tested ahead of the throttling below, so a stop request is seen at every step, even with
  // progress off.
  if (stop_ != nullptr && *stop_ != 0) return false;
  // The clock is read only at every 1024th step, which keeps the cost per step low.
  if (!progress_ || ++steps_since_check_ < 1024) return true;
  steps_since_check_ = 0;
  using namespace std::chrono_literals;
  const auto now = std::chrono::steady_clock::now();
  // A run shorter than 500 ms shows no progress line, and redraws are at least 200 ms apart: after
  // one at 510 ms, a check at 650 ms draws nothing and one at 720 ms does.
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
  // Without a drawn line no escape codes are written, so with progress off none reach a redirected
  // standard error.
  if (!progress_shown_) return;
  std::fprintf(stderr, "\r\033[K");
  progress_shown_ = false;
}

}  // namespace tarn
