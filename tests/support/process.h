#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarn::testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when a signal ended the program
  int signal = 0;      // the signal that ended it, or 0
  std::string out;
  std::string err;
};

// A program running in `cwd` with both output streams collected in files there. Optionally
// with its address space limited to `address_space_limit` bytes.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& args, const std::string& cwd,
               rlim_t address_space_limit = 0)
      : out_path_(cwd + "/.stdout"), err_path_(cwd + "/.stderr") {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      if (address_space_limit != 0) {
        const rlimit limit{address_space_limit, address_space_limit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
      }
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~ChildProcess() {
    if (!waited_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int sig) const { kill(pid_, sig); }
  // True while the program has not ended.
  bool Running() {
    if (waited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    Collect(status);
    return false;
  }
  const ProcessResult& Wait() {
    if (!waited_) {
      int status = 0;
      waitpid(pid_, &status, 0);
      Collect(status);
    }
    return result_;
  }

 private:
  void Collect(int status) {
    waited_ = true;
    result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result_.out = ReadFile(out_path_);
    result_.err = ReadFile(err_path_);
    unlink(out_path_.c_str());
    unlink(err_path_.c_str());
  }

  std::string out_path_, err_path_;
  pid_t pid_ = -1;
  bool waited_ = false;
  ProcessResult result_;
};

// Runs a program in `cwd` and collects its exit code and both output streams.
inline ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& cwd) {
  ChildProcess process(args, cwd);
  return process.Wait();
}

}  // namespace tarn::testing
