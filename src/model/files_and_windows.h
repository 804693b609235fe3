#pragma once

#include <optional>
#include <string>

namespace tarn {

class Tarn_output_monitor;

struct FileDialogRequest {
  std::string filter;       // "文本文件(*.txt)|*.txt||" form
  std::string default_ext;  // without the dot
  std::string initial_name;
  bool overwrite_prompt = false;
  std::string title{};  // the dialog's caption; empty for the system's own
};

// File dialogs, and what opens outside the main window.
class FilesAndWindows {
 public:
  virtual ~FilesAndWindows() = default;

  virtual std::optional<std::string> AskOpenPath(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> AskSavePath(const FileDialogRequest& request) = 0;
  // Advisory: nothing fails when no application opens the file.
  virtual void OpenInAssociatedApp(const std::string& path) = 0;
  virtual void ShowMonitorWindow(Tarn_output_monitor& monitor) = 0;
};

}  // namespace tarn
