#include "run_consent.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "kinds/tarn_data_file.h"
#include "kinds/tarn_output_filer.h"
#include "model/component_type.h"

namespace tarn {

namespace {

namespace fs = std::filesystem;

fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return path.lexically_normal();
  // Links are followed, dangling ones too (the run creates their target), so a link in the
  // model's folder to a file elsewhere counts as elsewhere.
  for (int hops = 0; hops < 40 && fs::is_symlink(absolute, ec); ++hops) {
    const fs::path target = fs::read_symlink(absolute, ec);
    if (ec) break;
    absolute = target.is_absolute() ? target : absolute.parent_path() / target;
  }
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : canonical;
}

bool IsNullDevice(const fs::path& file) {
  std::error_code ec;
  return fs::equivalent(file, "/dev/null", ec);
}

// Whether writing `named` (as the block names it; `resolved` with links followed) stays a
// harmless file of the folder: below it, no hidden file or folder on the way, and not a link,
// an executable or a special file already there.
bool CoveredByFolder(const fs::path& named, const fs::path& resolved, const fs::path& folder) {
  std::error_code ec;
  if (fs::is_symlink(fs::absolute(named, ec).lexically_normal(), ec)) return false;
  const fs::path relative = resolved.lexically_relative(folder);
  if (relative.empty() || relative == ".") return false;
  for (const auto& part : relative) {
    const std::string text = part.string();
    if (text == ".." || text.starts_with('.')) return false;
  }
  const fs::file_status status = fs::status(resolved, ec);
  if (ec || !fs::exists(status)) return true;
  if (!fs::is_regular_file(status)) return IsNullDevice(resolved);
  const auto executable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  return (status.permissions() & executable) == fs::perms::none;
}

fs::path FolderOf(const std::string& model_path) {
  const fs::path parent = fs::path(model_path).parent_path();
  return Resolved(parent.empty() ? fs::path(".") : parent);
}

// Entries in the order first added, each once.
class EntryList {
 public:
  void Add(RunEntry entry) {
    if (seen_.insert(RunConsent::Key(entry)).second) entries_.push_back(std::move(entry));
  }
  std::vector<RunEntry> Take() { return std::move(entries_); }

 private:
  std::vector<RunEntry> entries_;
  std::set<RunConsent::EntryKey> seen_;
};

const std::string* ResultFileOf(const TarnComponent& block) {
  if (block.type != kTypeFileOutput) return nullptr;
  const auto* filer = dynamic_cast<const Tarn_output_filer*>(&block);
  return filer == nullptr || filer->file_name.empty() ? nullptr : &filer->file_name;
}

// A block's files as a run reaches them: a result file as named (relative to the current
// folder), a data file in `folder`.
struct NamedFile {
  RunEntry::Kind kind;
  std::string named;
};

std::optional<NamedFile> FileOf(const TarnComponent& block, const std::string& folder) {
  if (const std::string* file = ResultFileOf(block)) {
    return NamedFile{RunEntry::Kind::ResultFile, *file};
  }
  if (block.type != kTypeDataFile) return std::nullopt;
  const auto* data = dynamic_cast<const Tarn_source_data_file*>(&block);
  if (data == nullptr || data->path.empty()) return std::nullopt;
  return NamedFile{RunEntry::Kind::DataFile, DataFilePath(data->path, folder)};
}

}  // namespace

std::vector<RunEntry> EntriesOf(const TarnComponent& block, const std::string& model_dir) {
  std::vector<RunEntry> entries;
  if (block.type == 0 && !block.dll_path.empty()) {
    entries.push_back({RunEntry::Kind::Library, block.dll_path});
  }
  if (const std::optional<NamedFile> file = FileOf(block, model_dir)) {
    entries.push_back({file->kind, Resolved(file->named).string()});
  }
  return entries;
}

std::vector<RunEntry> EntriesBeyondFolder(const SimModel& model, const std::string& model_path) {
  const fs::path folder = FolderOf(model_path);
  EntryList beyond;
  for (const auto& block : model.components) {
    if (block->type == 0 && !block->dll_path.empty()) {
      beyond.Add({RunEntry::Kind::Library, block->dll_path});
    }
    if (const std::optional<NamedFile> file = FileOf(*block, folder.string())) {
      const fs::path resolved = Resolved(file->named);
      if (!CoveredByFolder(file->named, resolved, folder)) {
        beyond.Add({file->kind, resolved.string()});
      }
    }
  }
  return beyond.Take();
}

std::vector<RunEntry> RunConsent::Missing(const SimModel& model,
                                          const std::string& model_path) const {
  std::vector<RunEntry> missing = EntriesBeyondFolder(model, model_path);
  std::erase_if(missing, [this](const RunEntry& entry) { return granted_.contains(Key(entry)); });
  return missing;
}

void RunConsent::Grant(const std::vector<RunEntry>& entries) {
  for (const RunEntry& entry : entries) granted_.insert(Key(entry));
}

}  // namespace tarn
