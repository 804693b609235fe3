#pragma once

#include <QDialog>

namespace tarn {

// "关于 tarn": the icon, the version and a line about the program.
class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tarn
