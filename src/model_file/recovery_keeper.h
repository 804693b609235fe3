#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "model/frontend.h"
#include "model/sim_model.h"
#include "model_file/ctarn_doc.h"

namespace tarn {

// Keeps a copy of the document's unsaved changes in a recovery folder (normally
// UserDataDir()/recovery), so a crash or a kill loses at most the last interval of work. One file
// per model path, one per process for an unnamed model, each held under a lock while this
// process keeps it; a clean save, close or replacement of the document removes it. An empty
// folder keeps nothing. The folder must be the user's own and is kept to the user alone (mode
// 0700), the files are written with mode 0600, and a link in the folder is never followed.
class RecoveryKeeper {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kDefaultInterval = std::chrono::minutes(2);

  RecoveryKeeper(CtarnDoc& doc, SimModel& model, SimSettings& settings, Frontend& frontend,
                 std::string folder, Clock clock = std::chrono::steady_clock::now,
                 std::chrono::milliseconds interval = kDefaultInterval);
  ~RecoveryKeeper();
  RecoveryKeeper(const RecoveryKeeper&) = delete;
  RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;

  // At start: offers each recovery file of the user's own that no running tarn holds and that is
  // newer than its model (or of an unnamed model), newest first; "否" deletes it. True when one
  // was recovered into the document, which then keeps the original path and counts as modified.
  // A file there that is no recovery copy is removed once it is a week old.
  bool OfferRecovery();
  // Writes the recovery file when the document has unsaved changes.
  void BeforeRun();
  // Called often; writes when there are unsaved changes and the interval has passed.
  void Tick();
  // The document is clean (saved, closed or replaced): its recovery file goes.
  void Discard();

  std::chrono::milliseconds interval() const { return interval_; }
  // The file this process keeps, or empty.
  const std::string& current_file() const { return current_file_; }

 private:
  bool Write();
  // Shown once until a write succeeds again.
  void ShowFailure(const std::string& message);
  std::string KeyFor(const std::string& model_path) const;
  bool Hold(const std::string& key);
  void Release();

  CtarnDoc& doc_;
  SimModel& model_;
  SimSettings& settings_;
  Frontend& frontend_;
  std::string folder_;
  Clock clock_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point last_write_;
  std::string unnamed_key_;
  std::string current_key_;
  std::string current_file_;
  int lock_fd_ = -1;
  bool failure_shown_ = false;
};

}  // namespace tarn
