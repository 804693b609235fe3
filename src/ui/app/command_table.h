#pragma once

#include <QKeySequence>
#include <array>
#include <optional>
#include <span>

#include "ui/widgets/icons.h"

class QAction;
class QObject;

namespace tarn {

// The main window's commands by the object names of their actions, which the status bar and
// the tests look them up by.
namespace cmd {
inline constexpr char kFileNew[] = "57600";
inline constexpr char kFileOpen[] = "57601";
inline constexpr char kFileSave[] = "57603";
inline constexpr char kFileSaveAs[] = "57604";
inline constexpr char kExportPicture[] = "export_picture";
inline constexpr char kFilePrint[] = "57607";
inline constexpr char kFilePrintPreview[] = "57609";
inline constexpr char kFilePrintSetup[] = "57606";
// Stands in the File menu while the recent-file list is empty.
inline constexpr char kRecentPlaceholder[] = "recent-placeholder";
inline constexpr char kRecentFile1[] = "57616";
inline constexpr char kRecentFile2[] = "57617";
inline constexpr char kRecentFile3[] = "57618";
inline constexpr char kRecentFile4[] = "57619";
inline constexpr std::array<const char*, 4> kRecentFiles = {kRecentFile1, kRecentFile2,
                                                            kRecentFile3, kRecentFile4};
inline constexpr char kAppExit[] = "57665";
inline constexpr char kEditUndo[] = "57643";
inline constexpr char kEditRedo[] = "57644";
inline constexpr char kEditCut[] = "57635";
inline constexpr char kEditCopy[] = "57634";
inline constexpr char kEditPaste[] = "57637";
inline constexpr char kEditSelectAll[] = "57642";
// The toolbar and the status bar carry the ids of the commands that show and hide them.
inline constexpr char kViewToolBar[] = "59392";
inline constexpr char kViewStatusBar[] = "59393";
inline constexpr char kZoomIn[] = "zoom-in";
inline constexpr char kZoomOut[] = "zoom-out";
inline constexpr char kZoomActual[] = "zoom-actual";
inline constexpr char kZoomFit[] = "zoom-fit";
inline constexpr char kShowDelayedLines[] = "show-delayed-lines";
inline constexpr char kShowPortNames[] = "show-port-names";
inline constexpr char kComponentHelp[] = "component-help";
inline constexpr char kAppAbout[] = "57664";
inline constexpr char kSimRun[] = "32782";
inline constexpr char kSimSettings[] = "32781";
inline constexpr char kCheckModel[] = "check-model";
inline constexpr char kSortSignalFlow[] = "sort-signal-flow";
inline constexpr char kNextPane[] = "57680";
inline constexpr char kPreviousPane[] = "57681";
}  // namespace cmd

// When a command can act. The frame evaluates the rules again whenever the model, the
// selection or the clipboard changes, and the view rules whenever the zoom does.
enum class Enabling {
  kAlways,
  kNever,
  kCanUndo,
  kCanRedo,
  kSelection,
  kClipboardFragment,
  kModelNotEmpty,
  kCanZoomIn,
  kCanZoomOut,
  kNotActualSize,
};

// The rules that follow the panel's zoom rather than the model, the selection or the clipboard.
constexpr bool FollowsView(Enabling rule) {
  return rule == Enabling::kCanZoomIn || rule == Enabling::kCanZoomOut ||
         rule == Enabling::kNotActualSize;
}

struct FrameCommand {
  const char* id;
  const char* text;
  // The status-bar prompt, then, after a line break, the tooltip.
  const char* prompt;
  // Unused places hold the default key combination.
  std::array<QKeyCombination, 2> keys{};
  std::optional<ToolIcon> icon{};
  bool checkable = false;
  Enabling enabling = Enabling::kAlways;
};

// Separates groups in a menu or on the toolbar.
inline constexpr const char* kSeparator = nullptr;

struct MenuLayout {
  const char* title;
  std::span<const char* const> items;
};

// Every command of the main window, in the order their actions are made.
std::span<const FrameCommand> FrameCommands();
// The menu bar, menu by menu; commands in no menu are added to the window for their keys.
std::span<const MenuLayout> MainMenus();
std::span<const char* const> ToolBarLayout();

// An action with the command's id, text, prompt, keys, icon and checkability; enabled only
// when its rule is kAlways.
QAction* MakeCommandAction(const FrameCommand& command, QObject* parent);

}  // namespace tarn
