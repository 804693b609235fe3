/*
 * Keeps a model, its file path and its history in step while the user creates, opens, saves,
 * recovers and closes documents. Saving and loading both end in Recorded, which sets the path and
 * the saved mark before it tells the listeners. Steps that would drop the current model first go
 * through OfferToSave when there are unsaved changes. Loading also notes which libraries and
 * outside result files the file names, and ConfirmRun later asks about those still in use.
 */
#include "ctarn_doc.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "core/component_type.h"
#include "core/sim_run.h"
#include "core/tarn_output_filer.h"
#include "model_reader.h"
#include "model_writer.h"

namespace tarn {

namespace {

namespace fs = std::filesystem;

// Makes a path absolute and free of links so that two paths can be compared by their parts. A
// relative link target counts from the link's own folder: /m/out pointing to ../x gives /m/../x,
// then /x. The hop limit ends a cycle of links, and weakly_canonical accepts a file that does not
// exist yet.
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

// Compares the text of the paths only, so both must come from Resolved. Against /m/a, the file
// /m/a/x gives "x" and is inside, while /m/ab/x gives "../ab/x" and is not, though it shares the
// prefix. An empty result means there is no relative path, as between two Windows drives.
bool IsInside(const fs::path& file, const fs::path& folder) {
  const fs::path relative = file.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// Libraries loaded by a path the model gives (type code 0), and result files outside the
// model's folder, in model order, each once.
std::vector<std::string> BeyondModelFolder(const SimModel& model, const std::string& model_path) {
  const fs::path folder =
      Resolved(fs::path(model_path).parent_path().empty() ? fs::path(".")
                                                          : fs::path(model_path).parent_path());
  std::vector<std::string> named;
  const auto add = [&named](std::string item) {
    if (std::find(named.begin(), named.end(), item) == named.end()) named.push_back(item);
  };
  for (const auto& block : model.components) {
    // A library is listed wherever it lies; the folder test below is for result files alone.
    if (block->type == 0 && !block->dll_path.empty()) add(block->dll_path);
    if (block->type != kTypeFileOutput) continue;
    const auto* filer = dynamic_cast<const Tarn_output_filer*>(block.get());
    if (filer == nullptr || filer->file_name.empty()) continue;
    const fs::path file = Resolved(filer->file_name);
    if (!IsInside(file, folder)) add(file.string());
  }
  return named;
}

}  // namespace

FileDialogRequest CtarnDoc::SaveRequest(const std::string& initial_name) {
  return {kFilter, "msm", initial_name.empty() ? "*.msm" : initial_name, true};
}

void CtarnDoc::Clean() {
  if (on_clean) on_clean();
}

void CtarnDoc::Recorded(const std::string& path) {
  model_path = path;
  history_.MarkSaved();
  Clean();
  if (on_file_recorded) on_file_recorded(path);
  if (on_document_changed) on_document_changed();
}

// Returns 1 when saved and 0 when not. A failure leaves model_path and the saved mark alone, so a
// failed Save As keeps the document tied to its former file.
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

// True means the caller may go on and drop the model. A cancelled file dialog or a failed save
// counts as false, just like Cancel, so unsaved work stays.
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
  history_.Clear();
  named_by_file_.clear();
  // An empty new model names nothing from a file, so there is nothing to ask before a run.
  run_agreed_ = true;
  Clean();
  if (on_model_replaced) on_model_replaced();
  if (on_document_changed) on_document_changed();
}

bool CtarnDoc::ConfirmRun() {
  if (run_agreed_) return true;
  std::string list;
  for (const auto& item : BeyondModelFolder(model_, model_path)) {
    // Only items that the loaded file named and the model still uses are listed, so a library the
    // user adds after loading raises no question.
    if (std::find(named_by_file_.begin(), named_by_file_.end(), item) == named_by_file_.end()) {
      continue;
    }
    list += item;
    list += '\n';
  }
  // run_agreed_ stays false here, so a later run checks again in case a named item has come back
  // into the model.
  if (list.empty()) return true;
  if (!frontend_.AskYesNo("此模型将加载以下动态链接库或写入以下文件：\n" + list + "是否继续？",
                          false)) {
    return false;
  }
  run_agreed_ = true;
  return true;
}

bool CtarnDoc::Load(const std::string& path) {
  try {
    if (LoadModelFile(frontend_, path, model_, settings_) == 0) return false;
  } catch (const std::bad_alloc&) {
    frontend_.ShowMessage(kOutOfMemoryMessage);
    return false;
  }
  named_by_file_ = BeyondModelFolder(model_, path);
  run_agreed_ = named_by_file_.empty();
  // The history is emptied before Recorded marks the saved point, so the mark belongs to the model
  // just loaded.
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
  // Unlike opening or New, closing asks even when the changes have left the model without blocks.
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
  named_by_file_ = BeyondModelFolder(model_, original_path);
  run_agreed_ = named_by_file_.empty();
  history_.Clear();
  // Recorded is not used here: the recovered text need not match what the file at original_path
  // holds, so the saved point is dropped instead of set.
  history_.ForgetSavedPoint();
  if (on_model_replaced) on_model_replaced();
  if (on_document_changed) on_document_changed();
  return true;
}

}  // namespace tarn
