/*
 * Connects the model's editor to Qt: mouse, key and drop events are converted to model points and
 * passed on, and the editor's answer decides whether the panel repaints. Painting builds the
 * drawing afresh from the model, so a change shows as soon as update() is called. Edits come back
 * through on_changed, which also marks the document modified. No transform is applied, so widget
 * coordinates are model coordinates.
 */
#include "editor/mdl_panel.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "app/ctarn_app.h"
#include "app/display_painter.h"
#include "app/main_frame.h"
#include "editor/panel_drawing.h"
#include "palette/com_def_dialog.h"
#include "palette/com_tree.h"
#include "palette/component_library.h"

namespace tarn {

namespace {

// Floor, not truncation: -0.5 becomes -1, whereas a cast would fold the units on both sides of
// zero into 0.
Point ToPoint(const QPointF& p) {
  return {static_cast<std::int32_t>(std::floor(p.x())),
          static_cast<std::int32_t>(std::floor(p.y()))};
}

}  // namespace

// Strong focus lets a click or Tab bring the Delete key here. With mouse tracking off, move events
// arrive only while a button is held.
CMdlPanel::CMdlPanel(CtarnApp& app, QWidget* parent)
    : QWidget(parent), app_(app), editor_(app.model, app.frontend) {
  setObjectName("CMdlPanel");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  setAcceptDrops(true);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  editor_.on_changed = [this] {
    app_.doc.SetModifiedFlag();
    update();
  };

  popup_ = new QMenu("PopMenu", this);
  popup_->setObjectName("131");
  QAction* define = popup_->addAction("定义模块属性(&R)");
  define->setObjectName("32779");
  connect(define, &QAction::triggered, this, &CMdlPanel::OnDefineProperties);
  QAction* variables = popup_->addAction("输入输出参数(&I)");
  variables->setObjectName("32773");
  connect(variables, &QAction::triggered, this, &CMdlPanel::OnVariables);
  app_.model_panel = this;
}

CMdlPanel::~CMdlPanel() {
  // Cleared only if it still points here, so that a panel registered later is not unhooked.
  if (app_.model_panel == this) app_.model_panel = nullptr;
}

void CMdlPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintDisplayList(painter, DrawModel(app_.model));
  // Drawn as a second list so that the rubber band lies on top of the whole diagram.
  if (const auto band = editor_.RubberBand()) {
    DisplayList overlay;
    overlay.Polyline(*band, kBlack);
    PaintDisplayList(painter, overlay);
  }
}

void CMdlPanel::mousePressEvent(QMouseEvent* event) {
  const Point p = ToPoint(event->position());
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (event->button() == Qt::LeftButton) {
    if (editor_.LeftButtonDown(p, shift, ctrl)) update();
  } else if (event->button() == Qt::RightButton) {
    // Null means there is no block to act on, and then no menu opens. popup() returns at once, so
    // the menu's commands run later.
    if (editor_.RightButtonDown(p) != nullptr) {
      update();
      popup_->popup(event->globalPosition().toPoint());
    }
  }
}

void CMdlPanel::mouseMoveEvent(QMouseEvent* event) {
  // The left button must be the only one down: left and right together give false, as do Shift and
  // Ctrl.
  const bool left_only = event->buttons() == Qt::LeftButton &&
                         (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) == 0;
  if (editor_.MouseMove(ToPoint(event->position()), left_only)) update();
}

void CMdlPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && editor_.LeftButtonUp()) update();
}

void CMdlPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The press before it has selected the block already.
  if (editor_.DoubleClick(ToPoint(event->position()))) update();
}

void CMdlPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    editor_.DeleteKey();
    update();
    return;
  }
  // Other keys, and Delete with a modifier, go to the base class, which leaves them for the parent
  // widget.
  QWidget::keyPressEvent(event);
}

void CMdlPanel::OnDefineProperties() {
  TarnComponent* block = editor_.context_block;
  if (block == nullptr) return;
  block->EditProperties(app_.frontend);
  update();
}

void CMdlPanel::OnVariables() {
  TarnComponent* block = editor_.context_block;
  if (block == nullptr) return;
  CComInfoDialog dialog(app_.frontend, *block, window());
  dialog.on_changed = [this] {
    app_.doc.SetModifiedFlag();
    update();
  };
  dialog.exec();
  update();
}

void CMdlPanel::dragEnterEvent(QDragEnterEvent* event) {
  // Without a main frame there is no palette to resolve the dragged data, and the drag is not
  // accepted.
  CComTree* tree = app_.frame() != nullptr ? app_.frame()->palette() : nullptr;
  if (tree != nullptr && tree->EntryFromMime(event->mimeData()) != nullptr) {
    event->acceptProposedAction();
  }
}

void CMdlPanel::dragMoveEvent(QDragMoveEvent* event) {
  // Qt sends moves only after the enter event was accepted, so the data is not looked up again.
  event->acceptProposedAction();
}

void CMdlPanel::dropEvent(QDropEvent* event) {
  CComTree* tree = app_.frame() != nullptr ? app_.frame()->palette() : nullptr;
  const LibraryEntry* entry = tree != nullptr ? tree->EntryFromMime(event->mimeData()) : nullptr;
  if (entry == nullptr) return;
  event->acceptProposedAction();
  app_.model.AddComponent(CreateBlockFromEntry(*entry, ToPoint(event->position()), app_.frontend));
  app_.doc.SetModifiedFlag();
  update();
}

}  // namespace tarn
