/*
 * Holds the main window's menus, toolbar and window-wide keys against tables written out in full.
 * Rows reads the live actions and Row turns them, like the expected items, into one line of text
 * each, so ExpectItems compares two lists of strings and a mismatch can be read directly. The
 * fixture empties the recent file list and the clipboard before the app starts, because both
 * affect what a new window shows or enables.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QToolBar>
#include <string>
#include <vector>

#include "ui/app/ctarn_app.h"
#include "ui/app/main_frame.h"
#include "ui/widgets/icons.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

// One menu item, toolbar button or window key as the user meets it. Ids are written out here
// rather than taken from the constants, so that a slip in either shows.
struct Item {
  // The texts are borrowed pointers, so whatever they point to must outlive the Item.
  const char* id;
  const char* text = "";
  const char* keys = "";
  const char* status = "";
  const char* tip = "";
  const char* icon = "";
  bool enabled = true;  // in a new window with an empty model and an empty clipboard
  bool checkable = false;
};

// An id of "-" stands for a separator, and Row reduces it to the same "-" that Rows writes for a
// real one.
constexpr Item kSeparatorItem{"-"};

// The name of the drawn icon an action shows, or "" for none.
std::string IconName(const QIcon& icon) {
  if (icon.isNull()) return "";
  // A QIcon cannot tell which drawing it came from, so the pixels are compared at 16 by 16. Both
  // sides must be rendered at the same size to match.
  const QImage shown = icon.pixmap(16, 16).toImage();
  const std::pair<ToolIcon, const char*> names[] = {
      {ToolIcon::New, "New"},          {ToolIcon::Open, "Open"},   {ToolIcon::Save, "Save"},
      {ToolIcon::Cut, "Cut"},          {ToolIcon::Copy, "Copy"},   {ToolIcon::Paste, "Paste"},
      {ToolIcon::Print, "Print"},      {ToolIcon::About, "About"}, {ToolIcon::Run, "Run"},
      {ToolIcon::Settings, "Settings"}};
  for (const auto& [tool_icon, name] : names) {
    if (MakeToolIcon(tool_icon).pixmap(16, 16).toImage() == shown) return name;
  }
  // Differs from the empty name of a missing icon, so an unknown picture fails against an item
  // that expects none.
  return "?";
}

std::string Row(const Item& item) {
  if (std::string(item.id) == "-") return "-";
  // The two flags are written just when they differ from their defaults. A disabled item without
  // an icon ends in "|  | disabled", with the gap where the icon name would be.
  return std::string(item.id) + " | " + item.text + " | " + item.keys + " | " + item.status +
         " | " + item.tip + " | " + item.icon + (item.enabled ? "" : " | disabled") +
         (item.checkable ? " | checkable" : "");
}

Strings Rows(const QList<QAction*>& actions) {
  Strings rows;
  for (QAction* a : actions) {
    if (a->isSeparator()) {
      rows.push_back("-");
      continue;
    }
    // These strings keep the characters alive while Row reads them through the Item's pointers.
    const std::string id = a->objectName().toStdString();
    const std::string text = a->text().toStdString();
    // The portable form does not change with the platform or language. Several keys are joined
    // with a semicolon, as in "Ctrl+X; Shift+Del", with the main one first.
    const std::string keys =
        QKeySequence::listToString(a->shortcuts(), QKeySequence::PortableText).toStdString();
    const std::string status = a->statusTip().toStdString();
    const std::string tip = a->toolTip().toStdString();
    const std::string icon = IconName(a->icon());
    // A hidden action reports itself disabled; what counts is what it would be when shown.
    const bool was_visible = a->isVisible();
    a->setVisible(true);
    const bool enabled = a->isEnabled();
    // Puts back the visibility changed for the reading, so that looking at the rows leaves the
    // window as it was.
    a->setVisible(was_visible);
    rows.push_back(Row({id.c_str(), text.c_str(), keys.c_str(), status.c_str(), tip.c_str(),
                        icon.c_str(), enabled, a->isCheckable()}));
  }
  return rows;
}

// Compares what `actions` show with `items`; a difference prints the rows as text.
void ExpectItems(const QList<QAction*>& actions, std::initializer_list<Item> items) {
  Strings expected;
  for (const Item& item : items) expected.push_back(Row(item));
  const Strings shown = Rows(actions);
  std::string text;
  // Each row goes on a line of its own, so the output can be held beside the table below.
  for (const std::string& row : shown) text += "\n  " + row;
  EXPECT_EQ(shown, expected) << "shown:" << text;
}

class CommandTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both are cleared before Start, so the window comes up with the recent-file placeholder and
    // with paste disabled. The two names must be those the app stores its settings under.
    QSettings("应用程序向导生成的本地应用程序", "tarn").remove("Recent File List");
    QGuiApplication::clipboard()->clear();
    app.Start();
  }
  CMainFrame& frame() { return *app.frame(); }
  // The index is the menu's place in the bar, counted from 0 for 文件 to 4 for 仿真.
  QList<QAction*> Menu(int index) { return frame().menuBar()->actions()[index]->menu()->actions(); }

  CtarnApp app{TARN_APP_DIR};
};

TEST_F(CommandTableTest, MenusToolbarAndWindowKeysAreTodays) {
  Strings titles;
  for (QAction* menu : frame().menuBar()->actions()) titles.push_back(menu->text().toStdString());
  EXPECT_EQ(titles, (Strings{"文件(&F)", "编辑(&E)", "视图(&V)", "帮助(&H)", "仿真(&S)"}));

  // Items that appear in a menu and on the toolbar are defined once and used in both lists, so the
  // two places must agree in every column.
  const Item file_new{"57600", "新建(&N)", "Ctrl+N", "创建新文档", "新建", "New"};
  const Item file_open{"57601", "打开...(&O)", "Ctrl+O", "打开现有文档", "打开", "Open"};
  const Item file_save{"57603", "保存(&S)", "Ctrl+S", "保存活动文档", "保存", "Save"};
  const Item print{"57607", "打印...(&P)", "Ctrl+P", "打印活动文档", "打印", "Print"};
  // The four recent-file entries have no text in a new window and are hidden, but Rows lists
  // hidden actions too, so they have rows here. They count as enabled because Rows shows them
  // briefly to ask.
  ExpectItems(Menu(0),
              {file_new,
               file_open,
               file_save,
               {"57604", "另存为(&A)...", "", "用新名称保存活动文档", "另存为"},
               {"export_picture", "导出图片(&E)...", "", "将模型图保存为图片文件", "导出图片"},
               kSeparatorItem,
               print,
               {"57609", "打印预览(&V)", "", "显示整页", "打印预览"},
               {"57606", "打印设置(&R)...", "", "更改打印机选项和打印选项", "打印设置"},
               kSeparatorItem,
               {"recent-placeholder", "最近的文件", "", "打开此文档", "最近的文件", "", false},
               {.id = "57616", .status = "打开此文档"},
               {.id = "57617", .status = "打开此文档"},
               {.id = "57618", .status = "打开此文档"},
               {.id = "57619", .status = "打开此文档"},
               kSeparatorItem,
               {"57665", "退出(&X)", "", "退出应用程序；提示保存文档", "退出"}});

  // Cut and copy are disabled because nothing is selected, paste because the clipboard was
  // emptied.
  const Item cut{"57635", "剪切(&T)", "Ctrl+X; Shift+Del", "剪切选定内容并将其放到剪贴板上", "剪切",
                 "Cut",   false};
  const Item copy{"57634", "复制(&C)", "Ctrl+C; Ctrl+Ins", "复制选定内容并将其放到剪贴板上", "复制",
                  "Copy",  false};
  const Item paste{"57637", "粘贴(&P)", "Ctrl+V; Shift+Ins", "插入剪贴板内容", "粘贴",
                   "Paste", false};
  ExpectItems(
      Menu(1),
      {{"57643", "撤消(&U)", "Ctrl+Z; Alt+Backspace", "撤消上一操作", "撤消", "", false},
       {"57644", "重做(&R)", "Ctrl+Y; Ctrl+Shift+Z", "重做上次撤消的操作", "重做", "", false},
       kSeparatorItem,
       cut,
       copy,
       paste,
       kSeparatorItem,
       {"57642", "全选(&L)", "Ctrl+A", "选择整个文档", "全选", "", false}});

  ExpectItems(
      Menu(2),
      {{"59392", "工具栏(&T)", "", "显示或隐藏工具栏", "切换工具栏", "", true, true},
       {"59393", "状态栏(&S)", "", "显示或隐藏状态栏", "切换状态栏", "", true, true},
       kSeparatorItem,
       {"zoom-in", "放大(&I)", "Ctrl+=; Ctrl++", "放大模型视图", "放大"},
       {"zoom-out", "缩小(&O)", "Ctrl+-", "缩小模型视图", "缩小"},
       {"zoom-actual", "实际大小(&A)", "Ctrl+0", "按实际大小显示模型", "实际大小", "", false},
       {"zoom-fit", "适合窗口(&F)", "Ctrl+F", "缩放模型视图以显示整个模型", "适合窗口"},
       kSeparatorItem,
       {"show-delayed-lines", "显示延迟连线(&D)", "", "用虚线画出读取上一步值的连线",
        "显示延迟连线", "", true, true},
       {"show-port-names", "显示端口名称(&N)", "", "在模块的输入输出箭头旁显示端口名称",
        "显示端口名称", "", true, true}});

  const Item about{"57664", "关于 tarn(&A)...", "", "显示程序信息、版本号和版权", "关于", "About"};
  ExpectItems(Menu(3), {{"component-help", "组件帮助(&B)", "F1",
                         "显示选定组件的说明；未选定时显示全部组件的说明", "组件帮助"},
                        kSeparatorItem,
                        about});

  const Item run{"32782", "开始运行(&R)", "", "开始运行仿真", "开始运行", "Run"};
  const Item settings{"32781",        "设定仿真参数(&P)", "", "设定仿真开始时间、结束时间和步长",
                      "设定仿真参数", "Settings"};
  ExpectItems(Menu(4), {run,
                        settings,
                        kSeparatorItem,
                        {"check-model", "检查模型(&C)", "",
                         "列出模块顺序造成的一步延迟、环路和不起作用的连线", "检查模型"},
                        {"sort-signal-flow", "按信号流排序(&O)", "",
                         "按信号流重排模块顺序，消除可避免的一步延迟", "按信号流排序"}});

  // The bar has the same id as its toggle in the 视图 menu; asking for a QToolBar finds the bar and
  // not the action.
  ExpectItems(frame().findChild<QToolBar*>("59392")->actions(),
              {file_new, file_open, file_save, kSeparatorItem, cut, copy, paste, kSeparatorItem,
               print, about, kSeparatorItem, run, settings});

  // Keys of no menu, which work anywhere in the window.
  ExpectItems(frame().actions(),
              {{"57680", "下一窗格", "F6", "切换到下一个窗格", "下一窗格"},
               {"57681", "上一窗格", "Shift+F6", "切换回上一个窗格", "上一窗格"}});
}

}  // namespace
}  // namespace tarn::testing
