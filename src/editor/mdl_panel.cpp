#include "editor/mdl_panel.h"

#include <QPainter>

#include "app/ctarn_app.h"

namespace tarn {

CMdlPanel::CMdlPanel(CtarnApp& app, QWidget* parent) : QWidget(parent), app_(app) {
  setObjectName("CMdlPanel");
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  app_.model_panel = this;
}

CMdlPanel::~CMdlPanel() {
  if (app_.model_panel == this) app_.model_panel = nullptr;
}

void CMdlPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
}

}  // namespace tarn
