#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/sim_model.h"

namespace tarn {

// What a run of a model reaches beyond tarn that its user may not have chosen: a library loaded
// by a path of the model's own (type code 0), and a result file or a data file outside the
// model's folder. A model not yet saved has the current folder as its folder. Inside the folder
// still counts as beyond for a file whose name, or a folder on its way down, begins with a dot, or
// that names a link, an executable, or anything but a regular file (the null device aside).
struct RunEntry {
  enum class Kind { Library, ResultFile, DataFile };
  Kind kind;
  // The library as written; a result or data file with its links resolved (a data file's
  // relative name in the model's folder).
  std::string text;
  friend bool operator==(const RunEntry&, const RunEntry&) = default;
};

// The entries a block reaches, wherever they lie; `model_dir` is the folder of the model's file
// (empty: the current folder).
std::vector<RunEntry> EntriesOf(const TarnComponent& block, const std::string& model_dir);

// The entries of the model that its folder does not cover, in model order, each once.
std::vector<RunEntry> EntriesBeyondFolder(const SimModel& model, const std::string& model_path);

// What this user agreed to run: entries listed in a question answered 是, and entries typed
// into a dialog. Consent covers exactly those entries, however the model changes afterwards.
class RunConsent {
 public:
  // The entries beyond the model's folder not agreed to yet.
  std::vector<RunEntry> Missing(const SimModel& model, const std::string& model_path) const;
  void Grant(const std::vector<RunEntry>& entries);
  void Clear() { granted_.clear(); }

  using EntryKey = std::pair<RunEntry::Kind, std::string>;
  static EntryKey Key(const RunEntry& entry) { return {entry.kind, entry.text}; }

 private:
  std::set<EntryKey> granted_;
};

}  // namespace tarn
