/*
 * Checks the component palette: a tree built from a loaded library, how clicks open and close it,
 * and the mime data and drag that tie a node to its library entry. The fixture loads the fixture
 * library, builds a tree from it and shows it in an exposed window, so clicks can aim at rows that
 * are really laid out. The last two tests go through the application instead, where the library is
 * read at start and what goes wrong ends in a message box.
 */
#include "ui/palette/com_tree.h"

#include <gtest/gtest.h>

#include <QChildEvent>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "support/message_box_closer.h"
#include "support/recording_frontend.h"
#include "support/temp_dir.h"
#include "ui/app/ctarn_app.h"
#include "ui/app/main_frame.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

// GoogleTest makes a new fixture object for each test, so what one test expands or selects is not
// seen by the next.
class ComTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.resize(200, 300);
    tree.show();
    // A failed ASSERT in SetUp keeps the test body from running, where rows would have no reliable
    // position.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  }
  QTreeWidgetItem* Library(int i) { return tree.topLevelItem(i); }
  // The rectangle is in viewport coordinates, so clicks go to tree.viewport(), not to the tree.
  // Ask again after any opening or closing, as the rows below move.
  QRect Row(QTreeWidgetItem* item) { return tree.visualItemRect(item); }

  // Static because it runs while the members are being initialised. It returns a value, so it can
  // use only EXPECT, not ASSERT.
  static ComponentLibrary Load(const std::string& app_dir) {
    RecordingFrontend frontend;
    ComponentLibrary library;
    EXPECT_EQ(LoadComponentLibrary(frontend, app_dir, library), 1);
    EXPECT_TRUE(frontend.messages.empty());
    return library;
  }

  // Members are built in the order they are declared: the library must stay above the tree that is
  // built from it.
  const ComponentLibrary library = Load(TARN_FIXTURES "/library");
  CComTree tree{library, nullptr};
};

// Flattens two levels into one list, with two leading spaces marking a component. An empty library
// is thus a line followed directly by the next library.
Strings Texts(const QTreeWidget& tree) {
  Strings texts;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    const QTreeWidgetItem* lib = tree.topLevelItem(i);
    texts.push_back(lib->text(0).toStdString());
    for (int j = 0; j < lib->childCount(); ++j) {
      texts.push_back("  " + lib->child(j)->text(0).toStdString());
    }
  }
  return texts;
}

TEST_F(ComTreeTest, ShowsTheLibrariesCollapsedWithTheIconOnEveryNode) {
  EXPECT_EQ(Texts(tree), (Strings{"信号源", "  正弦", "  正弦2", "空库", "用户模块", "  增益"}));
  EXPECT_TRUE(tree.rootIsDecorated());
  EXPECT_TRUE(tree.itemsExpandable());
  EXPECT_EQ(tree.iconSize(), QSize(16, 16));
  std::vector<QTreeWidgetItem*> nodes;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    EXPECT_FALSE(Library(i)->isExpanded()) << i;
    nodes.push_back(Library(i));
    for (int j = 0; j < Library(i)->childCount(); ++j) nodes.push_back(Library(i)->child(j));
  }
  for (QTreeWidgetItem* node : nodes) {
    // An icon may give a smaller pixmap than asked, or none, so the size is asserted before any
    // pixel is read.
    const QImage image = node->icon(0).pixmap(16, 16).toImage();
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(8, 8), QColor(0, 128, 128));  // the middle of the sigma
  }
  // Only component nodes can be dragged.
  EXPECT_FALSE(Library(0)->flags() & Qt::ItemIsDragEnabled);
  EXPECT_TRUE(Library(0)->child(0)->flags() & Qt::ItemIsDragEnabled);

  // Shown again, the palette keeps what it has: the file is read once.
  tree.hide();
  tree.show();
  EXPECT_EQ(tree.topLevelItemCount(), 3);
  // Three libraries and, by chance, three components in all; a second load that appended would
  // double both counts.
  EXPECT_EQ(tree.library().entries.size(), 3u);
}

TEST_F(ComTreeTest, ALibraryOpensWhenItBecomesSelected) {
  // Focus gives the tree a current item but selects nothing, so nothing opens.
  tree.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
  tree.setFocus(Qt::TabFocusReason);
  EXPECT_EQ(tree.currentItem(), Library(0));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Library(i)->isExpanded());

  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, Row(Library(2)).center());
  EXPECT_TRUE(Library(2)->isSelected());
  EXPECT_TRUE(Library(2)->isExpanded());

  // Its own button closes the selected library, and it stays closed.
  const QPoint button(tree.indentation() / 2, Row(Library(2)).center().y());
  // The button lies in the indentation left of a top-level row, so half the indentation hits its
  // middle. A click there toggles the row and leaves the selection alone.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, button);
  EXPECT_FALSE(Library(2)->isExpanded());
  EXPECT_TRUE(Library(2)->isSelected());

  // Selecting a component opens nothing; selecting the library anew opens it again.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, Row(Library(0)).center());
  QTreeWidgetItem* sine = Library(0)->child(1);
  // This row can be clicked only because selecting its library just before has opened it.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, Row(sine).center());
  EXPECT_TRUE(sine->isSelected());
  EXPECT_FALSE(Library(2)->isExpanded());
  // The click on the component took the selection away from this library, so this one changes the
  // selection again. Its row has moved down by the two components now shown above it.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, Row(Library(2)).center());
  EXPECT_TRUE(Library(2)->isExpanded());

  // Closing the library of the selected component does not select the library.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, Row(sine).center());
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                    QPoint(tree.indentation() / 2, Row(Library(0)).center().y()));
  // Were the selection to pass from the hidden component to its library, opening on selection
  // would undo the close at once.
  EXPECT_FALSE(Library(0)->isExpanded());
}

TEST_F(ComTreeTest, TheMimeDataOfAComponentNodeLeadsBackToItsEntry) {
  EXPECT_EQ(tree.EntryMime(Library(0)), nullptr);
  EXPECT_EQ(tree.EntryMime(nullptr), nullptr);
  // Gain is the first child of its library, just as Sine is: data that held only the position
  // within a library would lead back to the wrong entry.
  const std::vector<std::pair<QTreeWidgetItem*, const char*>> nodes = {
      {Library(0)->child(0), "Sine"},
      {Library(0)->child(1), "Sine2"},
      {Library(2)->child(0), "Gain"}};
  for (const auto& [node, name] : nodes) {
    const std::unique_ptr<QMimeData> mime = tree.EntryMime(node);
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat("application/x-tarn-component"));
    const LibraryEntry* entry = EntryFromMime(tree.library(), mime.get());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, name);
  }
  EXPECT_EQ(EntryFromMime(tree.library(), nullptr), nullptr);
  // The text alone would pass for a number; it is the missing format that rules it out.
  QMimeData text;
  text.setText("0");
  EXPECT_EQ(EntryFromMime(tree.library(), &text), nullptr);
  // With three entries, 3 is the first number past the end. The others are negative, have
  // characters around the digits, or overflow 64 bits.
  for (const char* data : {"", "3", "-1", "1x", " 1", "99999999999999999999999"}) {
    QMimeData foreign;
    foreign.setData("application/x-tarn-component", data);
    EXPECT_EQ(EntryFromMime(tree.library(), &foreign), nullptr) << data;
  }
}

// Catches the children a widget gets; a drag object is created as the drag source's child.
class ChildCatcher : public QObject {
 public:
  explicit ChildCatcher(QWidget& widget) { widget.installEventFilter(this); }
  // Only an object, while it is being constructed: cast it later.
  QPointer<QObject> child;

 protected:
  // Returning false lets the widget still handle the event. Each added child replaces the one
  // before, so the last one is kept.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) child = static_cast<QChildEvent*>(event)->child();
    return false;
  }
};

// Presses on `item` and moves far enough to start a drag. The offscreen platform ends a drag
// at once, but the drag object lives until the event loop runs again.
QPointer<QDrag> DragFrom(CComTree& tree, QTreeWidgetItem* item) {
  // The filter must be in place before the press; it goes away with the catcher when the function
  // returns.
  ChildCatcher catcher(tree);
  const QPoint start = tree.visualItemRect(item).center();
  QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, start);
  QTest::mouseMove(tree.viewport(), start + QPoint(5, 5));
  QTest::mouseMove(tree.viewport(), start + QPoint(40, 40));
  QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, start + QPoint(40, 40));
  // Null both when no child was added and when the last one was no drag, which is how a refused
  // drag shows.
  return qobject_cast<QDrag*>(catcher.child.data());
}

TEST_F(ComTreeTest, DraggingAComponentCarriesItsEntryAndAPictureOfTheNode) {
  // A component in a closed library has no row to press on.
  Library(2)->setExpanded(true);
  const QPointer<QDrag> drag = DragFrom(tree, Library(2)->child(0));
  ASSERT_NE(drag, nullptr);
  const LibraryEntry* entry = EntryFromMime(tree.library(), drag->mimeData());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->name, "Gain");
  EXPECT_EQ(drag->supportedActions(), Qt::CopyAction);
  EXPECT_EQ(drag->hotSpot(), QPoint(8, 8));
  // The node's icon, then its text.
  const QImage picture = drag->pixmap().toImage();
  ASSERT_GT(picture.width(), 16);
  // The same spot and colour as in the icon test; the width beyond 16 pixels leaves room for the
  // text.
  EXPECT_EQ(picture.pixelColor(8, picture.height() / 2), QColor(0, 128, 128));

  EXPECT_EQ(DragFrom(tree, Library(1)), nullptr);
}

TEST(ComTree, ABrokenFileIsReportedOnceAndWhatWasReadStays) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "components");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the application reads it.
  std::ofstream(dir.path() / "components" / "Components.xml")
      << "<c><componentLib caption='源'>"
         "<component caption='时间' name='Clock' type='100' dllPath='' funcName=''>"
         "<inputs/><outputs>t:1001</outputs></component>"
         "<component caption='坏' name='Bad' dllPath='' funcName=''><inputs/><outputs/>"
         "</component></componentLib></c>";
  // The application reads the file once, as it starts, and shows what it read.
  CtarnApp app{dir.path().string()};
  // Must exist before Start, since a modal message box holds up the call that shows it.
  MessageBoxCloser closer;
  app.Start();
  const CComTree& tree = *app.frame()->palette();
  app.frame()->hide();
  app.frame()->show();
  // Exactly one text: another read on the second show would add the same message again.
  EXPECT_EQ(closer.texts,
            (Strings{"读取模型配置模型文件失败\n请确定在components目录下存在components.xml文件\n"
                     "第 1 个组件库（源）的第 2 个组件（坏）：元素 component 缺少属性 type"}));
  EXPECT_EQ(Texts(tree), (Strings{"源", "  时间"}));
}

TEST(ComTree, TheMainWindowsPaletteOffersTheBundledLibrary) {
  CtarnApp app{TARN_APP_DIR};
  MessageBoxCloser closer;
  app.Start();
  CComTree* palette = app.frame()->palette();
  EXPECT_TRUE(closer.texts.empty());
  // A lower bound, so libraries can be added to the bundled file without touching this test.
  EXPECT_GE(palette->topLevelItemCount(), 4);
  EXPECT_EQ(static_cast<std::size_t>(palette->topLevelItemCount()),
            palette->library().libraries.size());
}

}  // namespace
}  // namespace tarn::testing
