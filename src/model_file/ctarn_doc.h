#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/command_history.h"
#include "model/frontend.h"
#include "model/sim_model.h"
#include "run_consent.h"

namespace tarn {

// The document: the path of the current model file and the file commands. The model, its time
// settings and their command history belong to the application; the document decides when they
// are saved, replaced and cleared, and marks the history where the file holds its state.
class CtarnDoc {
 public:
  static constexpr const char* kFilter = "多学科模型(*.msm)|*.msm||";

  CtarnDoc(SimModel& model, SimSettings& settings, CommandHistory& history, Frontend& frontend)
      : model_(model), settings_(settings), history_(history), frontend_(frontend) {}

  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  // Opens a file named on the command line or picked from the recent-file list, as Open does
  // after its dialog. True when the file was loaded.
  bool OpenPath(const std::string& path);
  // Asks whether to save a changed model before the window closes; false keeps it open.
  bool CanClose();
  // Replaces the model by a recovered copy of the model at `original_path` (empty for an
  // unnamed one); the document keeps that path and counts as modified.
  bool RecoverFrom(std::string_view text, const std::string& original_path);

  // Saves to `path`; on failure shows "保存模型文件失败\n" and the path and returns 0.
  int OnSaveDocument(const std::string& path);

  // Asked before every run: a model that loads a library by a path of its own (type code 0),
  // or writes a result file beyond its folder, runs only once the user has agreed to each such
  // entry, however it got into the model (opened, pasted, dropped). An answer covers the entries
  // it listed until the document is closed; an entry added later asks again. False stops the run.
  bool ConfirmRun();
  // Entries the user typed into a dialog: consent for exactly these.
  void ConsentToTyped(const std::vector<RunEntry>& entries);

  const SimSettings& settings() const { return settings_; }

  // Whether the model differs from what its file holds (or was never saved).
  bool IsModified() const { return history_.IsModified(); }

  std::string model_path;

  // Called after the model was replaced or cleared, to repaint it.
  std::function<void()> on_model_replaced;
  // Called when the path changed, to update the window title (the history tells of the mark).
  std::function<void()> on_document_changed;
  // Called with a file that was opened or saved, for the recent-file list.
  std::function<void(const std::string&)> on_file_recorded;
  // Called when what the user has equals what was saved or chosen to be dropped: after a save,
  // an open, a new document, or a close that did not keep the window.
  std::function<void()> on_clean;

 private:
  enum class SaveResult { Saved, Cancelled, Failed };

  // Saves to the current file, asking for one when there is none.
  SaveResult SaveToCurrentFile();
  // Asks "是否保存当前模型？" and saves on Yes; false when the command must stop.
  bool OfferToSave(bool confirm_saved);
  bool Load(const std::string& path);
  void Recorded(const std::string& path);
  void Clean();
  bool HasBlocks() const { return !model_.components.empty(); }
  static FileDialogRequest SaveRequest(const std::string& initial_name);

  SimModel& model_;
  SimSettings& settings_;
  CommandHistory& history_;
  Frontend& frontend_;
  RunConsent consent_;
};

}  // namespace tarn
