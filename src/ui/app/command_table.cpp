#include "ui/app/command_table.h"

#include <QAction>
#include <string_view>

namespace tarn {

namespace {

using E = Enabling;

constexpr FrameCommand kCommands[] = {
    {.id = cmd::kFileNew,
     .text = "新建(&N)",
     .prompt = "创建新文档\n新建",
     .keys = {Qt::CTRL | Qt::Key_N},
     .icon = ToolIcon::New},
    {.id = cmd::kFileOpen,
     .text = "打开...(&O)",
     .prompt = "打开现有文档\n打开",
     .keys = {Qt::CTRL | Qt::Key_O},
     .icon = ToolIcon::Open},
    {.id = cmd::kFileSave,
     .text = "保存(&S)",
     .prompt = "保存活动文档\n保存",
     .keys = {Qt::CTRL | Qt::Key_S},
     .icon = ToolIcon::Save},
    {.id = cmd::kFileSaveAs, .text = "另存为(&A)...", .prompt = "用新名称保存活动文档\n另存为"},
    {.id = cmd::kExportPicture,
     .text = "导出图片(&E)...",
     .prompt = "将模型图保存为图片文件\n导出图片"},
    {.id = cmd::kFilePrint,
     .text = "打印...(&P)",
     .prompt = "打印活动文档\n打印",
     .keys = {Qt::CTRL | Qt::Key_P},
     .icon = ToolIcon::Print},
    {.id = cmd::kFilePrintPreview, .text = "打印预览(&V)", .prompt = "显示整页\n打印预览"},
    {.id = cmd::kFilePrintSetup,
     .text = "打印设置(&R)...",
     .prompt = "更改打印机选项和打印选项\n打印设置"},
    {.id = cmd::kRecentPlaceholder,
     .text = "最近的文件",
     .prompt = "打开此文档",
     .enabling = E::kNever},
    // The recent files' texts are their paths, set as the list changes.
    {.id = cmd::kRecentFile1, .text = "", .prompt = "打开此文档"},
    {.id = cmd::kRecentFile2, .text = "", .prompt = "打开此文档"},
    {.id = cmd::kRecentFile3, .text = "", .prompt = "打开此文档"},
    {.id = cmd::kRecentFile4, .text = "", .prompt = "打开此文档"},
    {.id = cmd::kAppExit, .text = "退出(&X)", .prompt = "退出应用程序；提示保存文档\n退出"},

    {.id = cmd::kEditUndo,
     .text = "撤消(&U)",
     .prompt = "撤消上一操作\n撤消",
     .keys = {Qt::CTRL | Qt::Key_Z, Qt::ALT | Qt::Key_Backspace},
     .enabling = E::kCanUndo},
    {.id = cmd::kEditRedo,
     .text = "重做(&R)",
     .prompt = "重做上次撤消的操作\n重做",
     .keys = {Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
     .enabling = E::kCanRedo},
    {.id = cmd::kEditCut,
     .text = "剪切(&T)",
     .prompt = "剪切选定内容并将其放到剪贴板上\n剪切",
     .keys = {Qt::CTRL | Qt::Key_X, Qt::SHIFT | Qt::Key_Delete},
     .icon = ToolIcon::Cut,
     .enabling = E::kSelection},
    {.id = cmd::kEditCopy,
     .text = "复制(&C)",
     .prompt = "复制选定内容并将其放到剪贴板上\n复制",
     .keys = {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert},
     .icon = ToolIcon::Copy,
     .enabling = E::kSelection},
    {.id = cmd::kEditPaste,
     .text = "粘贴(&P)",
     .prompt = "插入剪贴板内容\n粘贴",
     .keys = {Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert},
     .icon = ToolIcon::Paste,
     .enabling = E::kClipboardFragment},
    {.id = cmd::kEditSelectAll,
     .text = "全选(&L)",
     .prompt = "选择整个文档\n全选",
     .keys = {Qt::CTRL | Qt::Key_A},
     .enabling = E::kModelNotEmpty},

    {.id = cmd::kViewToolBar,
     .text = "工具栏(&T)",
     .prompt = "显示或隐藏工具栏\n切换工具栏",
     .checkable = true},
    {.id = cmd::kViewStatusBar,
     .text = "状态栏(&S)",
     .prompt = "显示或隐藏状态栏\n切换状态栏",
     .checkable = true},
    // The model panel's zoom; view state, not edits.
    {.id = cmd::kZoomIn,
     .text = "放大(&I)",
     .prompt = "放大模型视图\n放大",
     .keys = {Qt::CTRL | Qt::Key_Equal, Qt::CTRL | Qt::Key_Plus},
     .enabling = E::kCanZoomIn},
    {.id = cmd::kZoomOut,
     .text = "缩小(&O)",
     .prompt = "缩小模型视图\n缩小",
     .keys = {Qt::CTRL | Qt::Key_Minus},
     .enabling = E::kCanZoomOut},
    {.id = cmd::kZoomActual,
     .text = "实际大小(&A)",
     .prompt = "按实际大小显示模型\n实际大小",
     .keys = {Qt::CTRL | Qt::Key_0},
     .enabling = E::kNotActualSize},
    {.id = cmd::kZoomFit,
     .text = "适合窗口(&F)",
     .prompt = "缩放模型视图以显示整个模型\n适合窗口",
     .keys = {Qt::CTRL | Qt::Key_F}},
    {.id = cmd::kShowDelayedLines,
     .text = "显示延迟连线(&D)",
     .prompt = "用虚线画出读取上一步值的连线\n显示延迟连线",
     .checkable = true},
    {.id = cmd::kShowPortNames,
     .text = "显示端口名称(&N)",
     .prompt = "在模块的输入输出箭头旁显示端口名称\n显示端口名称",
     .checkable = true},

    // The reference entry of the one selected block's kind; with no block or several, all.
    {.id = cmd::kComponentHelp,
     .text = "组件帮助(&B)",
     .prompt = "显示选定组件的说明；未选定时显示全部组件的说明\n组件帮助",
     .keys = {Qt::Key_F1}},
    {.id = cmd::kAppAbout,
     .text = "关于 tarn(&A)...",
     .prompt = "显示程序信息、版本号和版权\n关于",
     .icon = ToolIcon::About},

    {.id = cmd::kSimRun,
     .text = "开始运行(&R)",
     .prompt = "开始运行仿真\n开始运行",
     .icon = ToolIcon::Run},
    {.id = cmd::kSimSettings,
     .text = "设定仿真参数(&P)",
     .prompt = "设定仿真开始时间、结束时间和步长\n设定仿真参数",
     .icon = ToolIcon::Settings},
    {.id = cmd::kCheckModel,
     .text = "检查模型(&C)",
     .prompt = "列出模块顺序造成的一步延迟、环路和不起作用的连线\n检查模型"},
    {.id = cmd::kSortSignalFlow,
     .text = "按信号流排序(&O)",
     .prompt = "按信号流重排模块顺序，消除可避免的一步延迟\n按信号流排序"},

    {.id = cmd::kNextPane,
     .text = "下一窗格",
     .prompt = "切换到下一个窗格\n下一窗格",
     .keys = {Qt::Key_F6}},
    {.id = cmd::kPreviousPane,
     .text = "上一窗格",
     .prompt = "切换回上一个窗格\n上一窗格",
     .keys = {Qt::SHIFT | Qt::Key_F6}},
};

// One line a group, as the menus and the toolbar show them.
// clang-format off
constexpr const char* kFileMenu[] = {
    cmd::kFileNew, cmd::kFileOpen, cmd::kFileSave, cmd::kFileSaveAs, cmd::kExportPicture,
    kSeparator,
    cmd::kFilePrint, cmd::kFilePrintPreview, cmd::kFilePrintSetup,
    kSeparator,
    cmd::kRecentPlaceholder,
    cmd::kRecentFile1, cmd::kRecentFile2, cmd::kRecentFile3, cmd::kRecentFile4,
    kSeparator,
    cmd::kAppExit,
};
constexpr const char* kEditMenu[] = {
    cmd::kEditUndo, cmd::kEditRedo,
    kSeparator,
    cmd::kEditCut, cmd::kEditCopy, cmd::kEditPaste,
    kSeparator,
    cmd::kEditSelectAll,
};
constexpr const char* kViewMenu[] = {
    cmd::kViewToolBar, cmd::kViewStatusBar,
    kSeparator,
    cmd::kZoomIn, cmd::kZoomOut, cmd::kZoomActual, cmd::kZoomFit,
    kSeparator,
    cmd::kShowDelayedLines, cmd::kShowPortNames,
};
constexpr const char* kHelpMenu[] = {
    cmd::kComponentHelp,
    kSeparator,
    cmd::kAppAbout,
};
constexpr const char* kSimulationMenu[] = {
    cmd::kSimRun, cmd::kSimSettings,
    kSeparator,
    cmd::kCheckModel, cmd::kSortSignalFlow,
};

constexpr MenuLayout kMenus[] = {
    {"文件(&F)", kFileMenu},
    {"编辑(&E)", kEditMenu},
    {"视图(&V)", kViewMenu},
    {"帮助(&H)", kHelpMenu},
    {"仿真(&S)", kSimulationMenu},
};

constexpr const char* kToolBar[] = {
    cmd::kFileNew, cmd::kFileOpen, cmd::kFileSave,
    kSeparator,
    cmd::kEditCut, cmd::kEditCopy, cmd::kEditPaste,
    kSeparator,
    cmd::kFilePrint, cmd::kAppAbout,
    kSeparator,
    cmd::kSimRun, cmd::kSimSettings,
};
// clang-format on

constexpr bool Known(const char* id) {
  if (id == kSeparator) return true;
  for (const FrameCommand& command : kCommands) {
    if (std::string_view(command.id) == id) return true;
  }
  return false;
}

constexpr bool AllKnown(std::span<const char* const> ids) {
  for (const char* id : ids) {
    if (!Known(id)) return false;
  }
  return true;
}

constexpr bool IdsUnique() {
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    for (std::size_t j = i + 1; j < std::size(kCommands); ++j) {
      if (std::string_view(kCommands[i].id) == kCommands[j].id) return false;
    }
  }
  return true;
}

constexpr bool MenusKnown() {
  for (const MenuLayout& menu : kMenus) {
    if (!AllKnown(menu.items)) return false;
  }
  return true;
}

static_assert(IdsUnique(), "two commands share an id");
static_assert(MenusKnown(), "a menu names a command the table lacks");
static_assert(AllKnown(kToolBar), "the toolbar names a command the table lacks");
static_assert(AllKnown(cmd::kRecentFiles), "a recent file has no command");

}  // namespace

std::span<const FrameCommand> FrameCommands() {
  return kCommands;
}

std::span<const MenuLayout> MainMenus() {
  return kMenus;
}

std::span<const char* const> ToolBarLayout() {
  return kToolBar;
}

QAction* MakeCommandAction(const FrameCommand& command, QObject* parent) {
  auto* a = new QAction(QString::fromUtf8(command.text), parent);
  a->setObjectName(command.id);
  const QString prompt = QString::fromUtf8(command.prompt);
  const qsizetype line_break = prompt.indexOf('\n');
  a->setStatusTip(line_break < 0 ? prompt : prompt.left(line_break));
  if (line_break >= 0) a->setToolTip(prompt.mid(line_break + 1));
  QList<QKeySequence> keys;
  for (const QKeyCombination key : command.keys) {
    if (key != QKeyCombination()) keys << QKeySequence(key);
  }
  if (!keys.isEmpty()) a->setShortcuts(keys);
  if (command.icon) a->setIcon(MakeToolIcon(*command.icon));
  a->setCheckable(command.checkable);
  a->setEnabled(command.enabling == Enabling::kAlways);
  return a;
}

}  // namespace tarn
