#pragma once

#include <QTreeWidget>
#include <memory>

#include "palette/component_library.h"
#include "ui/palette/entry_mime.h"

namespace tarn {

// The palette: the libraries and components of the component library, which the application
// loads and keeps. A component node is dragged with the data of entry_mime.h.
class CComTree : public QTreeWidget {
 public:
  explicit CComTree(const ComponentLibrary& library, QWidget* parent = nullptr);

  // The data a drag of `item` carries; nothing for a library node.
  std::unique_ptr<QMimeData> EntryMime(const QTreeWidgetItem* item) const;

  const ComponentLibrary& library() const { return library_; }

 protected:
  void startDrag(Qt::DropActions supported_actions) override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

 private:
  void FillTree();
  QPixmap DragPixmap(const QTreeWidgetItem* item) const;

  const ComponentLibrary& library_;
};

}  // namespace tarn
