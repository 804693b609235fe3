/*
 * Builds the main window and connects its commands to the document, the application, the command
 * history and the panel's editor. BuildActions creates the actions under object names, and the
 * menus, the tool bar and the update methods look them up again through action(). Changes come
 * back through HistoryChanged, UpdateEditActions and UpdateZoom, which bring the title, the
 * enabled states and the panes up to date. The window also keeps the recent files in QSettings,
 * one curve window for each monitor block shown, and one printer shared by setup, preview and
 * printing.
 */
#include "ui/app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <cmath>

#include "model_file/model_fragment.h"
#include "ui/app/ctarn_app.h"
#include "ui/app/diagram_print.h"
#include "ui/app/model_check_dialog.h"
#include "ui/app/sim_monitor_dialog.h"
#include "ui/editor/mdl_panel.h"
#include "ui/palette/com_tree.h"
#include "ui/widgets/icons.h"

namespace tarn {

namespace {

// These names decide where QSettings stores the recent files and the delayed-lines toggle; with
// another spelling the stored values would no longer be found.
constexpr const char* kOrganisation = "应用程序向导生成的本地应用程序";
constexpr const char* kApplication = "tarn";
constexpr const char* kDelayedLinesKey = "view/delayed-lines";

QSettings RecentSettings() {
  // QSettings cannot be copied; the object is built directly in the caller's place, and its
  // changes are written out at the latest when it is destroyed.
  return QSettings(kOrganisation, kApplication);
}

}  // namespace

CMainFrame::CMainFrame(CtarnApp& app, CtarnDoc& doc, SimModel& model, CommandHistory& history,
                       Frontend& frontend, const ComponentLibrary& library)
    : app_(app), doc_(doc), model_(model), history_(history), frontend_(frontend) {
  setObjectName("CMainFrame");
  setWindowIcon(AppIcon());
  // The order matters. Menus and tool bar look up finished actions, BuildPanes calls UpdateZoom,
  // which needs the zoom pane of the status bar, and UpdateEditActions reads the panel.
  BuildActions();
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  BuildPanes(frontend, library);
  UpdateEditActions();
  // Curve windows are keyed by the block's address, so an entry must go when its block does: a
  // stale one would point to a dead window and could match a later block at the same address.
  // Blocks without a window are passed over.
  model_.on_block_removed = [this](TarnComponent& block) {
    const auto found = curve_windows_.find(&block);
    if (found == curve_windows_.end()) return;
    // The window shows the block's record; it goes first.
    delete found->second;
    curve_windows_.erase(found);
  };
  QSettings settings = RecentSettings();
  // Stored keys count from 1 and the list from 0. Missing or empty entries are skipped, so File1
  // and File3 alone become the first and second recent file.
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString file = settings.value(QString("Recent File List/File%1").arg(i)).toString();
    if (!file.isEmpty()) recent_files_ << file;
  }
  RefreshRecentMenu();
  // Installed on the application, the filter sees key presses whichever widget has the focus.
  qApp->installEventFilter(this);
  resize(1000, 700);
}

CMainFrame::~CMainFrame() {
  // The application object and the model both outlive the window, so the filter and the callback
  // that hold `this` must be withdrawn here. The child windows are deleted only afterwards, by the
  // base class.
  qApp->removeEventFilter(this);
  model_.on_block_removed = nullptr;
}

// The prompt holds the status bar text, a line break and the tool tip: "创建新文档\n新建" shows the first
// part in the status bar and the second as the tip. Without a break it is all status text and Qt
// derives the tip from the action's text. The window owns the action, which is also what lets
// action() find it.
QAction* CMainFrame::MakeAction(const char* id, const QString& text, const QString& prompt) {
  auto* a = new QAction(text, this);
  a->setObjectName(id);
  const qsizetype line_break = prompt.indexOf('\n');
  a->setStatusTip(line_break < 0 ? prompt : prompt.left(line_break));
  if (line_break >= 0) a->setToolTip(prompt.mid(line_break + 1));
  return a;
}

QAction* CMainFrame::action(const char* id) const {
  // The search goes by type as well as name, which keeps the action "59392" apart from the tool
  // bar of the same name. An unknown id gives null, and callers use the result unchecked, so their
  // ids must match those in BuildActions.
  return findChild<QAction*>(id);
}

void CMainFrame::BuildActions() {
  using K = QKeySequence;
  auto* file_new = MakeAction("57600", "新建(&N)", "创建新文档\n新建");
  file_new->setShortcut(K(Qt::CTRL | Qt::Key_N));
  file_new->setIcon(MakeToolIcon(ToolIcon::New));
  connect(file_new, &QAction::triggered, this, [this] { doc_.OnFileNew(); });
  auto* file_open = MakeAction("57601", "打开...(&O)", "打开现有文档\n打开");
  file_open->setShortcut(K(Qt::CTRL | Qt::Key_O));
  file_open->setIcon(MakeToolIcon(ToolIcon::Open));
  connect(file_open, &QAction::triggered, this, [this] { doc_.OnFileOpen(); });
  auto* file_save = MakeAction("57603", "保存(&S)", "保存活动文档\n保存");
  file_save->setShortcut(K(Qt::CTRL | Qt::Key_S));
  file_save->setIcon(MakeToolIcon(ToolIcon::Save));
  connect(file_save, &QAction::triggered, this, [this] { doc_.OnFileSave(); });
  auto* save_as = MakeAction("57604", "另存为(&A)...", "用新名称保存活动文档\n另存为");
  connect(save_as, &QAction::triggered, this, [this] { doc_.OnFileSaveAs(); });
  auto* export_picture =
      MakeAction("export_picture", "导出图片(&E)...", "将模型图保存为图片文件\n导出图片");
  connect(export_picture, &QAction::triggered, this, &CMainFrame::ExportPicture);

  auto* print = MakeAction("57607", "打印...(&P)", "打印活动文档\n打印");
  print->setShortcut(K(Qt::CTRL | Qt::Key_P));
  print->setIcon(MakeToolIcon(ToolIcon::Print));
  connect(print, &QAction::triggered, this, &CMainFrame::Print);
  auto* preview = MakeAction("57609", "打印预览(&V)", "显示整页\n打印预览");
  connect(preview, &QAction::triggered, this, &CMainFrame::PrintPreview);
  auto* print_setup = MakeAction("57606", "打印设置(&R)...", "更改打印机选项和打印选项\n打印设置");
  connect(print_setup, &QAction::triggered, this, &CMainFrame::PrintSetup);
  recent_placeholder_ = MakeAction("recent-placeholder", "最近的文件", "打开此文档");
  recent_placeholder_->setEnabled(false);
  // The slots are created once and without text; RefreshRecentMenu names and shows them. Each
  // captures its position, not a path, because the files move between slots as the list changes.
  for (int i = 0; i < kRecentFiles; ++i) {
    recent_actions_[static_cast<std::size_t>(i)] =
        MakeAction(std::to_string(57616 + i).c_str(), QString(), "打开此文档");
    connect(recent_actions_[static_cast<std::size_t>(i)], &QAction::triggered, this,
            [this, i] { OpenRecent(i); });
  }
  auto* exit = MakeAction("57665", "退出(&X)", "退出应用程序；提示保存文档\n退出");
  // Going through close() makes this command meet the same question in closeEvent as the window's
  // own close button.
  connect(exit, &QAction::triggered, this, &QWidget::close);

  auto* undo = MakeAction("57643", "撤消(&U)", "撤消上一操作\n撤消");
  undo->setShortcuts({K(Qt::CTRL | Qt::Key_Z), K(Qt::ALT | Qt::Key_Backspace)});
  auto* cut = MakeAction("57635", "剪切(&T)", "剪切选定内容并将其放到剪贴板上\n剪切");
  cut->setShortcuts({K(Qt::CTRL | Qt::Key_X), K(Qt::SHIFT | Qt::Key_Delete)});
  cut->setIcon(MakeToolIcon(ToolIcon::Cut));
  auto* copy = MakeAction("57634", "复制(&C)", "复制选定内容并将其放到剪贴板上\n复制");
  copy->setShortcuts({K(Qt::CTRL | Qt::Key_C), K(Qt::CTRL | Qt::Key_Insert)});
  copy->setIcon(MakeToolIcon(ToolIcon::Copy));
  auto* paste = MakeAction("57637", "粘贴(&P)", "插入剪贴板内容\n粘贴");
  paste->setShortcuts({K(Qt::CTRL | Qt::Key_V), K(Qt::SHIFT | Qt::Key_Insert)});
  paste->setIcon(MakeToolIcon(ToolIcon::Paste));
  auto* redo = MakeAction("57644", "重做(&R)", "重做上次撤消的操作\n重做");
  redo->setShortcuts({K(Qt::CTRL | Qt::Key_Y), K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  auto* select_all = MakeAction("57642", "全选(&L)", "选择整个文档\n全选");
  select_all->setShortcut(K(Qt::CTRL | Qt::Key_A));
  // The history stays untouched during a gesture in the panel, since an undo would change the
  // model under it; redo and sorting follow the same rule.
  connect(undo, &QAction::triggered, this, [this] {
    if (!panel_->editor().InGesture()) history_.Undo();
  });
  connect(redo, &QAction::triggered, this, [this] {
    if (!panel_->editor().InGesture()) history_.Redo();
  });
  connect(cut, &QAction::triggered, this, &CMainFrame::Cut);
  connect(copy, &QAction::triggered, this, &CMainFrame::Copy);
  connect(paste, &QAction::triggered, this, &CMainFrame::Paste);
  connect(select_all, &QAction::triggered, this, &CMainFrame::SelectAll);
  // They stay disabled until UpdateEditActions runs at the end of construction, when there is a
  // panel to ask for the selection.
  for (QAction* a : {undo, redo, cut, copy, paste, select_all}) a->setEnabled(false);

  auto* toolbar = MakeAction("59392", "工具栏(&T)", "显示或隐藏工具栏\n切换工具栏");
  auto* statusbar = MakeAction("59393", "状态栏(&S)", "显示或隐藏状态栏\n切换状态栏");
  for (QAction* a : {toolbar, statusbar}) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  // Connected only after setChecked above: the signal would otherwise reach for the tool bar
  // before BuildToolBar has made it.
  connect(toolbar, &QAction::toggled, this, [this](bool on) { tool_bar_->setVisible(on); });
  connect(statusbar, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

  // The model panel's zoom; view state, not edits.
  auto* zoom_in = MakeAction("zoom-in", "放大(&I)", "放大模型视图\n放大");
  // On many keyboards plus is Shift with the equals key, so both forms are accepted.
  zoom_in->setShortcuts({K(Qt::CTRL | Qt::Key_Equal), K(Qt::CTRL | Qt::Key_Plus)});
  auto* zoom_out = MakeAction("zoom-out", "缩小(&O)", "缩小模型视图\n缩小");
  zoom_out->setShortcut(K(Qt::CTRL | Qt::Key_Minus));
  auto* actual_size = MakeAction("zoom-actual", "实际大小(&A)", "按实际大小显示模型\n实际大小");
  actual_size->setShortcut(K(Qt::CTRL | Qt::Key_0));
  auto* fit = MakeAction("zoom-fit", "适合窗口(&F)", "缩放模型视图以显示整个模型\n适合窗口");
  fit->setShortcut(K(Qt::CTRL | Qt::Key_F));
  connect(zoom_in, &QAction::triggered, this, [this] { panel_->ZoomIn(); });
  connect(zoom_out, &QAction::triggered, this, [this] { panel_->ZoomOut(); });
  connect(actual_size, &QAction::triggered, this, [this] { panel_->ActualSize(); });
  connect(fit, &QAction::triggered, this, [this] { panel_->FitToWindow(); });

  auto* about = MakeAction("57664", "关于 tarn(&A)...", "显示程序信息、版本号和版权\n关于");
  about->setIcon(MakeToolIcon(ToolIcon::About));
  connect(about, &QAction::triggered, this, [this] { app_.OnAppAbout(); });
  auto* run = MakeAction("32782", "开始运行(&R)", "开始运行仿真\n开始运行");
  run->setIcon(MakeToolIcon(ToolIcon::Run));
  connect(run, &QAction::triggered, this, [this] { app_.OnSimRun(); });
  auto* settings =
      MakeAction("32781", "设定仿真参数(&P)", "设定仿真开始时间、结束时间和步长\n设定仿真参数");
  settings->setIcon(MakeToolIcon(ToolIcon::Settings));
  connect(settings, &QAction::triggered, this, [this] { app_.OnSimSettings(); });
  auto* check = MakeAction("check-model", "检查模型(&C)",
                           "列出模块顺序造成的一步延迟、环路和不起作用的连线\n检查模型");
  connect(check, &QAction::triggered, this, &CMainFrame::ShowModelCheck);
  auto* sort = MakeAction("sort-signal-flow", "按信号流排序(&O)",
                          "按信号流重排模块顺序，消除可避免的一步延迟\n按信号流排序");
  connect(sort, &QAction::triggered, this, [this] {
    if (!panel_->editor().InGesture()) app_.OnSimSort();
  });
  auto* delayed = MakeAction("show-delayed-lines", "显示延迟连线(&D)",
                             "用虚线画出读取上一步值的连线\n显示延迟连线");
  delayed->setCheckable(true);
  delayed->setChecked(RecentSettings().value(kDelayedLinesKey, false).toBool());
  // The stored state is set before this connection, because the panel does not exist yet;
  // BuildPanes hands it over later. From then on a toggle is saved at once and the view redrawn.
  connect(delayed, &QAction::toggled, this, [this](bool on) {
    RecentSettings().setValue(kDelayedLinesKey, on);
    panel_->dash_delayed_lines = on;
    panel_->viewport()->update();
  });

  auto* next_pane = MakeAction("57680", "下一窗格", "切换到下一个窗格\n下一窗格");
  next_pane->setShortcut(K(Qt::Key_F6));
  auto* previous_pane = MakeAction("57681", "上一窗格", "切换回上一个窗格\n上一窗格");
  previous_pane->setShortcut(K(Qt::SHIFT | Qt::Key_F6));
  // These two are in no menu, so they are added to the window itself; without that their shortcuts
  // would not work. With just two panes, next and previous lead to the same place.
  for (QAction* a : {next_pane, previous_pane}) {
    connect(a, &QAction::triggered, this, &CMainFrame::FocusOtherPane);
    addAction(a);
  }
}

void CMainFrame::BuildMenus() {
  QMenu* file = menuBar()->addMenu("文件(&F)");
  for (const char* id : {"57600", "57601", "57603", "57604", "export_picture"}) {
    file->addAction(action(id));
  }
  file->addSeparator();
  for (const char* id : {"57607", "57609", "57606"}) file->addAction(action(id));
  file->addSeparator();
  file->addAction(recent_placeholder_);
  // All slots enter the menu once, used or not; later updates only change their text and
  // visibility.
  for (QAction* a : recent_actions_) file->addAction(a);
  file->addSeparator();
  file->addAction(action("57665"));

  QMenu* edit = menuBar()->addMenu("编辑(&E)");
  edit->addAction(action("57643"));
  edit->addAction(action("57644"));
  edit->addSeparator();
  for (const char* id : {"57635", "57634", "57637"}) edit->addAction(action(id));
  edit->addSeparator();
  edit->addAction(action("57642"));

  QMenu* view = menuBar()->addMenu("视图(&V)");
  view->addAction(action("59392"));
  view->addAction(action("59393"));
  view->addSeparator();
  for (const char* id : {"zoom-in", "zoom-out", "zoom-actual", "zoom-fit"}) {
    view->addAction(action(id));
  }
  view->addSeparator();
  view->addAction(action("show-delayed-lines"));

  QMenu* help = menuBar()->addMenu("帮助(&H)");
  help->addAction(action("57664"));

  QMenu* simulation = menuBar()->addMenu("仿真(&S)");
  simulation->addAction(action("32782"));
  simulation->addAction(action("32781"));
  simulation->addSeparator();
  simulation->addAction(action("check-model"));
  simulation->addAction(action("sort-signal-flow"));
}

void CMainFrame::BuildToolBar() {
  tool_bar_ = addToolBar("工具栏");
  tool_bar_->setObjectName("59392");
  tool_bar_->setIconSize(QSize(16, 16));
  // An empty id stands for a separator.
  for (const char* id : {"57600", "57601", "57603", "", "57635", "57634", "57637", "", "57607",
                         "57664", "", "32782", "32781"}) {
    if (*id == '\0') {
      tool_bar_->addSeparator();
    } else {
      tool_bar_->addAction(action(id));
    }
  }
  // The tool bar can also be hidden by other means than the menu, and the check mark has to
  // follow. The two connections do not chase each other, as setting a check state that already
  // holds emits nothing.
  connect(tool_bar_, &QToolBar::visibilityChanged, this,
          [this](bool visible) { action("59392")->setChecked(visible); });
}

void CMainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("59393");
  message_pane_ = new QLabel("就绪", bar);
  message_pane_->setObjectName("0");
  // The stretch of 1 gives this pane the spare width. Being a normal widget, it is covered while a
  // status tip shows, unlike the permanent panes to its right.
  bar->addWidget(message_pane_, 1);
  time_pane_ = new QLabel("Ready", bar);
  time_pane_->setObjectName("30000");
  // 100 pixels wide, and wider for a longer text.
  time_pane_->setMinimumWidth(100);
  bar->addPermanentWidget(time_pane_);
  // The order must match the key indices in eventFilter: 0 caps, 1 num, 2 scroll.
  const std::array<std::pair<const char*, const char*>, 3> locks = {
      {{"59137", "CAP"}, {"59138", "NUM"}, {"59139", "SCRL"}}};
  for (std::size_t i = 0; i < locks.size(); ++i) {
    auto* pane = new QLabel(locks[i].second, bar);
    pane->setObjectName(locks[i].first);
    pane->setAlignment(Qt::AlignCenter);
    // Measured on the longest of the three labels, so that the panes come out equally wide.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance("SCRL") + 8);
    pane->setEnabled(false);  // shown grey while the lock is off
    lock_panes_[i] = pane;
    bar->addPermanentWidget(pane);
  }
  // The model panel's zoom, at the right end.
  zoom_pane_ = new QLabel("100%", bar);
  zoom_pane_->setObjectName("zoom");
  zoom_pane_->setAlignment(Qt::AlignCenter);
  // Room for three digits keeps the neighbouring panes from shifting as the zoom changes.
  zoom_pane_->setMinimumWidth(zoom_pane_->fontMetrics().horizontalAdvance("400%") + 8);
  bar->addPermanentWidget(zoom_pane_);
}

void CMainFrame::BuildPanes(Frontend& frontend, const ComponentLibrary& library) {
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName("59648");
  splitter_->setChildrenCollapsible(false);
  palette_ = new CComTree(library, splitter_);
  panel_ = new CMdlPanel(model_, history_, frontend, library, splitter_);
  // Takes over the state read from the settings when the action was made, before its signal was
  // connected.
  panel_->dash_delayed_lines = action("show-delayed-lines")->isChecked();
  panel_->on_selection_changed = [this] { UpdateEditActions(); };
  panel_->on_zoom_changed = [this] { UpdateZoom(); };
  UpdateZoom();
  // The clipboard also changes through other programs, and Paste has to follow that.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          &CMainFrame::UpdateEditActions);
  splitter_->addWidget(palette_);
  splitter_->addWidget(panel_);
  // When the window is resized the palette keeps its width and the panel takes the difference. The
  // starting sizes below add up to the window's initial 1000 pixels.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({200, 800});
  setCentralWidget(splitter_);
}

void CMainFrame::UpdateZoom() {
  const PanelView& view = panel_->view();
  // A zoom of 0.667 reads 67%.
  zoom_pane_->setText(QString("%1%").arg(std::lround(view.zoom() * 100)));
  action("zoom-in")->setEnabled(view.CanZoomIn());
  action("zoom-out")->setEnabled(view.CanZoomOut());
  action("zoom-actual")->setEnabled(!view.AtActualSize());
}

void CMainFrame::FocusOtherPane() {
  QWidget* focus = QApplication::focusWidget();
  // Focus may sit on a child of the palette, hence the ancestor test. With no focus at all the
  // palette gets it.
  const bool in_palette = focus != nullptr && (focus == palette_ || palette_->isAncestorOf(focus));
  (in_palette ? static_cast<QWidget*>(panel_) : static_cast<QWidget*>(palette_))
      ->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::SetTimePaneText(const QString& text) {
  time_pane_->setText(text);
  // A run paints the pane without returning to the event loop, where the bar would make room.
  if (time_pane_->sizeHint().width() > time_pane_->width()) statusBar()->layout()->activate();
  time_pane_->repaint();
}

void CMainFrame::SetMessageText(const QString& text) {
  message_pane_->setText(text.isEmpty() ? QString("就绪") : text);
}

void CMainFrame::UpdateTitle() {
  const QString name = doc_.model_path.empty()
                           ? QString("无标题")
                           : QFileInfo(QString::fromStdString(doc_.model_path)).fileName();
  // "[*]" is Qt's mark for unsaved changes: setWindowModified shows it as "*" or hides it, so the
  // title has to contain it.
  setWindowTitle(name + "[*] - tarn");
  setWindowModified(doc_.IsModified());
}

void CMainFrame::HistoryChanged() {
  UpdateTitle();
  UpdateEditActions();
  panel_->update();
  RefreshModelCheck();
}

void CMainFrame::ShowModelCheck() {
  // Created at the first request and then kept; the window owns it as its parent.
  if (model_check_ == nullptr) {
    model_check_ = new CModelCheckDialog(model_, *panel_, this);
    model_check_->on_sort = [this] {
      if (!panel_->editor().InGesture()) app_.OnSimSort();
    };
  }
  // Needed even for an existing dialog, because RefreshModelCheck passes over a hidden one and its
  // list may be out of date.
  model_check_->Refresh();
  model_check_->show();
  model_check_->raise();
  model_check_->activateWindow();
}

void CMainFrame::RefreshModelCheck() {
  if (model_check_ != nullptr && model_check_->isVisible()) model_check_->Refresh();
}

void CMainFrame::UpdateEditActions() {
  action("57643")->setEnabled(history_.CanUndo());
  action("57644")->setEnabled(history_.CanRedo());
  const bool selection = panel_->editor().HasSelection();
  action("57635")->setEnabled(selection);
  action("57634")->setEnabled(selection);
  // Null when the clipboard offers nothing. Besides the fragment's own format, plain text
  // containing "<components" enables Paste, so a fragment that went through a text editor still
  // works. This is only a quick look at the text; the editor's Paste decides whether it can be
  // used.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  action("57637")->setEnabled(data != nullptr &&
                              (data->hasFormat(kModelFragmentMimeType) ||
                               data->text().contains(QStringLiteral("<components"))));
  action("57642")->setEnabled(!model_.components.empty() || !model_.connections.empty());
}

void CMainFrame::PutOnClipboard(const std::string& fragment) {
  auto* data = new QMimeData;
  const QByteArray bytes = QByteArray::fromStdString(fragment);
  // The fragment is offered twice: under its own type for Paste, and as text for other programs.
  data->setData(kModelFragmentMimeType, bytes);
  data->setText(QString::fromUtf8(bytes));
  // The clipboard takes ownership of `data`, so it must not be deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
}

void CMainFrame::Copy() {
  const std::string fragment = panel_->editor().CopySelection();
  // An empty fragment leaves the clipboard's content as it was.
  if (!fragment.empty()) PutOnClipboard(fragment);
}

void CMainFrame::Cut() {
  if (panel_->editor().InGesture()) return;
  const std::string fragment = panel_->editor().CutSelection();
  if (!fragment.empty()) PutOnClipboard(fragment);
  panel_->update();
  UpdateEditActions();
}

void CMainFrame::Paste() {
  if (panel_->editor().InGesture()) return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr) return;
  // The own format wins over text when both are there. The array has a name because the view
  // passed to the editor points into it and must stay valid through the call.
  const QByteArray text = data->hasFormat(kModelFragmentMimeType)
                              ? data->data(kModelFragmentMimeType)
                              : data->text().toUtf8();
  // At the pointer when it is over the panel (a shortcut pressed there), else beside the
  // originals.
  const std::optional<Point> at = panel_->ModelPointAt(QCursor::pos());
  if (panel_->editor().Paste(
          std::string_view(text.constData(), static_cast<std::size_t>(text.size())), at)) {
    panel_->update();
  }
  UpdateEditActions();
}

void CMainFrame::SelectAll() {
  if (panel_->editor().SelectAll()) panel_->update();
  UpdateEditActions();
}

void CMainFrame::AddRecentFile(const std::string& path) {
  // The absolute path makes a relative and a full spelling one entry. Removing before prepending
  // moves a known file to the front: a, b, c with c opened again becomes c, a, b.
  const QString file = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
  recent_files_.removeAll(file);
  recent_files_.prepend(file);
  while (recent_files_.size() > kRecentFiles) recent_files_.removeLast();
  QSettings settings = RecentSettings();
  for (int i = 0; i < kRecentFiles; ++i) {
    const QString key = QString("Recent File List/File%1").arg(i + 1);
    if (i < recent_files_.size()) {
      settings.setValue(key, recent_files_[i]);
    } else {
      // Keys beyond the end of the list are deleted, so no old entry comes back at the next start.
      settings.remove(key);
    }
  }
  RefreshRecentMenu();
}

void CMainFrame::RefreshRecentMenu() {
  recent_placeholder_->setVisible(recent_files_.isEmpty());
  for (int i = 0; i < kRecentFiles; ++i) {
    QAction* a = recent_actions_[static_cast<std::size_t>(i)];
    const bool used = i < recent_files_.size();
    a->setVisible(used);
    if (used) {
      QString shown = recent_files_[i];
      // A single "&" in a menu text marks the access key, so "R&D" must be written "R&&D" to show
      // as it is.
      shown.replace('&', "&&");
      // The number becomes the access key. The path goes in last, because a "%1" inside it would
      // be taken for a marker by a later arg call.
      a->setText(QString("&%1 %2").arg(i + 1).arg(shown));
    }
  }
}

void CMainFrame::OpenRecent(int index) {
  // The path is converted into a string of its own, so AddRecentFile can reorder the list during
  // the open without affecting it.
  if (index < recent_files_.size()) doc_.OpenPath(recent_files_[index].toStdString());
}

void CMainFrame::PrintSetup() {
  // The dialog changes `printer_` itself, so the choices hold for the next print and preview.
  QPageSetupDialog dialog(&printer_, this);
  dialog.exec();
}

void CMainFrame::Print() {
  if (panel_->editor().InGesture()) return;
  QPrintDialog dialog(&printer_, this);
  // The diagram is always one page.
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  if (dialog.exec() != QDialog::Accepted) return;
  // Today's date is spelled out, though it is the default, because the dash setting comes after it
  // in the parameter list.
  if (!PrintDiagram(printer_, model_, panel_->font(), DiagramTitle(doc_.model_path),
                    QDate::currentDate(), panel_->dash_delayed_lines)) {
    // Names the output file when printing to one, otherwise the printer.
    const QString target =
        printer_.outputFileName().isEmpty() ? printer_.printerName() : printer_.outputFileName();
    frontend_.ShowMessage(("打印失败\n" + target).toStdString());
  }
}

void CMainFrame::PrintPreview() {
  if (panel_->editor().InGesture()) return;
  QPrintPreviewDialog dialog(&printer_, this);
  // The preview asks for the page anew whenever it needs it, for instance after a change of paper,
  // and each time the diagram is laid out again for the printer passed in.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
    PrintDiagram(*printer, model_, panel_->font(), DiagramTitle(doc_.model_path),
                 QDate::currentDate(), panel_->dash_delayed_lines);
  });
  dialog.exec();
}

void CMainFrame::ExportPicture() {
  if (panel_->editor().InGesture()) return;
  // Font and dash setting come from the panel, so that the picture matches the screen.
  ExportDiagram(frontend_, model_, doc_.model_path, panel_->font(), panel_->dash_delayed_lines);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Ignoring the event is what keeps the window open when the document refuses to close.
  if (doc_.CanClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // Qt does not report the lock states; follow the lock keys as they are pressed.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The index serves both lock_panes_ and locks_on_; -1 stands for every other key.
    const int index = key == Qt::Key_CapsLock     ? 0
                      : key == Qt::Key_NumLock    ? 1
                      : key == Qt::Key_ScrollLock ? 2
                                                  : -1;
    const auto stamp = static_cast<QKeyEvent*>(event)->timestamp();
    // The same press reaches the filter once for every object it passes through.
    const bool seen = stamp == last_lock_stamp_ && key == last_lock_key_;
    // Remembered for every key, not just the locks. If Caps Lock with stamp 5000 passes two
    // objects, the first pass flips the pane and the second finds the same stamp and key and does
    // nothing. Repeats from a key held down are left out too.
    last_lock_stamp_ = stamp;
    last_lock_key_ = key;
    if (index >= 0 && !seen && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      auto& on = locks_on_[static_cast<std::size_t>(index)];
      on = !on;
      lock_panes_[static_cast<std::size_t>(index)]->setEnabled(on);
    }
  }
  // The event is only watched, so it goes on to its receiver.
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ShowMonitorWindow(Tarn_output_monitor& monitor) {
  // For a new monitor the lookup inserts a null entry, and because `window` refers to that entry,
  // the assignment below also stores the dialog in the map. A later call finds it again, refreshes
  // it and brings it to the front.
  CSimMonitorDialog*& window = curve_windows_[&monitor];
  if (window == nullptr) window = new CSimMonitorDialog(monitor, this);
  window->Refresh();
  window->show();
  window->raise();
}

CSimMonitorDialog* CMainFrame::curve_window(const Tarn_output_monitor& monitor) const {
  // Uses find because operator[] would add a null entry for a monitor without a window, and does
  // not work on a const map.
  const auto found = curve_windows_.find(&monitor);
  return found == curve_windows_.end() ? nullptr : found->second;
}

}  // namespace tarn
