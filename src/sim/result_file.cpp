#include "result_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/file_path.h"
#include "base/text_format.h"
#include "model/frontend.h"

namespace tarn {

namespace {

std::int64_t CoarseNow() {
  timespec now{};
#if defined(CLOCK_MONOTONIC_COARSE)
  // A few nanoseconds, cheap enough to read at every row.
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

std::int64_t ResultFile::Now() {
  return CoarseNow();
}

void FailWritesPastFileSizeLimit() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, nullptr);
}

DefaultFileSizeSignal::DefaultFileSizeSignal() : previous_(signal(SIGXFSZ, SIG_DFL)) {}

DefaultFileSizeSignal::~DefaultFileSizeSignal() {
  if (previous_ != SIG_ERR) signal(SIGXFSZ, previous_);
}

std::string NoOpenerMessage(const std::string& path) {
  std::string text = "找不到打开文件的程序（请安装提供 xdg-open 的 xdg-utils 软件包）：";
  AppendWithoutControls(text, path);
  return text;
}

ResultFile::ResultFile(std::string path, int fd, bool regular, Frontend* frontend)
    : path_(std::move(path)), fd_(fd), regular_(regular), frontend_(frontend) {
  buffer_.reserve(kBufferSize + 4096);
  last_write_ = CoarseNow();
}

ResultFile::~ResultFile() {
  frontend_ = nullptr;
  Close();
}

bool ResultFile::Write(std::string_view lines) {
  if (failed_) return false;
  buffer_.append(lines);
  if (buffer_.size() < kBufferSize && CoarseNow() - last_write_ < kFlushPeriodNs) return true;
  return Flush();
}

bool ResultFile::Flush() {
  if (failed_) return false;
  std::size_t written = 0;
  while (written < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + written, buffer_.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int error = n < 0 ? errno : EIO;
    DropCutLine(written);
    Fail(error);
    return false;
  }
  buffer_.clear();
  last_write_ = CoarseNow();
  return true;
}

// A line cut by a full disk or a size limit would read as a wrong number: the file keeps only
// the complete lines. The buffer always begins at the start of a line.
void ResultFile::DropCutLine(std::size_t written) {
  if (!regular_ || written == 0) return;
  const std::size_t last_end = buffer_.rfind('\n', written - 1);
  const std::size_t cut = last_end == std::string::npos ? written : written - last_end - 1;
  if (cut == 0) return;
  // Appending leaves the offset at the end of what this write added.
  const off_t end = lseek(fd_, 0, SEEK_CUR);
  if (end >= static_cast<off_t>(cut)) {
    [[maybe_unused]] const int ignored = ftruncate(fd_, end - static_cast<off_t>(cut));
  }
}

void ResultFile::Fail(int error) {
  failed_ = true;
  buffer_.clear();
  if (frontend_ != nullptr) {
    frontend_->ShowMessage("写入结果文件失败：" + path_ + "\n" + std::strerror(error));
  }
}

bool ResultFile::Close() {
  Flush();
  if (fd_ >= 0) {
    // Network file systems may report a failed write only here.
    if (::close(fd_) != 0 && errno != EINTR && !failed_) Fail(errno);
    fd_ = -1;
  }
  return !failed_;
}

ResultFiles::~ResultFiles() {
  for (auto& entry : files_) entry.file->frontend_ = nullptr;
  CloseAll();
}

void ResultFiles::Reset(Frontend& frontend, std::string base_dir) {
  CloseAll();
  frontend_ = &frontend;
  base_dir_ = std::move(base_dir);
}

ResultFile* ResultFiles::Open(const std::string& path) {
  auto show = [&](const std::string& text) {
    if (frontend_ != nullptr) frontend_->ShowMessage(text);
  };
  // Messages name the file as the block does; only the system sees the resolved path.
  const std::string resolved = PathInFolder(base_dir_, path);
  const int fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) {
    if (fd >= 0) ::close(fd);
    show("创建文件失败");
    return nullptr;
  }
  const auto device = static_cast<std::uint64_t>(info.st_dev);
  const auto inode = static_cast<std::uint64_t>(info.st_ino);
  for (const auto& entry : files_) {
    if (entry.device == device && entry.inode == inode) {
      ::close(fd);
      return entry.file.get();
    }
  }
  // Only a regular file is spoilt by two runs writing it at once; devices such as /dev/null
  // stay open to every run. A file system that keeps no locks is still written.
  const bool regular = S_ISREG(info.st_mode);
  if (regular && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    show("结果文件正被另一次仿真使用：" + path);
    return nullptr;
  }
  files_.push_back({device, inode, std::make_unique<ResultFile>(path, fd, regular, frontend_)});
  return files_.back().file.get();
}

bool ResultFiles::FlushAll() {
  bool written = true;
  for (auto& entry : files_) written = entry.file->Flush() && written;
  return written;
}

bool ResultFiles::CloseAll() {
  bool written = true;
  for (auto& entry : files_) written = entry.file->Close() && written;
  files_.clear();
  return written;
}

}  // namespace tarn
