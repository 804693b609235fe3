#include "atomic_file_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#endif

namespace tarn {

namespace fs = std::filesystem;

#if !defined(_WIN32)
namespace {

// The file-creation mask, read without setting it: setting it, even for a moment, would change
// the mode of files that other threads of the process create meanwhile.
mode_t CurrentUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The name Prepare gives an unnamed file of process `pid` beside `target`, without its count.
std::string TemporaryStem(const fs::path& folder, const fs::path& target, long pid) {
  return (folder / ("." + target.filename().string() + "." + std::to_string(pid) + "-")).string();
}

// A save killed between naming its file and renaming it over the target leaves that name; the
// next save of the target removes such names of processes that no longer run.
void RemoveNamesOfKilledSaves(const fs::path& folder, const fs::path& target) {
  // The library's directory iteration may not run out of memory: it is declared not to throw.
  DIR* entries = opendir(folder.c_str());
  if (entries == nullptr) return;
  try {
    const std::string prefix = "." + target.filename().string() + ".";
    while (const dirent* entry = readdir(entries)) {
      const std::string_view name = entry->d_name;
      if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
      const std::string_view rest = name.substr(prefix.size());
      const std::size_t dash = rest.find('-');
      if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size() ||
          rest.find_first_not_of("0123456789-") != std::string_view::npos ||
          rest.find('-', dash + 1) != std::string_view::npos) {
        continue;
      }
      const long pid = std::strtol(rest.data(), nullptr, 10);
      if (pid <= 0 || pid == static_cast<long>(getpid())) continue;
      if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
      unlinkat(dirfd(entries), entry->d_name, 0);
    }
  } catch (const std::bad_alloc&) {
    // Tidying only: a save does not fail for it.
  }
  closedir(entries);
}

}  // namespace
#endif

AtomicFileWriter::AtomicFileWriter(std::string path, WrittenFile kind)
    : path_(std::move(path)), kind_(kind) {}

AtomicFileWriter::~AtomicFileWriter() {
  Discard();
}

Status AtomicFileWriter::Fail(int code) {
  Discard();
  reason_ = code != 0 ? std::strerror(code) : std::strerror(EIO);
  return Status::Failure("无法写入文件：" + path_ + "（" + reason_ + "）");
}

void AtomicFileWriter::Discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

bool AtomicFileWriter::Write(std::string_view data) {
  if (file_ == nullptr || write_error_ != 0) return false;
  if (std::fwrite(data.data(), 1, data.size(), file_) != data.size()) {
    write_error_ = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

Status AtomicFileWriter::Open() {
  std::error_code ec;
  fs::path target(path_);
  // Replace the file a link points to, not the link (a private file replaces the link).
  if (kind_ == WrittenFile::Shared && fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  target_ = target.string();
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
#if defined(_WIN32)
  temp_ = target_ + ".tmp";
  file_ = std::fopen(temp_.c_str(), "wb");
  if (file_ == nullptr) return Fail(errno);
  return {};
#else
  int fd = -1;
#if defined(O_TMPFILE)
  // An unnamed file vanishes with the program; it gets a name only at Commit.
  fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  // File systems without unnamed files say so in one of these ways; other errors are real.
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return Fail(errno);
  }
#endif
  if (fd < 0) {
    temp_ = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    fd = mkstemp(temp_.data());
    if (fd < 0) {
      const int code = errno;
      temp_.clear();
      return Fail(code);
    }
  }
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int code = errno;
    close(fd);
    return Fail(code);
  }
  return {};
#endif
}

Status AtomicFileWriter::Prepare() {
  if (prepared_) return {};
  if (file_ == nullptr || write_error_ != 0) return Fail(write_error_);
  if (std::fflush(file_) != 0) return Fail(errno);
#if !defined(_WIN32)
  const int fd = fileno(file_);
  // Keep the permissions of the file being replaced; a new file gets the usual ones.
  struct stat existing {};
  mode_t mode = 0;
  if (kind_ == WrittenFile::Private) {
    mode = 0600;
  } else if (stat(target_.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    mode = 0666 & ~CurrentUmask();
  }
  if (fchmod(fd, mode) != 0 || fsync(fd) != 0) return Fail(errno);
  if (temp_.empty()) {
    // A link cannot replace a file, so the unnamed file gets a name of its own beside the
    // target, to be renamed over it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const fs::path target(target_);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    RemoveNamesOfKilledSaves(folder, target);
    const std::string stem = TemporaryStem(folder, target, static_cast<long>(getpid()));
    for (int n = 0; temp_.empty(); ++n) {
      std::string name = stem + std::to_string(n);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_ = std::move(name);
      } else if (errno != EEXIST || n >= 100) {
        return Fail(errno);
      }
    }
  }
#endif
  std::FILE* file = std::exchange(file_, nullptr);
  if (std::fclose(file) != 0) return Fail(errno);
  prepared_ = true;
  return {};
}

Status AtomicFileWriter::Commit() {
  if (Status prepared = Prepare(); !prepared) return prepared;
#if defined(_WIN32)
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) return Fail(ec.value());
#else
  if (rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
#endif
  temp_.clear();
  return {};
}

}  // namespace tarn
