#include "command_history.h"

namespace tarn {

void CommandHistory::Record(std::unique_ptr<Command>&& command, bool merge) {
  if (!command) return;
  // Room first: past this point nothing fails.
  commands_.reserve(done_ + 1);
  // The undone commands are gone for good; so is a saved state among them.
  if (saved_ && *saved_ > done_) saved_.reset();
  commands_.resize(done_);
  // Merging into the saved state would leave nothing to come back to.
  if (merge && done_ > 0 && saved_ != done_ && commands_.back()->MergeWith(*command)) {
    Changed();
    return;
  }
  commands_.push_back(std::move(command));
  ++done_;
  Changed();
}

void CommandHistory::Undo() {
  if (!CanUndo()) return;
  commands_[--done_]->Undo();
  Changed();
}

void CommandHistory::Redo() {
  if (!CanRedo()) return;
  commands_[done_++]->Redo();
  Changed();
}

void CommandHistory::MarkSaved() {
  saved_ = done_;
  Changed();
}

void CommandHistory::ForgetSavedPoint() {
  saved_.reset();
  Changed();
}

void CommandHistory::Clear() {
  commands_.clear();
  done_ = 0;
  saved_ = 0;
  Changed();
}

}  // namespace tarn
