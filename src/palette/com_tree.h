#pragma once

#include <QTreeWidget>
#include <memory>

#include "palette/component_library.h"

class QMimeData;

namespace tarn {

class CtarnApp;

// The palette: the libraries and components of the component library file. A component node
// is dragged with the mime type below, carrying the index of its entry.
class CComTree : public QTreeWidget {
 public:
  static constexpr const char* kMimeType = "application/x-tarn-component";

  CComTree(CtarnApp& app, QWidget* parent = nullptr);

  // The entry a drag of this palette carries, or nothing for any other data.
  const LibraryEntry* EntryFromMime(const QMimeData* mime) const;
  // The data a drag of `item` carries; nothing for a library node.
  std::unique_ptr<QMimeData> EntryMime(const QTreeWidgetItem* item) const;

  const ComponentLibrary& library() const { return library_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void startDrag(Qt::DropActions supported_actions) override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

 private:
  void FillTree();
  QPixmap DragPixmap(const QTreeWidgetItem* item) const;

  CtarnApp& app_;
  ComponentLibrary library_;
  bool loaded_ = false;
};

}  // namespace tarn
