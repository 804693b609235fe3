/*
 * Fills one text browser with either rendered Markdown or a plain note and brings the window to
 * the front. The Show methods differ only in the content and title they choose: kinds go through
 * ShowReference, which renders and then restyles the tables, while a library block writes its note
 * directly. Both ways end in Present.
 */
#include "ui/widgets/help_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextFrame>
#include <QTextTable>
#include <QVBoxLayout>

#include "kinds/kind_reference.h"
#include "ui/widgets/qt_text.h"

namespace tarn {

namespace {

QString OrUnnamed(const std::string& text) {
  return text.empty() ? QString("（未指定）") : Q(text);
}

// The tables of an entry with single lines and some room in the cells; Qt draws Markdown's
// with double lines and none.
void TidyTables(QTextDocument& document, const QColor& lines) {
  // Only the root frame's direct children are visited, so a table nested inside another frame
  // would keep its format.
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (table == nullptr) continue;
    QTextTableFormat format = table->format();
    format.setBorder(1);
    format.setBorderBrush(lines);
    format.setCellSpacing(0);
    format.setCellPadding(3);
    table->setFormat(format);
  }
}

}  // namespace

CHelpWindow::CHelpWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("help");
  text_ = new QTextBrowser(this);
  text_->setObjectName("text");
  text_->setOpenExternalLinks(true);
  auto* close = new QPushButton("关闭", this);
  close->setObjectName("2");
  close->setDefault(true);
  // Closing by reject hides the window without deleting it, so the same object can be shown again.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addLayout(buttons);
  resize(640, 420);
}

void CHelpWindow::ShowKind(const KindDescription& kind) {
  ShowReference(KindReference(kind), Q(kind.caption) + " 帮助");
}

void CHelpWindow::ShowAllKinds() {
  ShowReference(BlocksReference(), "组件帮助");
}

void CHelpWindow::ShowReference(const std::string& markdown, const QString& title) {
  text_->setMarkdown(Q(markdown));
  // Must follow setMarkdown, which replaces the document's content and with it the table formats
  // set for the previous entry.
  TidyTables(*text_->document(), palette().color(QPalette::Mid));
  Present(title);
}

void CHelpWindow::ShowLibraryBlock(const std::string& name, const std::string& dll_path,
                                   const std::string& function_name) {
  // Plain text: a path is no Markdown.
  text_->setPlainText("“" + Q(name) + "”是用户库中的组件（库 " + OrUnnamed(dll_path) + "，函数 " +
                      OrUnnamed(function_name) + "），没有参考条目。");
  Present(Q(name) + " 帮助");
}

void CHelpWindow::Present(const QString& title) {
  setWindowTitle(title);
  show();
  // On a window that is already open, show changes nothing; raising and activating it bring it
  // forward from behind others.
  raise();
  activateWindow();
}

}  // namespace tarn
