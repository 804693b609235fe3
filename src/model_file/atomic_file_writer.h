#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/status.h"

namespace tarn {

// Who a written file is for: the usual permissions (those of the file it replaces), with a link
// at the path followed to the file it names; or the user alone (mode 0600), with a link at the
// path replaced rather than followed.
enum class WrittenFile { Shared, Private };

// Writes a file piece by piece into a temporary file in the target's folder and renames it over
// the target at Commit, so an existing file is either replaced whole or left as it was, however
// much is written and whenever the program ends. Without Commit nothing is left behind.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path, WrittenFile kind = WrittenFile::Shared);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Fails when the temporary file cannot be made. A failure's message names the path and the
  // system's reason.
  Status Open();
  // Buffered; false once a write has failed (Prepare then says why).
  bool Write(std::string_view data);
  // Writes out everything and gives the temporary file a name beside the target, so that
  // Commit has nothing left to do that can run out of memory or space.
  Status Prepare();
  // Renames the file over the target, after Prepare if that has not been done.
  Status Commit();
  // The system's reason for the last failure, without the path.
  const std::string& reason() const { return reason_; }

 private:
  Status Fail(int code);
  void Discard();

  std::string path_;
  WrittenFile kind_;
  std::string target_;
  std::string temp_;  // the named temporary, once there is one
  std::string reason_;
  std::FILE* file_ = nullptr;
  int write_error_ = 0;
  bool prepared_ = false;
};

}  // namespace tarn
