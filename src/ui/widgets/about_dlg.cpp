/*
 * Builds the about box in its constructor: icon, version, a line of text and an OK button that
 * closes it through accept.
 */
#include "ui/widgets/about_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "config/tarn_config.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/icons.h"

namespace tarn {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("关于 tarn");
  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(32, 32));
  auto* version = new QLabel(QString("tarn Version ") + kVersion, this);
  auto* about = new QLabel("方块图仿真软件 · 拖放组件、连线、运行、看曲线", this);
  auto* ok = new QPushButton("确定", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QGridLayout(this);
  // The icon spans both text rows; aligned to the top, it starts level with the version line.
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(version, 0, 1);
  layout->addWidget(about, 1, 1);
  layout->addWidget(ok, 0, 2, Qt::AlignTop);
  layout->setHorizontalSpacing(16);
  FixDialogFrame(*this);
}

}  // namespace tarn
