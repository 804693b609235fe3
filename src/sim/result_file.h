#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

class Frontend;

// For a program's main, at start-up: a write past the limit on file size then fails with EFBIG,
// which every writer takes as a full disk, instead of SIGXFSZ ending the program mid-row. A
// library leaves its host's signal dispositions alone.
void FailWritesPastFileSizeLimit();
// While it lives, SIGXFSZ has its default action, so that a program started meanwhile (the
// opener of a result file) does not inherit the ignored signal.
class DefaultFileSizeSignal {
 public:
  DefaultFileSizeSignal();
  ~DefaultFileSizeSignal();
  DefaultFileSizeSignal(const DefaultFileSizeSignal&) = delete;
  DefaultFileSizeSignal& operator=(const DefaultFileSizeSignal&) = delete;

 private:
  void (*previous_)(int);
};
// The line both programs show when no program is there to open a result file: what is missing,
// the package that brings it, and the file, on one line whatever its name holds.
std::string NoOpenerMessage(const std::string& path);

// One result file as a run writes it: opened once, locked against other runs, and written
// through one buffer shared by every block of the run that names it, so their rows keep the
// order in which the blocks wrote them.
class ResultFile {
 public:
  // Buffered bytes reach the system when this many are waiting, or at the first line after
  // this much time has passed since the last write: a crash loses at most the last moment's
  // lines. A little under 100 ms, since the coarse clock moves in ticks of a few milliseconds.
  static constexpr std::size_t kBufferSize = 64 * 1024;
  static constexpr std::int64_t kFlushPeriodNs = 90'000'000;
  // The clock the flush period is measured on, in nanoseconds.
  static std::int64_t Now();

  ResultFile(std::string path, int fd, bool regular, Frontend* frontend);
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Appends whole lines. False once the file cannot be written; the failure was shown.
  bool Write(std::string_view lines);
  // Hands every buffered byte to the system. False once the file cannot be written.
  bool Flush();
  // Flushes, then closes the file, which releases its lock.
  bool Close();

  const std::string& path() const { return path_; }

 private:
  friend class ResultFiles;

  void Fail(int error);
  void DropCutLine(std::size_t written);

  std::string path_;  // as the block that opened it names it
  int fd_ = -1;
  bool regular_ = false;
  bool failed_ = false;
  Frontend* frontend_ = nullptr;
  std::string buffer_;
  std::int64_t last_write_ = 0;
};

// The result files of one run, keyed by the file itself rather than by its name.
class ResultFiles {
 public:
  ResultFiles() = default;
  // Closes without showing anything: the frontend may be gone.
  ~ResultFiles();
  ResultFiles(const ResultFiles&) = delete;
  ResultFiles& operator=(const ResultFiles&) = delete;

  // Starts a run: closes what is left of the last one; failures are shown on `frontend`. Relative
  // names are resolved against `base_dir` (empty: the current folder), never by changing it.
  void Reset(Frontend& frontend, std::string base_dir = {});
  // The file `path` names, opened and locked at its first use in the run; every name of one
  // file gives the same object. Nothing after showing why the file cannot be written.
  ResultFile* Open(const std::string& path);
  // Hands every buffered byte to the system; false when a file could not be written.
  bool FlushAll();
  // Flushes and closes every file, releasing the locks; false when a file could not be
  // written.
  bool CloseAll();

 private:
  struct Entry {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::unique_ptr<ResultFile> file;
  };

  Frontend* frontend_ = nullptr;
  std::string base_dir_;
  std::vector<Entry> files_;
};

}  // namespace tarn
