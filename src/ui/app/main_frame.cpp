/*
 * Builds the main window from tables of commands, menus and tool bar entries and joins it to the
 * document, the undo history, the editing panel and the simulation commands. A command's id ties
 * these together: it finds the action, its handler and its places in the menus and tool bar.
 * Changes of history, selection, clipboard and zoom come back as calls that work out anew which
 * actions are enabled. The curve windows, the model check and the help window are created on first
 * use and then reused.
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
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "kinds/kinds.h"
#include "model_file/model_fragment.h"
#include "ui/app/diagram_print.h"
#include "ui/app/model_check_dialog.h"
#include "ui/app/sim_monitor_dialog.h"
#include "ui/app/simulation_commands.h"
#include "ui/app/xy_plot_dialog.h"
#include "ui/editor/mdl_panel.h"
#include "ui/palette/com_tree.h"
#include "ui/widgets/help_window.h"
#include "ui/widgets/icons.h"

namespace tarn {

namespace {

constexpr const char* kOrganisation = "应用程序向导生成的本地应用程序";
constexpr const char* kApplication = "tarn";
constexpr const char* kDelayedLinesKey = "view/delayed-lines";
constexpr const char* kPortNamesKey = "view/port-names";
// The framework's id of a splitter's first pane.
constexpr const char* kSplitterId = "59648";

// Built anew for each use, so every reader and writer of settings goes to the same store.
QSettings RecentSettings() {
  return QSettings(kOrganisation, kApplication);
}

}  // namespace

CMainFrame::CMainFrame(SimulationCommands& commands, CtarnDoc& doc, SimModel& model,
                       CommandHistory& history, Frontend& frontend, const ComponentLibrary& library)
    : commands_(commands), doc_(doc), model_(model), history_(history), frontend_(frontend) {
  setObjectName("CMainFrame");
  setWindowIcon(AppIcon());
  // The order matters: menus and tool bar look up the actions, BuildPanes reads their check marks
  // and writes the zoom into a label of the status bar, and UpdateEditActions asks the panel for
  // its selection.
  BuildActions();
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  BuildPanes(frontend, library);
  UpdateEditActions();
  // Many blocks have no curve window, in which case there is nothing to do. Otherwise the map
  // entry must go with the window, or a later lookup would find a deleted one.
  model_.on_block_removed = [this](TarnComponent& block) {
    const auto found = curve_windows_.find(&block);
    if (found == curve_windows_.end()) return;
    // The window shows the block's record; it goes first.
    delete found->second;
    curve_windows_.erase(found);
  };
  QSettings settings = RecentSettings();
  // The stored keys count from 1. Empty entries are skipped, so a gap in the settings closes up in
  // the list.
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString file = settings.value(QString("Recent File List/File%1").arg(i)).toString();
    if (!file.isEmpty()) recent_files_ << file;
  }
  RefreshRecentMenu();
  // Installed on the application rather than on this window, so that lock keys are noticed
  // whichever of the program's windows has the focus.
  qApp->installEventFilter(this);
  resize(1000, 700);
}

// Takes back the two hooks that point at this window. The model must still exist here, since its
// callback captured `this` and would otherwise be called on a destroyed window.
CMainFrame::~CMainFrame() {
  qApp->removeEventFilter(this);
  model_.on_block_removed = nullptr;
}

// Looks the action up by object name, which must equal the command's id. An unknown id gives null,
// and the callers here use the result directly, so every id in a menu or tool bar layout must be
// in the command table.
QAction* CMainFrame::action(const char* id) const {
  return findChild<QAction*>(id);
}

void CMainFrame::BuildActions() {
  for (const FrameCommand& command : FrameCommands()) {
    // The address of the table entry is kept, so the table must live as long as the window.
    actions_.emplace_back(&command, MakeCommandAction(command, this));
  }
  for (int i = 0; i < kRecentFiles; ++i) {
    // cmd::kRecentFiles is the array of ids, kRecentFiles their number.
    recent_actions_[static_cast<std::size_t>(i)] = action(cmd::kRecentFiles[i]);
  }
  recent_placeholder_ = action(cmd::kRecentPlaceholder);
  for (const char* id : {cmd::kViewToolBar, cmd::kViewStatusBar}) action(id)->setChecked(true);
  // Without a stored choice, delayed lines are not dashed and port names are shown.
  action(cmd::kShowDelayedLines)
      ->setChecked(RecentSettings().value(kDelayedLinesKey, false).toBool());
  action(cmd::kShowPortNames)->setChecked(RecentSettings().value(kPortNamesKey, true).toBool());
  // Connected last, so that the check marks set above do not run the toggle handlers: those use
  // the tool bar and the panel, which do not exist yet.
  ConnectActions();
}

void CMainFrame::ConnectActions() {
  // Handlers of plain commands by id. The lambdas reach the panel through `this` when they run, so
  // they can be made before the panel is.
  std::vector<std::pair<const char*, std::function<void()>>> triggers = {
      {cmd::kFileNew, [this] { doc_.OnFileNew(); }},
      {cmd::kFileOpen, [this] { doc_.OnFileOpen(); }},
      {cmd::kFileSave, [this] { doc_.OnFileSave(); }},
      {cmd::kFileSaveAs, [this] { doc_.OnFileSaveAs(); }},
      {cmd::kExportPicture, [this] { ExportPicture(); }},
      {cmd::kFilePrint, [this] { Print(); }},
      {cmd::kFilePrintPreview, [this] { PrintPreview(); }},
      {cmd::kFilePrintSetup, [this] { PrintSetup(); }},
      {cmd::kAppExit, [this] { close(); }},
      {cmd::kEditUndo,
       [this] {
         // Undo and redo do nothing during a gesture, so the history does not change the model
         // under an unfinished drag.
         if (!panel_->editor().InGesture()) history_.Undo();
       }},
      {cmd::kEditRedo,
       [this] {
         if (!panel_->editor().InGesture()) history_.Redo();
       }},
      {cmd::kEditCut, [this] { Cut(); }},
      {cmd::kEditCopy, [this] { Copy(); }},
      {cmd::kEditPaste, [this] { Paste(); }},
      {cmd::kEditSelectAll, [this] { SelectAll(); }},
      {cmd::kZoomIn, [this] { panel_->ZoomIn(); }},
      {cmd::kZoomOut, [this] { panel_->ZoomOut(); }},
      {cmd::kZoomActual, [this] { panel_->ActualSize(); }},
      {cmd::kZoomFit, [this] { panel_->FitToWindow(); }},
      {cmd::kComponentHelp, [this] { ShowComponentHelp(); }},
      {cmd::kAppAbout, [this] { commands_.OnAppAbout(); }},
      {cmd::kSimRun, [this] { commands_.OnSimRun(); }},
      {cmd::kSimSettings, [this] { commands_.OnSimSettings(); }},
      {cmd::kCheckModel, [this] { ShowModelCheck(); }},
      {cmd::kSortSignalFlow, [this] { SortBySignalFlow(); }},
      {cmd::kNextPane, [this] { FocusOtherPane(); }},
      {cmd::kPreviousPane, [this] { FocusOtherPane(); }},
  };
  for (int i = 0; i < kRecentFiles; ++i) {
    // The index is captured by value, so each handler keeps its own entry number.
    triggers.emplace_back(cmd::kRecentFiles[i], [this, i] { OpenRecent(i); });
  }
  // A checkable command follows its check mark, however it is set.
  const std::pair<const char*, std::function<void(bool)>> toggles[] = {
      {cmd::kViewToolBar, [this](bool on) { tool_bar_->setVisible(on); }},
      {cmd::kViewStatusBar, [this](bool on) { statusBar()->setVisible(on); }},
      {cmd::kShowDelayedLines,
       [this](bool on) {
         // The choice is stored at once, not at exit, and the panel is asked to repaint so that
         // the new flag shows.
         RecentSettings().setValue(kDelayedLinesKey, on);
         panel_->dash_delayed_lines = on;
         panel_->viewport()->update();
       }},
      {cmd::kShowPortNames,
       [this](bool on) {
         RecentSettings().setValue(kPortNamesKey, on);
         panel_->port_names = on;
         panel_->viewport()->update();
       }},
  };
  std::size_t connected = 0;
  for (const auto& [command, a] : actions_) {
    const std::string_view id = command->id;
    // Comparing through a string_view compares the text; comparing two char pointers would compare
    // addresses.
    const auto matches = [id](const auto& handler) { return id == handler.first; };
    bool found = false;
    // A checkable command is sought only among the toggles, another only among the triggers, so a
    // handler entered in the wrong list is not found.
    if (command->checkable) {
      const auto* toggle = std::find_if(std::begin(toggles), std::end(toggles), matches);
      found = toggle != std::end(toggles);
      if (found) connect(a, &QAction::toggled, this, toggle->second);
    } else {
      const auto trigger = std::find_if(triggers.begin(), triggers.end(), matches);
      found = trigger != triggers.end();
      if (found) connect(a, &QAction::triggered, this, trigger->second);
    }
    connected += found ? 1 : 0;
    // Only a command that is never enabled may lack a handler. Anything else stops the program at
    // start, before a user meets a dead menu item.
    if (!found && command->enabling != Enabling::kNever) {
      qFatal("command %s has no handler", command->id);
    }
  }
  // The opposite check: if 30 handlers are listed and one id matches no command, only 29 are
  // connected.
  if (connected != triggers.size() + std::size(toggles)) {
    qFatal("a handler names a command the table lacks");
  }
}

void CMainFrame::BuildMenus() {
  std::vector<const char*> in_menus;
  for (const MenuLayout& layout : MainMenus()) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(layout.title));
    for (const char* id : layout.items) {
      if (id == kSeparator) {
        menu->addSeparator();
      } else {
        menu->addAction(action(id));
        // Remembered so that the loop below can tell which commands have no menu entry.
        in_menus.push_back(id);
      }
    }
  }
  // The keys of commands in no menu work anywhere in the window.
  for (const auto& [command, a] : actions_) {
    const std::string_view id = command->id;
    if (std::none_of(in_menus.begin(), in_menus.end(), [id](const char* m) { return id == m; })) {
      addAction(a);
    }
  }
}

void CMainFrame::BuildToolBar() {
  tool_bar_ = addToolBar("工具栏");
  // The bar shares its name with the command that shows it. Action lookups do not confuse the two,
  // because they search for QAction objects only.
  tool_bar_->setObjectName(cmd::kViewToolBar);
  tool_bar_->setIconSize(QSize(16, 16));
  for (const char* id : ToolBarLayout()) {
    if (id == kSeparator) {
      tool_bar_->addSeparator();
    } else {
      tool_bar_->addAction(action(id));
    }
  }
  // The bar can also be shown or hidden without the command, for instance from Qt's own context
  // menu, and the check mark must follow. This does not loop, since setting an unchanged check
  // mark emits no signal.
  connect(tool_bar_, &QToolBar::visibilityChanged, this,
          [this](bool visible) { action(cmd::kViewToolBar)->setChecked(visible); });
}

void CMainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(cmd::kViewStatusBar);
  message_pane_ = new QLabel("就绪", bar);
  message_pane_->setObjectName(kMessagePane);
  // The stretch of 1 gives this pane the spare width; the permanent panes keep to the right of it.
  bar->addWidget(message_pane_, 1);
  solver_pane_ = new QLabel(bar);
  solver_pane_->setObjectName(kSolverPane);
  bar->addPermanentWidget(solver_pane_);
  // Hidden until SetSolverPaneText receives a text.
  solver_pane_->hide();
  time_pane_ = new QLabel("Ready", bar);
  time_pane_->setObjectName(kTimePane);
  // 100 pixels wide, and wider for a longer text.
  time_pane_->setMinimumWidth(100);
  bar->addPermanentWidget(time_pane_);
  const std::array<std::pair<const char*, const char*>, 3> locks = {
      {{kCapsLockPane, "CAP"}, {kNumLockPane, "NUM"}, {kScrollLockPane, "SCRL"}}};
  for (std::size_t i = 0; i < locks.size(); ++i) {
    auto* pane = new QLabel(locks[i].second, bar);
    pane->setObjectName(locks[i].first);
    pane->setAlignment(Qt::AlignCenter);
    // All three lock panes get at least the width of the longest label, "SCRL", with a margin.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance("SCRL") + 8);
    pane->setEnabled(false);  // shown grey while the lock is off
    // The position in `locks` is the index eventFilter uses: 0 for Caps Lock, 1 for Num Lock, 2
    // for Scroll Lock. Both must be changed together.
    lock_panes_[i] = pane;
    bar->addPermanentWidget(pane);
  }
  // The model panel's zoom, at the right end.
  zoom_pane_ = new QLabel("100%", bar);
  zoom_pane_->setObjectName(kZoomPane);
  zoom_pane_->setAlignment(Qt::AlignCenter);
  // Leaves room for a zoom below one per cent with two digits, so the pane does not change its
  // width then.
  zoom_pane_->setMinimumWidth(zoom_pane_->fontMetrics().horizontalAdvance("0.99%") + 8);
  bar->addPermanentWidget(zoom_pane_);
}

void CMainFrame::BuildPanes(Frontend& frontend, const ComponentLibrary& library) {
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(kSplitterId);
  // Keeps the user from dragging either pane down to nothing.
  splitter_->setChildrenCollapsible(false);
  palette_ = new CComTree(library, splitter_);
  panel_ = new CMdlPanel(model_, history_, frontend, library, splitter_);
  // Copied by hand, because the check marks were set before their handlers were connected.
  panel_->dash_delayed_lines = action(cmd::kShowDelayedLines)->isChecked();
  panel_->port_names = action(cmd::kShowPortNames)->isChecked();
  panel_->on_selection_changed = [this] { UpdateEditActions(); };
  panel_->on_zoom_changed = [this] { UpdateZoom(); };
  // Shows the panel's starting zoom; later changes arrive through the callback above.
  UpdateZoom();
  // The clipboard can change in another program too, and whether Paste is possible depends on its
  // content.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          &CMainFrame::UpdateEditActions);
  splitter_->addWidget(palette_);
  splitter_->addWidget(panel_);
  // When the window is resized the palette keeps its width and the panel takes the difference.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({200, 800});
  setCentralWidget(splitter_);
}

void CMainFrame::UpdateZoom() {
  const PanelView& view = panel_->view();
  // Whole per cent, but for the smallest zooms, where a whole per cent is a large part.
  const double percent = view.zoom() * 100;
  // A zoom of 0.034 shows as "3.4%", with two significant digits; a zoom of 1.5 shows as "150%".
  zoom_pane_->setText(percent < 10 ? QString::number(percent, 'g', 2) + "%"
                                   : QString("%1%").arg(std::lround(percent)));
  // A change of zoom affects only the actions whose rule follows the view, so the others are left
  // alone.
  UpdateActions(true);
}

// With two panes, next and previous lead to the same place, so both commands come here. The focus
// goes to the panel only from the palette or a widget inside it; from anywhere else, or with no
// focus at all, it goes to the palette.
void CMainFrame::FocusOtherPane() {
  QWidget* focus = QApplication::focusWidget();
  const bool in_palette = focus != nullptr && (focus == palette_ || palette_->isAncestorOf(focus));
  (in_palette ? static_cast<QWidget*>(panel_) : static_cast<QWidget*>(palette_))
      ->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::SetTimePaneText(const QString& text) {
  time_pane_->setText(text);
  // A run paints the pane without returning to the event loop, where the bar would make room.
  if (time_pane_->sizeHint().width() > time_pane_->width()) statusBar()->layout()->activate();
  // Draws at once; a queued update would wait until the run hands control back to the event loop.
  time_pane_->repaint();
}

void CMainFrame::SetMessageText(const QString& text) {
  message_pane_->setText(text.isEmpty() ? QString("就绪") : text);
}

void CMainFrame::SetSolverPaneText(const QString& text) {
  solver_pane_->setText(text);
  // An empty text removes the pane from the bar instead of leaving a blank gap.
  solver_pane_->setVisible(!text.isEmpty());
}

void CMainFrame::UpdateTitle() {
  const QString name = doc_.model_path.empty()
                           ? QString("无标题")
                           : QFileInfo(QString::fromStdString(doc_.model_path)).fileName();
  // Qt replaces "[*]" with an asterisk while the window is marked as modified and with nothing
  // otherwise; setWindowModified needs this mark in the title.
  setWindowTitle(name + "[*] - tarn");
  setWindowModified(doc_.IsModified());
}

// Brings everything that depends on the model's content up to date after an edit, an undo or a
// redo: title, enabled actions, panel and an open model check.
void CMainFrame::HistoryChanged() {
  UpdateTitle();
  UpdateEditActions();
  panel_->update();
  RefreshModelCheck();
}

void CMainFrame::ShowModelCheck() {
  if (model_check_ == nullptr) {
    model_check_ = new CModelCheckDialog(model_, doc_.settings(), *panel_, this);
    model_check_->on_sort = [this] { SortBySignalFlow(); };
  }
  // Needed on every opening, because RefreshModelCheck passes over the dialog while it is hidden.
  model_check_->Refresh();
  model_check_->show();
  model_check_->raise();
  model_check_->activateWindow();
}

void CMainFrame::ShowComponentHelp() {
  const TarnComponent* selected = nullptr;
  int count = 0;
  for (const auto& block : model_.components) {
    // Counts every selected block but keeps only the first. With two selected the count is 2, and
    // the remembered block goes unused.
    if (block->selected == 1 && ++count == 1) selected = block.get();
  }
  if (help_window_ == nullptr) help_window_ = new CHelpWindow(this);
  // Help on one block needs exactly one selected; none or several show the list of all kinds. A
  // block whose kind is not found is described by its library and function names instead.
  if (count != 1) {
    help_window_->ShowAllKinds();
  } else if (const KindDescription* kind = FindKind(selected->type, selected->dll_path)) {
    help_window_->ShowKind(*kind);
  } else {
    help_window_->ShowLibraryBlock(selected->name(), selected->dll_path, selected->function_name);
  }
}

void CMainFrame::SortBySignalFlow() {
  // The gesture check stands here because both the menu command and the model check dialog sort
  // through this method.
  if (!panel_->editor().InGesture()) commands_.OnSimSort();
}

void CMainFrame::RefreshModelCheck() {
  // A dialog that is closed or was never opened costs nothing on an edit.
  if (model_check_ != nullptr && model_check_->isVisible()) model_check_->Refresh();
}

void CMainFrame::UpdateEditActions() {
  UpdateActions(false);
}

// Refreshes one of two groups of actions: `view` true takes those that FollowsView picks out,
// false the rest.
void CMainFrame::UpdateActions(bool view) {
  for (const auto& [command, a] : actions_) {
    const Enabling rule = command->enabling;
    // Actions that are always or never enabled have a fixed state and are not touched here.
    if (rule != Enabling::kAlways && rule != Enabling::kNever && FollowsView(rule) == view) {
      a->setEnabled(Allows(rule));
    }
  }
}

bool CMainFrame::Allows(Enabling rule) const {
  switch (rule) {
    case Enabling::kAlways:
      return true;
    case Enabling::kNever:
      return false;
    case Enabling::kCanUndo:
      return history_.CanUndo();
    case Enabling::kCanRedo:
      return history_.CanRedo();
    case Enabling::kSelection:
      return panel_->editor().HasSelection();
    case Enabling::kClipboardFragment: {
      const QMimeData* data = QGuiApplication::clipboard()->mimeData();
      // Besides the program's own format, text containing the start of a components element is
      // accepted, so a fragment that passed through a text editor can be pasted. This is only a
      // quick test; Paste hands the text to the editor to read.
      return data != nullptr && (data->hasFormat(kModelFragmentMimeType) ||
                                 data->text().contains(QStringLiteral("<components")));
    }
    case Enabling::kModelNotEmpty:
      // Connections count as well as blocks.
      return !model_.components.empty() || !model_.connections.empty();
    case Enabling::kCanZoomIn:
      return panel_->view().CanZoomIn();
    case Enabling::kCanZoomOut:
      return panel_->view().CanZoomOut();
    case Enabling::kNotActualSize:
      return !panel_->view().AtActualSize();
  }
  return false;
}

// Offers the same bytes twice, as the program's own format for Paste and as plain text for other
// programs.
void CMainFrame::PutOnClipboard(const std::string& fragment) {
  auto* data = new QMimeData;
  const QByteArray bytes = QByteArray::fromStdString(fragment);
  data->setData(kModelFragmentMimeType, bytes);
  data->setText(QString::fromUtf8(bytes));
  // The clipboard takes ownership of `data`, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
}

void CMainFrame::Copy() {
  const std::string fragment = panel_->editor().CopySelection();
  // With nothing copied, the clipboard keeps what it held.
  if (!fragment.empty()) PutOnClipboard(fragment);
}

void CMainFrame::Cut() {
  // Cutting is refused during a gesture, which may be working on the very blocks that would go.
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
  // The own format comes first and text is the fallback, the same two sources that Allows tests
  // before it enables the command.
  const QByteArray text = data->hasFormat(kModelFragmentMimeType)
                              ? data->data(kModelFragmentMimeType)
                              : data->text().toUtf8();
  // At the pointer when it is over the panel (a shortcut pressed there), else beside the
  // originals.
  const std::optional<Point> at = panel_->ModelPointAt(QCursor::pos());
  // The view points into `text`, which lives until the end of this method.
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
  // An absolute path makes the same file compare equal however it was named.
  const QString file = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
  // Removing before prepending moves a known file to the front instead of listing it twice:
  // opening c with a, b, c listed gives c, a, b.
  recent_files_.removeAll(file);
  recent_files_.prepend(file);
  while (recent_files_.size() > kRecentFiles) recent_files_.removeLast();
  QSettings settings = RecentSettings();
  for (int i = 0; i < kRecentFiles; ++i) {
    const QString key = QString("Recent File List/File%1").arg(i + 1);
    if (i < recent_files_.size()) {
      settings.setValue(key, recent_files_[i]);
    } else {
      // Keys beyond the end of the list are deleted, or old names would return at the next start.
      settings.remove(key);
    }
  }
  RefreshRecentMenu();
}

void CMainFrame::RefreshRecentMenu() {
  // The placeholder stands in the menu only while there are no files to list.
  recent_placeholder_->setVisible(recent_files_.isEmpty());
  for (int i = 0; i < kRecentFiles; ++i) {
    QAction* a = recent_actions_[static_cast<std::size_t>(i)];
    const bool used = i < recent_files_.size();
    a->setVisible(used);
    if (used) {
      QString shown = recent_files_[i];
      // A single ampersand would be taken for a shortcut mark. "R&D.msm" becomes "R&&D.msm" and is
      // shown with one.
      shown.replace('&', "&&");
      // The number before the name is the entry's access key. The name is filled in last, so a
      // "%1" inside it is not taken for a placeholder.
      a->setText(QString("&%1 %2").arg(i + 1).arg(shown));
    }
  }
}

void CMainFrame::OpenRecent(int index) {
  // The path is passed as a string of its own, so the list may be reordered while the file is
  // being opened.
  if (index < recent_files_.size()) doc_.OpenPath(recent_files_[index].toStdString());
}

// The dialog changes `printer_` itself, so its settings hold for later printing and previews.
void CMainFrame::PrintSetup() {
  QPageSetupDialog dialog(&printer_, this);
  dialog.exec();
}

void CMainFrame::Print() {
  if (panel_->editor().InGesture()) return;
  QPrintDialog dialog(&printer_, this);
  // The diagram is always one page.
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  if (dialog.exec() != QDialog::Accepted) return;
  // Passes the panel's font and look, so the paper shows the diagram as the panel does at that
  // moment.
  if (!PrintDiagram(printer_, model_, panel_->font(), DiagramTitle(doc_.model_path),
                    QDate::currentDate(), panel_->Look())) {
    // When printing to a file, its name tells the user more than the printer's does.
    const QString target =
        printer_.outputFileName().isEmpty() ? printer_.printerName() : printer_.outputFileName();
    frontend_.ShowMessage(("打印失败\n" + target).toStdString());
  }
}

void CMainFrame::PrintPreview() {
  if (panel_->editor().InGesture()) return;
  QPrintPreviewDialog dialog(&printer_, this);
  // The preview asks again whenever its pages must be redone, for example after a change of paper,
  // so the diagram is drawn anew for the printer it passes in.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
    PrintDiagram(*printer, model_, panel_->font(), DiagramTitle(doc_.model_path),
                 QDate::currentDate(), panel_->Look());
  });
  dialog.exec();
}

void CMainFrame::ExportPicture() {
  if (panel_->editor().InGesture()) return;
  ExportDiagram(frontend_, model_, doc_.model_path, panel_->font(), panel_->Look());
}

// The Exit command also closes the window and so passes through here. Ignoring the event keeps the
// window open when the document refuses.
void CMainFrame::closeEvent(QCloseEvent* event) {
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
    // Gives the pane's index in the order BuildStatusBar made them, or -1 for another key.
    const int index = key == Qt::Key_CapsLock     ? 0
                      : key == Qt::Key_NumLock    ? 1
                      : key == Qt::Key_ScrollLock ? 2
                                                  : -1;
    const auto stamp = static_cast<QKeyEvent*>(event)->timestamp();
    // The same press reaches the filter once for every object it passes through.
    const bool seen = stamp == last_lock_stamp_ && key == last_lock_key_;
    // Recorded for every key, not just the lock keys, so the comparison is with the key press that
    // came immediately before.
    last_lock_stamp_ = stamp;
    last_lock_key_ = key;
    // Auto-repeat is left out, so holding a lock key down flips its pane once.
    if (index >= 0 && !seen && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      auto& on = locks_on_[static_cast<std::size_t>(index)];
      on = !on;
      lock_panes_[static_cast<std::size_t>(index)]->setEnabled(on);
    }
  }
  // The event is passed on in every case; the filter watches keys and does not consume them.
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ShowMonitorWindow(Tarn_output_monitor& monitor) {
  // Looking up a new block inserts a null entry, and the reference lets the window created below
  // be stored in it directly.
  CSimMonitorDialog*& window = curve_windows_[&monitor];
  if (window == nullptr) {
    // The XY plot is a special kind of monitor, so it must be tested for before the general window
    // is chosen.
    if (auto* xy = dynamic_cast<Tarn_output_xyplot*>(&monitor)) {
      window = new CXYPlotDialog(*xy, this);
    } else {
      window = new CSimMonitorDialog(monitor, this);
    }
    // Only a new window is placed; one shown again stays where the user moved it.
    PlaceCurveWindow(*window);
  }
  window->Refresh();
  window->show();
  window->raise();
}

void CMainFrame::PlaceCurveWindow(CSimMonitorDialog& window) {
  // A new window's frame is not known before it shows: the main window's tells its borders.
  const QSize borders = frameGeometry().size() - geometry().size();
  std::vector<QRect> taken;
  for (const auto& [block, other] : curve_windows_) {
    // The new window is already in the map and must not block its own place. Hidden windows leave
    // their place free.
    if (other != &window && other->isVisible()) taken.push_back(other->frameGeometry());
  }
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The borders are added because the windows already placed are measured with their frames.
  window.move(PlaceWindow(screen->availableGeometry(), window.size() + borders, taken));
}

// Gives null for a monitor whose window was never opened. Using find rather than the index
// operator keeps the question from adding an empty entry.
CSimMonitorDialog* CMainFrame::curve_window(const Tarn_output_monitor& monitor) const {
  const auto found = curve_windows_.find(&monitor);
  return found == curve_windows_.end() ? nullptr : found->second;
}

}  // namespace tarn
