/*
 * Shows the component library as a two-level tree, libraries above their components, and lets a
 * component be dragged out. FillTree stores a component's entry index in its item; startDrag takes
 * the selected item, EntryMime packs that index into the drag data, and DragPixmap draws the
 * picture under the pointer. Library items have neither index nor drag flag and open when
 * selected. The tree keeps a reference to the library, which therefore has to outlive it.
 */
#include "ui/palette/com_tree.h"

#include <QDrag>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPainter>

namespace tarn {

namespace {

// Used for the tree's icons, the drag picture and its hot spot alike, so these change together.
constexpr int kIconSize = 16;
const QColor kTeal(0, 128, 128);
const QColor kLineColor(128, 128, 128);

// A teal capital sigma on white, drawn pixel-exact so it stays crisp at 16 by 16.
QIcon PaletteIcon() {
  QPixmap pixmap(kIconSize, kIconSize);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  painter.setPen(QPen(kTeal, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  // One stroke from the tip at the upper right, along the top, in to the middle, out to the lower
  // left and along the bottom to the other tip.
  painter.drawPolyline(QPolygon({QPoint(12, 4), QPoint(12, 3), QPoint(4, 3), QPoint(8, 8),
                                 QPoint(4, 13), QPoint(12, 13), QPoint(12, 12)}));
  // Painting ends before the pixmap is copied into the icon, since a pixmap should not be shared
  // while a painter is active on it.
  painter.end();
  QIcon icon;
  // The same image when selected: no style tint.
  icon.addPixmap(pixmap, QIcon::Normal);
  icon.addPixmap(pixmap, QIcon::Selected);
  return icon;
}

// Asking for a row past the last one gives an invalid index, which is the end test here.
bool HasNextSibling(const QModelIndex& index) {
  return index.sibling(index.row() + 1, 0).isValid();
}

}  // namespace

CComTree::CComTree(const ComponentLibrary& library, QWidget* parent)
    : QTreeWidget(parent), library_(library) {
  setObjectName("CComTree");
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setItemsExpandable(true);
  setIconSize(QSize(kIconSize, kIconSize));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  // Only a newly selected library opens: collapsing the selected one with its button sticks.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) {
            for (const QModelIndex& index : selected.indexes()) {
              // A top-level index has no parent and so is a library.
              if (!index.parent().isValid()) expand(index);
            }
          });
  // A file broken part-way still offers what was read before the break.
  FillTree();
}

void CComTree::FillTree() {
  // Also deletes the old items, so filling again would not list anything twice.
  clear();
  const QIcon icon = PaletteIcon();
  for (const ComponentLib& lib : library_.libraries) {
    auto* lib_item = new QTreeWidgetItem(this, {QString::fromStdString(lib.caption)});
    lib_item->setIcon(0, icon);
    lib_item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    for (const LibraryComponent& component : lib.components) {
      auto* item = new QTreeWidgetItem(lib_item, {QString::fromStdString(component.caption)});
      item->setIcon(0, icon);
      // The drag flag is what lets the view begin a drag from this item; the library items above
      // go without it.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
      // Stored as an unsigned 64-bit number because EntryMime reads it back with toULongLong.
      item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(component.entry));
    }
  }
}

std::unique_ptr<QMimeData> CComTree::EntryMime(const QTreeWidgetItem* item) const {
  // The parent test matters: a library item holds no index, its empty data would read as 0, and
  // the drag would then name the first entry.
  if (item == nullptr || item->parent() == nullptr) return nullptr;
  return EntryMimeData(static_cast<std::size_t>(item->data(0, Qt::UserRole).toULongLong()));
}

QPixmap CComTree::DragPixmap(const QTreeWidgetItem* item) const {
  const QFontMetrics metrics(font());
  const QString text = item->text(0);
  const int gap = 3;
  // Icon, gap, text and a margin of 2: a text 40 pixels wide gives 16 + 3 + 40 + 2 = 61. The
  // height is that of the taller of icon and text.
  const QSize size(kIconSize + gap + metrics.horizontalAdvance(text) + 2,
                   std::max(kIconSize, metrics.height()));
  const qreal ratio = devicePixelRatioF();
  // Made in device pixels and drawn in logical ones. At a ratio of 2, a 61 by 16 picture has 122
  // by 32 pixels and stays sharp.
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.drawPixmap(0, (size.height() - kIconSize) / 2, item->icon(0).pixmap(kIconSize));
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QRect(kIconSize + gap, 0, size.width() - kIconSize - gap, size.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
  return pixmap;
}

void CComTree::startDrag(Qt::DropActions /*supported_actions*/) {
  const QList<QTreeWidgetItem*> items = selectedItems();
  const QTreeWidgetItem* item = items.isEmpty() ? nullptr : items.front();
  std::unique_ptr<QMimeData> mime = EntryMime(item);
  if (!mime) return;
  auto* drag = new QDrag(this);
  // The drag takes ownership of the data, hence the release.
  drag->setMimeData(mime.release());
  drag->setPixmap(DragPixmap(item));
  // The middle of the icon sits under the pointer.
  drag->setHotSpot(QPoint(kIconSize / 2, kIconSize / 2));
  // Escape or a drop where nothing takes it ends the drag with nothing made.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// Dotted lines between the nodes and boxed plus and minus buttons, also at the top level.
void CComTree::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  std::vector<QModelIndex> chain;  // the node, then its ancestors
  // Walking up from the node puts it first and its outermost ancestor last. The depth is thus 0
  // for a library and 1 for a component.
  for (QModelIndex i = index; i.isValid(); i = i.parent()) chain.push_back(i);
  const int indent = indentation();
  const int depth = static_cast<int>(chain.size()) - 1;
  const int middle_y = rect.top() + rect.height() / 2;

  // The view goes on painting with this painter, so its pen and brush are put back at the end.
  painter->save();
  QPen dotted(kLineColor, 1);
  dotted.setCosmetic(true);
  dotted.setDashPattern({1, 1});
  painter->setPen(dotted);
  for (int level = 0; level <= depth; ++level) {
    // Levels run from the outside in, the reverse of the chain: level 0 is the last element, the
    // node itself the first.
    const QModelIndex& node = chain[static_cast<std::size_t>(depth - level)];
    // The middle of the level's column. With an indent of 20 and the rectangle starting at 0,
    // level 0 is at 10 and level 1 at 30.
    const int x = rect.left() + level * indent + indent / 2;
    if (level < depth) {
      // An ancestor's line passes through this row if more of its siblings follow below; after the
      // last one the column stays empty.
      if (HasNextSibling(node)) painter->drawLine(x, rect.top(), x, rect.bottom());
      continue;
    }
    // Nothing lies above the first library, so its line starts at the middle of the row. Likewise
    // a last sibling's line ends there, which makes the corner.
    const bool first_of_tree = node.row() == 0 && !node.parent().isValid();
    const int top = first_of_tree ? middle_y : rect.top();
    const int bottom = HasNextSibling(node) ? rect.bottom() : middle_y;
    painter->drawLine(x, top, x, bottom);
    painter->drawLine(x, middle_y, rect.left() + (level + 1) * indent - 2, middle_y);
    if (model()->hasChildren(node)) {
      // Drawn after the lines, so its white fill covers the crossing. It reaches 4 pixels to each
      // side of the centre, which keeps the sign in the middle.
      const QRect box(x - 4, middle_y - 4, 8, 8);
      painter->setPen(QPen(kLineColor, 1));
      painter->setBrush(Qt::white);
      painter->drawRect(box);
      painter->setPen(QPen(palette().color(QPalette::Text), 1));
      painter->drawLine(x - 2, middle_y, x + 2, middle_y);
      // The upright stroke turns the minus into a plus while the node is closed.
      if (!isExpanded(node)) painter->drawLine(x, middle_y - 2, x, middle_y + 2);
    }
  }
  painter->restore();
}

}  // namespace tarn
