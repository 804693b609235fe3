#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarn {

// One edit of the model that can be taken back and done again. A command is recorded after it
// was applied for the first time (by whoever built it, asking and refusing as the edit does);
// from then on Undo and Redo move the model exactly between the states before and after it.
class Command {
 public:
  virtual ~Command() = default;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  // Whether `next`, applied just after this one, was folded into it (one undo then takes both
  // back). Only commands that say so merge.
  virtual bool MergeWith(Command& /*next*/) { return false; }
};

// The edits of one document, in order, with the point where it was last saved or opened. The
// document is modified exactly when the history is away from that point.
class CommandHistory {
 public:
  // Records an applied command; what had been undone can no longer be redone. With `merge`, a
  // command that the last one folds in (see Command::MergeWith) joins it instead.
  // When it throws, the history is as it was and `command` still holds the command.
  void Record(std::unique_ptr<Command>&& command, bool merge = false);

  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < commands_.size(); }
  void Undo();
  void Redo();

  bool IsModified() const { return !saved_ || *saved_ != done_; }
  // The current state is what the file holds.
  void MarkSaved();
  // No state of the history is what a file holds (a model brought back from a recovery copy).
  void ForgetSavedPoint();
  // Drops every command: a new or newly opened model, which is what its file holds.
  void Clear();

  std::size_t undo_count() const { return done_; }

  // Called after every change of what can be undone or redone, or of the modified state.
  std::function<void()> on_changed;

 private:
  void Changed() const {
    if (on_changed) on_changed();
  }

  std::vector<std::unique_ptr<Command>> commands_;
  std::size_t done_ = 0;  // commands_[0, done_) are applied
  // How many commands were applied when the file was saved; none when no state is saved.
  std::optional<std::size_t> saved_ = 0;
};

}  // namespace tarn
