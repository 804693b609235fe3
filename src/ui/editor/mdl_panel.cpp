#include "ui/editor/mdl_panel.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "editor/panel_drawing.h"
#include "ui/editor/com_def_dialog.h"
#include "ui/palette/entry_mime.h"
#include "ui/widgets/display_painter.h"

namespace tarn {

namespace {

Point ToPoint(const QPointF& p) {
  return {static_cast<std::int32_t>(std::floor(p.x())),
          static_cast<std::int32_t>(std::floor(p.y()))};
}

}  // namespace

CMdlPanel::CMdlPanel(SimModel& model, CommandHistory& history, Frontend& frontend,
                     const ComponentLibrary& library, QWidget* parent)
    : QWidget(parent),
      model_(model),
      history_(history),
      frontend_(frontend),
      library_(library),
      editor_(model, history, frontend) {
  setObjectName("CMdlPanel");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  setAcceptDrops(true);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  editor_.on_changed = [this] { update(); };

  popup_ = new QMenu("PopMenu", this);
  popup_->setObjectName("131");
  QAction* define = popup_->addAction("定义模块属性(&R)");
  define->setObjectName("32779");
  connect(define, &QAction::triggered, this, &CMdlPanel::OnDefineProperties);
  QAction* variables = popup_->addAction("输入输出参数(&I)");
  variables->setObjectName("32773");
  connect(variables, &QAction::triggered, this, &CMdlPanel::OnVariables);
}

void CMdlPanel::SelectionChanged() const {
  if (on_selection_changed) on_selection_changed();
}

void CMdlPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintDisplayList(painter, DrawModel(model_));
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
    SelectionChanged();
  } else if (event->button() == Qt::RightButton) {
    if (editor_.RightButtonDown(p) != nullptr) {
      update();
      SelectionChanged();
      popup_->popup(event->globalPosition().toPoint());
    }
  }
}

void CMdlPanel::mouseMoveEvent(QMouseEvent* event) {
  const bool left_only = event->buttons() == Qt::LeftButton &&
                         (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) == 0;
  if (editor_.MouseMove(ToPoint(event->position()), left_only)) update();
}

void CMdlPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && editor_.LeftButtonUp()) update();
  SelectionChanged();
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
    SelectionChanged();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CMdlPanel::OnDefineProperties() {
  TarnComponent* block = editor_.ContextBlock();
  if (block == nullptr) return;
  editor_.EditProperties(*block);
  update();
}

void CMdlPanel::OnVariables() {
  TarnComponent* block = editor_.ContextBlock();
  if (block == nullptr) return;
  CComInfoDialog dialog(frontend_, history_, *block, window());
  dialog.on_changed = [this] { update(); };
  dialog.exec();
  update();
}

void CMdlPanel::dragEnterEvent(QDragEnterEvent* event) {
  if (EntryFromMime(library_, event->mimeData()) != nullptr) event->acceptProposedAction();
}

void CMdlPanel::dragMoveEvent(QDragMoveEvent* event) {
  event->acceptProposedAction();
}

void CMdlPanel::dropEvent(QDropEvent* event) {
  const LibraryEntry* entry = EntryFromMime(library_, event->mimeData());
  if (entry == nullptr) return;
  event->acceptProposedAction();
  editor_.DropBlock(CreateBlockFromEntry(*entry, ToPoint(event->position()), frontend_));
}

}  // namespace tarn
