#pragma once

#include <QMainWindow>
#include <QPrinter>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/command_history.h"
#include "model/frontend.h"
#include "model/sim_model.h"
#include "model_file/ctarn_doc.h"
#include "palette/component_library.h"
#include "ui/app/command_table.h"

class QAction;
class QLabel;
class QSplitter;
class QToolBar;

namespace tarn {

class CComTree;
class CHelpWindow;
class CMdlPanel;
class CModelCheckDialog;
class CSimMonitorDialog;
class SimulationCommands;
class Tarn_output_monitor;

// The main window: menus, toolbar, status bar, and the palette and the model panel side by side.
// It keeps the curve windows of the model's monitors, made when first shown and destroyed when
// their block leaves the model.
class CMainFrame : public QMainWindow {
 public:
  static constexpr int kRecentFiles = static_cast<int>(cmd::kRecentFiles.size());
  // Object names of the status bar's panes.
  static constexpr char kMessagePane[] = "0";
  static constexpr char kTimePane[] = "30000";
  static constexpr char kSolverPane[] = "solver";
  static constexpr char kCapsLockPane[] = "59137";
  static constexpr char kNumLockPane[] = "59138";
  static constexpr char kScrollLockPane[] = "59139";
  static constexpr char kZoomPane[] = "zoom";

  // `commands` carries out the simulation and about commands; the rest is what the panes work
  // on.
  CMainFrame(SimulationCommands& commands, CtarnDoc& doc, SimModel& model, CommandHistory& history,
             Frontend& frontend, const ComponentLibrary& library);
  ~CMainFrame() override;

  // Pane 30000 of the status bar; painted at once, also in the middle of a run.
  void SetTimePaneText(const QString& text);
  // The message pane; "就绪" while idle.
  void SetMessageText(const QString& text);
  // The pane left of the time's that tells what the solver of the last run did; hidden while
  // `text` is empty.
  void SetSolverPaneText(const QString& text);
  void UpdateTitle();
  // After every edit, undo and redo: the title, the Edit menu and the panel follow.
  void HistoryChanged();
  // Enables the Edit menu's items that can act now.
  void UpdateEditActions();
  void AddRecentFile(const std::string& path);

  // The "模型检查" window, made on first use; it is checked again after every change of the
  // model while it shows.
  void ShowModelCheck();
  void RefreshModelCheck();
  CModelCheckDialog* model_check() const { return model_check_; }

  // The help window (made on first use) with the entry of the selected block's kind: when
  // exactly one block is selected, its kind's entry or, for a user-library block, a line naming
  // its library and function; otherwise the whole block reference.
  void ShowComponentHelp();
  CHelpWindow* help_window() const { return help_window_; }

  void ShowMonitorWindow(Tarn_output_monitor& monitor);
  // The curve window of `monitor`, or nothing while it has none.
  CSimMonitorDialog* curve_window(const Tarn_output_monitor& monitor) const;
  // Moves a new curve window to where it covers none of the others that show.
  void PlaceCurveWindow(CSimMonitorDialog& window);

  CComTree* palette() const { return palette_; }
  CMdlPanel* model_panel() const { return panel_; }
  QAction* action(const char* id) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One action for each command of the table, each connected to its handler.
  void BuildActions();
  void ConnectActions();
  // Whether a command under `rule` can act now.
  bool Allows(Enabling rule) const;
  // Re-evaluates the rules that follow the view (`view` true) or the rest.
  void UpdateActions(bool view);
  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void BuildPanes(Frontend& frontend, const ComponentLibrary& library);
  void Cut();
  void Copy();
  void Paste();
  void SelectAll();
  // Puts a fragment on the clipboard in its own type and as plain text.
  static void PutOnClipboard(const std::string& fragment);
  void FocusOtherPane();
  // From the menu and from the model check; not in the middle of a gesture.
  void SortBySignalFlow();
  // The zoom pane and the View menu's zoom commands follow the panel's zoom.
  void UpdateZoom();
  void RefreshRecentMenu();
  void OpenRecent(int index);
  void PrintSetup();
  // The diagram on one page, through the print dialog or its preview.
  void Print();
  void PrintPreview();
  void ExportPicture();

  SimulationCommands& commands_;
  CtarnDoc& doc_;
  SimModel& model_;
  CommandHistory& history_;
  Frontend& frontend_;
  // The table's commands with their actions, in the table's order.
  std::vector<std::pair<const FrameCommand*, QAction*>> actions_;
  QToolBar* tool_bar_ = nullptr;
  QLabel* message_pane_ = nullptr;
  QLabel* time_pane_ = nullptr;
  QLabel* solver_pane_ = nullptr;
  QLabel* zoom_pane_ = nullptr;
  std::array<QLabel*, 3> lock_panes_{};
  std::array<bool, 3> locks_on_{};
  quint64 last_lock_stamp_ = 0;
  int last_lock_key_ = 0;
  QSplitter* splitter_ = nullptr;
  CComTree* palette_ = nullptr;
  CMdlPanel* panel_ = nullptr;
  QAction* recent_placeholder_ = nullptr;
  std::array<QAction*, kRecentFiles> recent_actions_{};
  QStringList recent_files_;
  QPrinter printer_;
  std::unordered_map<const TarnComponent*, CSimMonitorDialog*> curve_windows_;
  CModelCheckDialog* model_check_ = nullptr;
  CHelpWindow* help_window_ = nullptr;
};

}  // namespace tarn
