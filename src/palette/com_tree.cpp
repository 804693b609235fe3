/*
 * Sets up the palette as a tree without a header row.
 */
#include "palette/com_tree.h"

namespace tarn {

CComTree::CComTree(CtarnApp& app, QWidget* parent) : QTreeWidget(parent), app_(app) {
  setObjectName("CComTree");
  setHeaderHidden(true);
}

}  // namespace tarn
