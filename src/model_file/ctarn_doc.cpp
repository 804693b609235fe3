/*
 * Carries out the file commands on a model the application owns: new, open, save, recovery, and
 * the questions asked before closing or running. Saves go through OnSaveDocument and opens through
 * Load; both pass through Recorded, which takes over the path, marks the history as saved and
 * tells the window. Commands that would lose changes go through OfferToSave first and stop when it
 * returns false. Agreement to run entries is kept in consent_ and dropped whenever another model
 * takes the place of the current one.
 */
#include "ctarn_doc.h"

#include <new>

#include "base/file_path.h"
#include "model_reader.h"
#include "model_writer.h"
#include "sim/sim_run.h"

namespace tarn {

FileDialogRequest CtarnDoc::SaveRequest(const std::string& initial_name) {
  return {kFilter, "msm", initial_name.empty() ? "*.msm" : initial_name, true};
}

void CtarnDoc::Clean() {
  if (on_clean) on_clean();
}

// The path and folder are set before any callback runs, so a callback that reads the document
// finds the new file's state.
void CtarnDoc::Recorded(const std::string& path) {
  model_path = path;
  model_.folder = FolderOfFile(path);
  history_.MarkSaved();
  Clean();
  if (on_file_recorded) on_file_recorded(path);
  if (on_document_changed) on_document_changed();
}

// A failed save returns before Recorded, so a failed Save As keeps the former path and the
// modified mark.
int CtarnDoc::OnSaveDocument(const std::string& path) {
  std::string reason;
  if (SaveModelFile(model_, settings_, path, &reason) == 0) {
    frontend_.ShowMessage(SaveFailureMessage(path, reason));
    return 0;
  }
  Recorded(path);
  return 1;
}

CtarnDoc::SaveResult CtarnDoc::SaveToCurrentFile() {
  std::string path = model_path;
  if (path.empty()) {
    const auto chosen = frontend_.AskSavePath(SaveRequest(""));
    if (!chosen) return SaveResult::Cancelled;
    path = *chosen;
  }
  return OnSaveDocument(path) ? SaveResult::Saved : SaveResult::Failed;
}

// Yes followed by a cancelled file dialog or a failed write also gives false, because the changes
// are still unsaved.
bool CtarnDoc::OfferToSave(bool confirm_saved) {
  switch (frontend_.AskYesNoCancel("是否保存当前模型？")) {
    case Answer::No:
      return true;
    case Answer::Yes:
      if (SaveToCurrentFile() != SaveResult::Saved) return false;
      if (confirm_saved) frontend_.ShowMessage("模型保存完毕");
      return true;
    default:
      return false;
  }
}

void CtarnDoc::OnFileSave() {
  if (!HasBlocks()) return;
  SaveToCurrentFile();
}

void CtarnDoc::OnFileSaveAs() {
  const auto chosen = frontend_.AskSavePath(SaveRequest(model_path));
  if (chosen) OnSaveDocument(*chosen);
}

void CtarnDoc::OnFileNew() {
  if (!HasBlocks()) return;
  if (IsModified() && !OfferToSave(false)) return;
  model_path.clear();
  model_.Clear();
  model_.folder.clear();
  history_.Clear();
  consent_.Clear();
  Clean();
  if (on_model_replaced) on_model_replaced();
  if (on_document_changed) on_document_changed();
}

bool CtarnDoc::ConfirmRun() {
  // Only entries not yet granted come back, so running again with nothing new asks no question.
  const std::vector<RunEntry> missing = consent_.Missing(model_, model_path);
  if (missing.empty()) return true;
  std::string list;
  bool reads = false;
  for (const RunEntry& entry : missing) {
    list += entry.text;
    list += '\n';
    reads = reads || entry.kind == RunEntry::Kind::DataFile;
  }
  const char* question = reads ? "此模型将加载以下动态链接库、读取或写入以下文件：\n"
                               : "此模型将加载以下动态链接库或写入以下文件：\n";
  if (!frontend_.AskYesNo(question + list + "是否继续？", false)) {
    return false;
  }
  consent_.Grant(missing);
  return true;
}

void CtarnDoc::ConsentToTyped(const std::vector<RunEntry>& entries) {
  consent_.Grant(entries);
}

bool CtarnDoc::Load(const std::string& path) {
  try {
    if (LoadModelFile(frontend_, path, model_, settings_) == 0) return false;
  } catch (const std::bad_alloc&) {
    frontend_.ShowMessage(kOutOfMemoryMessage);
    return false;
  }
  consent_.Clear();
  // Cleared before Recorded, which then marks the emptied history as the saved point.
  history_.Clear();
  Recorded(path);
  if (on_model_replaced) on_model_replaced();
  return true;
}

void CtarnDoc::OnFileOpen() {
  if (IsModified() && HasBlocks() && !OfferToSave(true)) return;
  const auto chosen = frontend_.AskOpenPath({kFilter, "", "", false});
  if (chosen) Load(*chosen);
}

bool CtarnDoc::OpenPath(const std::string& path) {
  if (IsModified() && HasBlocks() && !OfferToSave(true)) return false;
  return Load(path);
}

bool CtarnDoc::CanClose() {
  if (IsModified() && !OfferToSave(false)) return false;
  Clean();
  return true;
}

bool CtarnDoc::RecoverFrom(std::string_view text, const std::string& original_path) {
  try {
    if (LoadModelText(frontend_, text, model_, settings_) == 0) return false;
  } catch (const std::bad_alloc&) {
    frontend_.ShowMessage(kOutOfMemoryMessage);
    return false;
  }
  model_path = original_path;
  // LoadModelText leaves the model without a folder, so it is derived here from the original path.
  model_.folder = original_path.empty() ? std::string() : FolderOfFile(original_path);
  consent_.Clear();
  history_.Clear();
  // Must follow Clear: it takes away the saved point, so the recovered model counts as modified
  // although its history is empty.
  history_.ForgetSavedPoint();
  if (on_model_replaced) on_model_replaced();
  if (on_document_changed) on_document_changed();
  return true;
}

}  // namespace tarn
