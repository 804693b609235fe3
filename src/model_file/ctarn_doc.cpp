#include "ctarn_doc.h"

#include "model_reader.h"
#include "model_writer.h"

namespace tarn {

FileDialogRequest CtarnDoc::SaveRequest(const std::string& initial_name) {
  return {kFilter, "msm", initial_name.empty() ? "*.msm" : initial_name, true};
}

void CtarnDoc::SetModifiedFlag(bool modified) {
  if (modified_ == modified) return;
  modified_ = modified;
  if (on_document_changed) on_document_changed();
}

void CtarnDoc::Recorded(const std::string& path) {
  model_path = path;
  modified_ = false;
  if (on_file_recorded) on_file_recorded(path);
  if (on_document_changed) on_document_changed();
}

int CtarnDoc::OnSaveDocument(const std::string& path) {
  if (SaveModelFile(model_, settings_, path) == 0) {
    frontend_.ShowMessage("保存模型文件失败\n" + path);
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
  if (!OfferToSave(false)) return;
  model_path.clear();
  model_.Clear();
  modified_ = false;
  if (on_model_replaced) on_model_replaced();
  if (on_document_changed) on_document_changed();
}

bool CtarnDoc::Load(const std::string& path) {
  if (LoadModelFile(frontend_, path, model_, settings_) == 0) return false;
  Recorded(path);
  if (on_model_replaced) on_model_replaced();
  return true;
}

void CtarnDoc::OnFileOpen() {
  if (HasBlocks() && !OfferToSave(true)) return;
  const auto chosen = frontend_.AskOpenPath({kFilter, "", "", false});
  if (chosen) Load(*chosen);
}

bool CtarnDoc::OpenPath(const std::string& path) {
  if (HasBlocks() && !OfferToSave(true)) return false;
  return Load(path);
}

bool CtarnDoc::CanClose() {
  if (!modified_) return true;
  return OfferToSave(false);
}

}  // namespace tarn
