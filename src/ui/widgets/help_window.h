#pragma once

#include <QDialog>
#include <string>

#include "model/kind_description.h"

class QTextBrowser;

namespace tarn {

// The modeless help window: a kind's reference entry (Markdown, rendered), the whole block
// reference, or a short note. One window is kept and shown again with each request.
class CHelpWindow : public QDialog {
 public:
  explicit CHelpWindow(QWidget* parent = nullptr);

  // The entry of `kind`, titled "<caption> 帮助".
  void ShowKind(const KindDescription& kind);
  // Every built-in kind's entry.
  void ShowAllKinds();
  // A block backed by a user library has no entry: a line naming its library and function.
  void ShowLibraryBlock(const std::string& name, const std::string& dll_path,
                        const std::string& function_name);

  QTextBrowser* text() const { return text_; }

 private:
  // Reference Markdown, its tables tidied.
  void ShowReference(const std::string& markdown, const QString& title);
  void Present(const QString& title);

  QTextBrowser* text_ = nullptr;
};

}  // namespace tarn
