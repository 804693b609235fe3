#pragma once

#include <QTreeWidget>

namespace tarn {

class CtarnApp;

// The palette: the libraries and components of the component library file.
class CComTree : public QTreeWidget {
 public:
  CComTree(CtarnApp& app, QWidget* parent = nullptr);

 private:
  CtarnApp& app_;
};

}  // namespace tarn
