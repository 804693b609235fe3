#include "recovery_keeper.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "model_writer.h"
#include "xml_access.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarn {

namespace {

namespace fs = std::filesystem;

constexpr const char* kHeader = "tarn-recovery ";
constexpr const char* kExtension = ".recovery";
// A file in the folder that is no copy of ours is left this long, then removed.
constexpr auto kStrangerKept = std::chrono::hours(7 * 24);

std::string Hex(std::uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = digits[value & 15];
  return text;
}

// 64-bit FNV-1a. The result becomes part of a file name that a later process must arrive at again,
// so the same bytes have to give the same value from run to run.
std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and would
    // disturb the upper bits as well.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// The first line names the model's path, with backslash and newline escaped; the model file
// follows as it would be saved.
std::string EscapePath(const std::string& path) {
  // The two escapes keep a raw newline out of the first line, so SplitRecovery can end the path at
  // the first newline it finds.
  std::string out;
  for (const char c : path) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool SplitRecovery(const std::string& contents, std::string& path, std::string_view& model) {
  const std::string_view header(kHeader);
  if (contents.compare(0, header.size(), header) != 0) return false;
  const std::size_t end = contents.find('\n');
  if (end == std::string::npos) return false;
  path.clear();
  for (std::size_t i = header.size(); i < end; ++i) {
    if (contents[i] != '\\') {
      path += contents[i];
      continue;
    }
    // A backslash right before the newline escapes nothing, so such a header is refused.
    if (++i >= end) return false;
    path += contents[i] == 'n' ? '\n' : contents[i];
  }
  // A view into contents: the caller must keep that string alive and unchanged while it uses the
  // model text.
  model = std::string_view(contents).substr(end + 1);
  return true;
}

// Expects a name that ends in the extension: m-0f.recovery gives m-0f.lock.
std::string LockPath(const std::string& recovery_file) {
  return recovery_file.substr(0, recovery_file.size() - std::string_view(kExtension).size()) +
         ".lock";
}

// An exclusive lock on the recovery file's lock file, or -1 when another process holds it or a
// link stands at its path.
int TryLock(const std::string& lock_path) {
#if defined(_WIN32)
  (void)lock_path;
  return 0;
#else
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
#endif
}

void Unlock(int fd) {
#if !defined(_WIN32)
  if (fd >= 0) close(fd);
#else
  (void)fd;
#endif
}

// Whether `folder` is the user's own, closing it to everybody else if need be; with `create` a
// missing one is made. A failure says why not. The folder may be reached through a link.
Status UsableFolder(const std::string& folder, bool create) {
  std::error_code ec;
#if defined(_WIN32)
  if (create) fs::create_directories(folder, ec);
  return {};
#else
  if (create) {
    fs::create_directories(fs::path(folder).parent_path(), ec);
    mkdir(folder.c_str(), 0700);
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::Failure(std::strerror(errno));
  struct stat status {};
  Status usable;
  if (fstat(fd, &status) != 0) {
    usable = Status::Failure(std::strerror(errno));
  } else if (status.st_uid != geteuid()) {
    usable = Status::Failure("它不属于当前用户");
  } else if ((status.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
    usable =
        Status::Failure(std::string("无法把它的权限改为只有本人可用：") + std::strerror(errno));
  }
  close(fd);
  return usable;
#endif
}

// Reads a regular file of the user's own; another user's file, or a link, is not read.
bool ReadOwnFile(const std::string& path, std::string& contents) {
#if defined(_WIN32)
  return ReadWholeFile(path, contents).ok();
#else
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool read_all = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid();
  contents.clear();
  char buffer[1 << 16];
  while (read_all) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got > 0) {
      contents.append(buffer, static_cast<std::size_t>(got));
    } else if (errno != EINTR) {
      read_all = false;
    }
  }
  close(fd);
  return read_all;
#endif
}

}  // namespace

// Initialising last_write_ calls clock_, so clock_ must stay declared before it in the class.
RecoveryKeeper::RecoveryKeeper(CtarnDoc& doc, SimModel& model, SimSettings& settings,
                               Frontend& frontend, std::string folder, Clock clock,
                               std::chrono::milliseconds interval)
    : doc_(doc),
      model_(model),
      settings_(settings),
      frontend_(frontend),
      folder_(std::move(folder)),
      clock_(std::move(clock)),
      interval_(interval),
      last_write_(clock_()) {
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
#if defined(_WIN32)
  const long pid = 0;
#else
  const long pid = static_cast<long>(getpid());
#endif
  unnamed_key_ = "u-" + std::to_string(pid) + "-" + Hex(static_cast<std::uint64_t>(stamp));
}

RecoveryKeeper::~RecoveryKeeper() {
  // The file stays: only a clean save or close gives it up.
  Release();
}

// Different spellings of one path share a key, because the path is made absolute and its dot
// segments are folded before hashing; symbolic links are not resolved.
std::string RecoveryKeeper::KeyFor(const std::string& model_path) const {
  if (model_path.empty()) return unnamed_key_;
  std::error_code ec;
  fs::path absolute = fs::absolute(model_path, ec);
  if (ec) absolute = model_path;
  return "m-" + Hex(Fnv1a(absolute.lexically_normal().string()));
}

// Overwrites lock_fd_ without closing it, so a lock held before must be given up first, as Write
// does through Discard.
bool RecoveryKeeper::Hold(const std::string& key) {
  const std::string file = (fs::path(folder_) / (key + kExtension)).string();
  const int fd = TryLock(LockPath(file));
  if (fd < 0) return false;
  lock_fd_ = fd;
  current_key_ = key;
  current_file_ = file;
  return true;
}

void RecoveryKeeper::Release() {
  Unlock(lock_fd_);
  lock_fd_ = -1;
}

void RecoveryKeeper::ShowFailure(const std::string& message) {
  if (failure_shown_) return;
  frontend_.ShowMessage(message);
  failure_shown_ = true;
}

bool RecoveryKeeper::Write() {
  if (folder_.empty()) return false;
  if (const Status usable = UsableFolder(folder_, true); !usable) {
    ShowFailure("无法使用恢复文件夹：" + folder_ + "\n" + usable.message());
    return false;
  }
  const std::string key = KeyFor(doc_.model_path);
  if (key != current_key_ || lock_fd_ < 0) {
    Discard();
    // Another tarn keeps the same model: keep a file of our own beside its one.
    if (!Hold(key) && !Hold(key + "-" + unnamed_key_)) {
      ShowFailure("无法写入恢复文件：" + folder_);
      return false;
    }
  }
  // The path is kept absolute: the next tarn may start in another folder.
  std::string named_path;
  if (!doc_.model_path.empty()) {
    std::error_code absolute_ec;
    named_path = fs::absolute(doc_.model_path, absolute_ec).lexically_normal().string();
    if (absolute_ec) named_path = doc_.model_path;
  }
  std::string text = kHeader + EscapePath(named_path) + "\n";
  text += ModelFileText(model_, settings_);
  if (const Status written = WriteFileAtomically(current_file_, text, WrittenFile::Private);
      !written) {
    ShowFailure("无法写入恢复文件：" + current_file_ + "\n" + written.message());
    return false;
  }
  failure_shown_ = false;
  last_write_ = clock_();
  return true;
}

void RecoveryKeeper::BeforeRun() {
  if (doc_.IsModified()) Write();
}

void RecoveryKeeper::Tick() {
  if (!doc_.IsModified() || clock_() - last_write_ < interval_) return;
  Write();
}

void RecoveryKeeper::Discard() {
  if (!current_file_.empty()) {
    std::error_code ec;
    // Both files go while the lock is still held. Errors are ignored, since the recovery file may
    // not have been written yet.
    fs::remove(current_file_, ec);
    fs::remove(LockPath(current_file_), ec);
  }
  Release();
  current_key_.clear();
  current_file_.clear();
  last_write_ = clock_();
}

bool RecoveryKeeper::OfferRecovery() {
  if (folder_.empty()) return false;
  std::error_code ec;
  if (!fs::exists(folder_, ec)) return false;
  if (const Status usable = UsableFolder(folder_, false); !usable) {
    ShowFailure("无法使用恢复文件夹：" + folder_ + "\n" + usable.message());
    return false;
  }
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() != kExtension || !fs::is_regular_file(it->symlink_status(ec))) continue;
    found.emplace_back(fs::last_write_time(path, ec), path.string());
  }
  std::sort(found.begin(), found.end(), std::greater<>());
  const auto stale = fs::file_time_type::clock::now() - kStrangerKept;
  // One is recovered at most; stale copies go whichever was recovered.
  bool recovered = false;
  for (const auto& entry : found) {
    const auto& written = entry.first;
    const std::string& file = entry.second;
    if (file == current_file_) continue;
    std::string contents;
    if (!ReadOwnFile(file, contents)) continue;
    const int fd = TryLock(LockPath(file));
    if (fd < 0) continue;  // its tarn is still running
    const auto remove_it = [&] {
      fs::remove(file, ec);
      fs::remove(LockPath(file), ec);
      Unlock(fd);
    };
    std::string model_path;
    std::string_view model_text;
    if (!SplitRecovery(contents, model_path, model_text)) {
      if (written < stale) {
        remove_it();
      } else {
        Unlock(fd);
      }
      continue;
    }
    // Saved after the copy was taken: the model file is the newer word.
    if (!model_path.empty() && fs::exists(model_path, ec) &&
        fs::last_write_time(model_path, ec) >= written) {
      remove_it();
      continue;
    }
    if (recovered) {
      Unlock(fd);
      continue;
    }
    if (!frontend_.AskYesNo("检测到未保存的模型，是否恢复？", true)) {
      remove_it();
      continue;
    }
    if (!doc_.RecoverFrom(model_text, model_path)) {
      Unlock(fd);  // kept for another try
      continue;
    }
    Discard();
    lock_fd_ = fd;
    current_file_ = file;
    current_key_ = fs::path(file).stem().string();
    if (model_path.empty()) unnamed_key_ = current_key_;
    last_write_ = clock_();
    recovered = true;
  }
  return recovered;
}

}  // namespace tarn
