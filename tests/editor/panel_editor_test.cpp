#include "editor/panel_editor.h"

#include <gtest/gtest.h>

#include "base/geometry.h"
#include "editor/panel_drawing.h"
#include "kinds/tarn_sources.h"
#include "model/component_type.h"
#include "support/model_builder.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

// A at (0,0)-(100,120) with inputs a, b and output y at (100, 60); B the same at x 300.
class PanelEditorTest : public ::testing::Test {
 protected:
  PanelEditorTest() {
    AddBlock(model, frontend, kTypeSum, "A", {{"a"}, {"b"}}, {"y"});
    auto& b = AddBlock(model, frontend, kTypeSum, "B", {{"a"}, {"b"}}, {"y"});
    b.MoveBy(&model, 300, 0);
    editor.on_changed = [this] { ++changes; };
  }
  TarnComponent& Block(std::size_t i) { return *model.components[i]; }
  Strings Names() const {
    Strings names;
    for (const auto& block : model.components) names.push_back(block->name());
    return names;
  }
  bool Nudge(std::int32_t dx, std::int32_t dy, bool repeat, int ms) {
    return editor.Nudge(dx, dy, repeat,
                        std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(ms));
  }
  void Click(Point p, bool shift = false, bool ctrl = false) {
    editor.LeftButtonDown(p, shift, ctrl);
    editor.LeftButtonUp();
  }

  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  PanelEditor editor{model, history, frontend};
  int changes = 0;
};

TEST_F(PanelEditorTest, ConnectDrawsARubberBandAndAddsALineAtTheDrop) {
  EXPECT_FALSE(editor.LeftButtonDown({102, 60}, false, false));  // no repaint
  EXPECT_EQ(editor.mode, PanelMode::Connect);
  EXPECT_EQ(editor.drag_start, (Point{105, 60}));
  EXPECT_EQ(editor.drag_source, "A.y");
  EXPECT_TRUE(editor.MouseMove({297, 28}, true));
  EXPECT_EQ(editor.RubberBand(), ConnLine::DefaultRoute({105, 60}, {297, 28}));
  editor.LeftButtonUp();
  EXPECT_FALSE(editor.RubberBand());
  ASSERT_EQ(model.connections.size(), 1u);
  const ConnLine& line = model.connections[0];
  EXPECT_EQ(std::tie(line.outport, line.inport), std::make_tuple("A.y", "B.a"));
  EXPECT_EQ(line.end_point, (Point{300, 30}));
  EXPECT_EQ(line.break1x, 202);
  EXPECT_EQ(changes, 1);

  // A second line to the same input is refused; a drop on nothing or on an output adds nothing.
  for (Point drop : {Point{296, 30}, Point{200, 200}, Point{402, 60}}) {
    editor.LeftButtonDown({102, 60}, false, false);
    editor.MouseMove(drop, true);
    editor.LeftButtonUp();
  }
  EXPECT_EQ(frontend.messages, Strings{"错误，一个输入端口只能接受一个输入！"});
  EXPECT_EQ(model.connections.size(), 1u);
  EXPECT_TRUE(Block(0).selected == 0 && Block(1).selected == 0);
}

TEST_F(PanelEditorTest, OverlappingInputsEachGetALineFromOneDrop) {
  auto& c = AddBlock(model, frontend, kTypeSum, "C", {{"a"}, {"b"}}, {"y"});
  c.MoveBy(&model, 300, 0);  // B.a and C.a at the same place
  editor.CreateConnection("A.y", {105, 60}, {298, 30});
  ASSERT_EQ(model.connections.size(), 2u);
  EXPECT_EQ(model.connections[0].inport, "B.a");
  EXPECT_EQ(model.connections[1].inport, "C.a");
}

TEST_F(PanelEditorTest, GripsComeBeforeBodiesOfLaterBlocks) {
  auto& cover = AddBlock(model, frontend, kTypeSum, "Cover", {}, {});
  cover.MoveBy(&model, 95, 40);
  editor.LeftButtonDown({102, 60}, false, false);
  EXPECT_EQ(editor.mode, PanelMode::Connect);
  EXPECT_EQ(cover.selected, 0);
}

TEST_F(PanelEditorTest, SelectingAndMovingBlocks) {
  Connect(model, "A.y", "B.a");
  model.connections[0].break1x = 150;  // shaped by hand
  EXPECT_TRUE(editor.LeftButtonDown({50, 50}, false, false));
  EXPECT_EQ(editor.mode, PanelMode::Select);
  EXPECT_EQ(Block(0).selected, 1);
  EXPECT_TRUE(editor.MouseMove({60, 70}, true));
  EXPECT_FALSE(editor.MouseMove({90, 90}, false));  // Shift, Ctrl or another button: no move
  EXPECT_TRUE(editor.MouseMove({100, 100}, true));
  editor.LeftButtonUp();
  // The move without the plain left button still moved the reference point.
  EXPECT_EQ(Block(0).rect(), (Rect{20, 30, 120, 150}));
  EXPECT_EQ(model.connections[0].start_point, (Point{125, 90}));
  EXPECT_EQ(model.connections[0].break1x, 150);  // shaped by hand: kept

  // Ctrl adds B; pressing inside a selected block moves the whole selection.
  Click({350, 50}, false, true);
  EXPECT_TRUE(Block(0).selected && Block(1).selected);
  editor.LeftButtonDown({30, 50}, false, false);
  editor.MouseMove({35, 50}, true);
  editor.LeftButtonUp();
  EXPECT_EQ(Block(0).rect().left, 25);
  EXPECT_EQ(Block(1).rect().left, 305);
  // A click inside a selected block keeps the selection; on empty space it clears it.
  Click({310, 10});
  EXPECT_TRUE(Block(0).selected && Block(1).selected);
  Click({200, 300});
  EXPECT_TRUE(!Block(0).selected && !Block(1).selected);
  Click({310, 10});
  EXPECT_TRUE(!Block(0).selected && Block(1).selected);
}

// A: (0,0)-(100,120), inputs a, b, output y feeding B.a.
TEST_F(PanelEditorTest, AHandleOfTheOneSelectedBlockResizesItAsOneStep) {
  Connect(model, "A.y", "B.a");
  EXPECT_FALSE(editor.HandleAt({99, 119}));  // nothing selected: no handles
  Click({50, 50});
  ASSERT_EQ(editor.ResizableBlock(), 0u);
  EXPECT_EQ(editor.HandleAt({99, 119}), Handle::BottomRight);
  const int before = changes;
  EXPECT_TRUE(editor.LeftButtonDown({97, 117}, false, false));
  EXPECT_EQ(editor.mode, PanelMode::Resize);
  EXPECT_TRUE(editor.MouseMove({127, 157}, true));
  EXPECT_FALSE(editor.MouseMove({140, 180}, false));  // not the plain left button
  EXPECT_TRUE(editor.MouseMove({147, 197}, true));
  editor.LeftButtonUp();
  EXPECT_EQ(Block(0).rect(), (Rect{0, 0, 150, 200}));
  EXPECT_EQ(Block(0).inputs()[1].position, (Point{0, 150}));
  EXPECT_EQ(model.connections[0].start_point, (Point{155, 100}));
  EXPECT_EQ(changes, before + 2);
  history.Undo();
  EXPECT_EQ(Block(0).rect(), (Rect{0, 0, 100, 120}));
  EXPECT_EQ(model.connections[0].start_point, (Point{105, 60}));
  EXPECT_FALSE(history.CanUndo());

  // Dragged across the opposite corner, the block stops at its least size there.
  editor.LeftButtonDown({2, 2}, false, false);
  editor.MouseMove({500, 500}, true);
  editor.LeftButtonUp();
  EXPECT_EQ(Block(0).rect(), (Rect{80, 100, 100, 120}));
  history.Undo();

  // The handles keep their size on the screen: at 200 % the corner's is 3 units.
  editor.scale = 2;
  EXPECT_FALSE(editor.HandleAt({96, 116}));
  EXPECT_EQ(editor.HandleAt({97, 117}), Handle::BottomRight);
  editor.scale = 1;
  // With Ctrl a press there toggles the block as anywhere inside it; with two blocks selected
  // neither has handles.
  Click({97, 117}, false, true);
  EXPECT_EQ(Block(0).selected, 0);
  Click({50, 50});
  Click({350, 50}, false, true);
  EXPECT_FALSE(editor.ResizableBlock());
  editor.LeftButtonDown({97, 117}, false, false);
  EXPECT_EQ(editor.mode, PanelMode::Select);
  editor.LeftButtonUp();
}

TEST_F(PanelEditorTest, ShiftClickBringsABlockToTheFront) {
  Click({50, 50}, true);
  EXPECT_EQ(Names(), (Strings{"B", "A"}));
  EXPECT_EQ(Block(1).selected, 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(PanelEditorTest, CtrlTogglesAndLinesAreSelectedAndReshaped) {
  Connect(model, "A.y", "B.a");    // (105,60) → (202,60) → (202,30) → (300,30)
  Click({200, 300}, false, true);  // empty: nothing
  EXPECT_TRUE(!Block(0).selected && !model.connections[0].selected);
  Click({202, 45}, false, true);
  EXPECT_EQ(model.connections[0].selected, 1);
  EXPECT_EQ(Block(0).selected, 0);
  Click({202, 45}, false, true);
  EXPECT_EQ(model.connections[0].selected, 0);

  editor.LeftButtonDown({202, 45}, false, false);
  EXPECT_EQ(editor.mode, PanelMode::MoveSegment);
  EXPECT_EQ(model.connections[0].selected, 1);
  EXPECT_TRUE(editor.MouseMove({250, 45}, true));
  editor.LeftButtonUp();
  EXPECT_EQ(model.connections[0].break1x, 250);
  // An end segment leaves its port for a stub, then runs at the height dragged to.
  editor.LeftButtonDown({280, 30}, false, false);
  EXPECT_TRUE(editor.MouseMove({280, 80}, true));
  editor.LeftButtonUp();
  EXPECT_EQ(model.connections[0].RoutePoints(),
            (std::vector<Point>{{105, 60}, {250, 60}, {250, 80}, {280, 80}, {280, 30}, {300, 30}}));
  // Clicking a block clears the line selection.
  Click({50, 50});
  EXPECT_EQ(model.connections[0].selected, 0);
}

// A.y feeds B.a, B.b and C.a: three lines that share their first segment up to x 202.
class LineTreeTest : public PanelEditorTest {
 protected:
  LineTreeTest() {
    AddBlock(model, frontend, kTypeSum, "C", {{"a"}}, {}).MoveBy(&model, 500, 0);
    Connect(model, "A.y", "B.a");  // (105,60) → (202,60) → (202,30) → (300,30)
    Connect(model, "A.y", "B.b");  // (105,60) → (202,60) → (202,90) → (300,90)
    Connect(model, "A.y", "C.a");  // (105,60) → (302,60) → (302,60) → (500,60)
  }
  std::string Selected() const {
    std::string selected;
    for (const auto& line : model.connections) selected += line.selected ? '1' : '0';
    return selected;
  }
  using Points = std::vector<Point>;
  std::vector<Points> Routes() const {
    std::vector<Points> routes;
    for (const auto& line : model.connections) routes.push_back(line.RoutePoints());
    return routes;
  }
};

TEST_F(LineTreeTest, LinesOfOneOutputAreDrawnOnceWithADotWhereTheyPart) {
  const auto drawn = [&] {
    const DisplayList list = DrawModel(model);
    std::vector<DrawItem> lines(list.items.begin(), list.items.begin() + 4);
    return lines;
  };
  std::vector<DrawItem> items = drawn();
  ASSERT_EQ(items[0].kind, DrawItem::Kind::Polyline);
  EXPECT_EQ(items[0].points, model.connections[0].RoutePoints());  // the trunk and its branch
  EXPECT_EQ(items[1].points, (Points{{202, 60}, {202, 90}, {300, 90}}));
  EXPECT_EQ(items[2].points, (Points{{202, 60}, {302, 60}, {302, 60}, {500, 60}}));
  // One dot for the three, centred on (202, 60), in the lines' colour.
  EXPECT_EQ(items[3].kind, DrawItem::Kind::Rectangle);
  EXPECT_EQ(items[3].rect, (Rect{200, 58, 205, 63}));
  EXPECT_EQ(items[3].fill, kBlue);
  EXPECT_EQ(DrawModel(model).items[4].kind, DrawItem::Kind::Rectangle);  // block A: no more dots
  // A selected line is drawn whole, in red.
  model.connections[1].selected = 1;
  items = drawn();
  EXPECT_EQ(items[1].points, model.connections[1].RoutePoints());
  EXPECT_EQ(items[1].pen, kRed);
  EXPECT_EQ(items[3].fill, kRed);
}

TEST_F(LineTreeTest, AClickOnTheTrunkSelectsItsLinesAndOnABranchOne) {
  const struct {
    Point at;
    const char* selected;
  } clicks[] = {
      {{150, 60}, "111"},  // the trunk of all three
      {{202, 45}, "100"},  // B.a's branch
      {{250, 61}, "001"},  // C.a's, past where the others turn
      {{202, 75}, "010"},
  };
  for (const auto& c : clicks) {
    Click(c.at);
    EXPECT_EQ(Selected(), c.selected) << c.at.x << "," << c.at.y;
  }
}

TEST_F(LineTreeTest, ADraggedTrunkMovesForEveryLineInOneStep) {
  const auto before = Routes();
  editor.LeftButtonDown({150, 60}, false, false);
  EXPECT_EQ(Selected(), "111");
  EXPECT_TRUE(editor.MouseMove({150, 80}, true));
  EXPECT_TRUE(editor.MouseMove({150, 100}, true));
  editor.LeftButtonUp();
  EXPECT_EQ(history.undo_count(), 1u);
  const auto after = Routes();
  EXPECT_EQ(after[0], (Points{{105, 60}, {125, 60}, {125, 100}, {202, 100}, {202, 30}, {300, 30}}));
  EXPECT_EQ(after[2], (Points{{105, 60}, {125, 60}, {125, 100}, {302, 100}, {302, 60}, {500, 60}}));
  history.Undo();
  EXPECT_EQ(Routes(), before);
  history.Redo();
  EXPECT_EQ(Routes(), after);

  // Moving B keeps the shaped routes but for the segments at B; moving A, at A. One step each.
  Click({350, 110});
  editor.LeftButtonDown({350, 110}, false, false);
  editor.MouseMove({370, 110}, true);
  editor.LeftButtonUp();
  auto moved = after;
  moved[0].back() = {320, 30};
  moved[1].back() = {320, 90};
  EXPECT_EQ(Routes(), moved);
  Click({50, 110});
  editor.LeftButtonDown({50, 110}, false, false);
  editor.MouseMove({50, 120}, true);
  editor.LeftButtonUp();
  for (auto& route : moved) route[0].y = route[1].y = 70;
  EXPECT_EQ(Routes(), moved);
  EXPECT_EQ(history.undo_count(), 3u);
  history.Undo();
  history.Undo();
  EXPECT_EQ(Routes(), after);

  // An end segment dragged and let go where it began changes nothing.
  editor.LeftButtonDown({280, 30}, false, false);
  editor.MouseMove({280, 0}, true);
  editor.MouseMove({280, 30}, true);
  editor.LeftButtonUp();
  EXPECT_EQ(Routes(), after);
  EXPECT_EQ(history.undo_count(), 1u);
}

TEST_F(PanelEditorTest, LinesSharingAnEndSegmentKeepSharingItsStub) {
  AddBlock(model, frontend, kTypeSum, "D", {{"a"}}, {}).MoveBy(&model, 140, 200);
  Connect(model, "A.y", "B.a");  // its first segment runs to x 202
  Connect(model, "A.y", "D.a");  // to x 125
  editor.LeftButtonDown({115, 60}, false, false);
  editor.MouseMove({115, 20}, true);
  editor.LeftButtonUp();
  using Points = std::vector<Point>;
  EXPECT_EQ(model.connections[0].RoutePoints(),
            (Points{{105, 60}, {115, 60}, {115, 20}, {202, 20}, {202, 30}, {300, 30}}));
  const Points d = model.connections[1].RoutePoints();
  EXPECT_EQ(Points(d.begin(), d.begin() + 4), (Points{{105, 60}, {115, 60}, {115, 20}, {125, 20}}));
}

TEST_F(PanelEditorTest, DeleteAsksForEachSelectedBlockThenRemovesSelectedLines) {
  AddBlock(model, frontend, kTypeClock, "C", {}, {"t"}).MoveBy(&model, 0, 300);
  Connect(model, "A.y", "B.a");
  Connect(model, "C.t", "A.a");
  Click({50, 50});
  Click({350, 50}, false, true);
  Click({150, 600}, false, true);  // nothing
  model.connections[1].selected = 1;
  frontend.ok_cancel_all_answers = {Answer::Cancel, Answer::Ok};
  EXPECT_TRUE(editor.DeleteKey());
  EXPECT_EQ(frontend.questions, (Strings{"确实要删除组件：A？", "确实要删除组件：B？"}));
  EXPECT_EQ(frontend.all_labels, (Strings{"全部删除", "全部删除"}));
  EXPECT_EQ(Names(), (Strings{"A", "C"}));
  EXPECT_EQ(Block(0).selected, 1);  // kept after Cancel, still selected
  EXPECT_TRUE(model.connections.empty());
}

// A, B and C (at y 300) and lines A→B, C→A, B→C.
TEST_F(PanelEditorTest, ARectangleFromEmptySpaceSelectsWhatIsWhollyInside) {
  AddBlock(model, frontend, kTypeSum, "C", {{"a"}}, {"y"}).MoveBy(&model, 0, 300);
  Connect(model, "A.y", "B.a");
  Connect(model, "C.y", "A.b");
  Connect(model, "B.y", "C.a");
  const auto selection = [this] {
    std::string s;
    for (const auto& block : model.components) s += block->selected ? block->name() : "-";
    s += " ";
    for (const auto& line : model.connections) s += line.selected ? "1" : "0";
    return s;
  };
  model.connections[2].selected = 1;  // cleared by the plain press
  EXPECT_TRUE(editor.LeftButtonDown({-10, -10}, false, false));
  EXPECT_EQ(editor.mode, PanelMode::Box);
  EXPECT_EQ(selection(), "--- 000");
  // A only partly inside: nothing; then A wholly, then A and B with the line between them.
  editor.MouseMove({50, 200}, true);
  EXPECT_EQ(*editor.SelectionBox(), (Rect{-10, -10, 51, 201}));
  EXPECT_EQ(selection(), "--- 000");
  editor.MouseMove({98, 119}, true);
  EXPECT_EQ(selection(), "--- 000");   // A's last column of units is left out
  editor.MouseMove({99, 119}, false);  // Ctrl held or not, the rectangle follows
  EXPECT_EQ(selection(), "A-- 000");
  editor.MouseMove({410, 130}, true);
  EXPECT_EQ(selection(), "AB- 100");
  // Back again: what left the rectangle is no longer selected.
  editor.MouseMove({99, 119}, true);
  EXPECT_EQ(selection(), "A-- 000");
  editor.MouseMove({410, 130}, true);
  editor.LeftButtonUp();
  EXPECT_FALSE(editor.SelectionBox());
  EXPECT_EQ(selection(), "AB- 100");
  EXPECT_EQ(history.undo_count(), 0u);  // selecting is no edit

  // With Ctrl the rectangle adds C, and with it the lines from and to the selection.
  editor.LeftButtonDown({-10, 290}, false, true);
  EXPECT_EQ(editor.mode, PanelMode::Box);
  editor.MouseMove({150, 450}, false);
  editor.LeftButtonUp();
  EXPECT_EQ(selection(), "ABC 111");
  // A plain one from empty space starts afresh.
  editor.LeftButtonDown({290, -10}, false, false);
  editor.MouseMove({410, 130}, true);
  editor.LeftButtonUp();
  EXPECT_EQ(selection(), "-B- 000");

  // A Ctrl+drag of a block toggles it and moves nothing, as before.
  editor.LeftButtonDown({50, 50}, false, true);
  EXPECT_EQ(editor.mode, PanelMode::Select);
  EXPECT_FALSE(editor.MouseMove({90, 90}, false));
  editor.LeftButtonUp();
  EXPECT_EQ(selection(), "AB- 000");
  EXPECT_EQ(Block(0).rect(), (Rect{0, 0, 100, 120}));
}

TEST_F(PanelEditorTest, ArrowKeysNudgeTheSelectionAndAHeldKeyIsOneUndo) {
  Connect(model, "A.y", "B.a");
  model.connections[0].break1x = 150;   // shaped by hand
  EXPECT_FALSE(Nudge(1, 0, false, 0));  // nothing selected
  Block(0).selected = 1;
  Block(1).selected = 1;
  // A key pressed and held: the press, then four repeats.
  EXPECT_TRUE(Nudge(10, 0, false, 0));
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(Nudge(10, 0, true, 1000 * i));
  EXPECT_EQ(Block(0).rect().left, 50);
  EXPECT_EQ(Block(1).rect().left, 350);
  EXPECT_EQ(model.connections[0].start_point, (Point{155, 60}));
  // Another press of a key, later, is a step of its own.
  EXPECT_TRUE(Nudge(0, -1, false, 5000));
  EXPECT_EQ(history.undo_count(), 2u);
  EXPECT_GT(changes, 0);

  history.Undo();
  EXPECT_EQ(Block(0).rect(), (Rect{50, 0, 150, 120}));
  history.Undo();
  EXPECT_EQ(Block(0).rect(), (Rect{0, 0, 100, 120}));
  EXPECT_EQ(Block(1).rect(), (Rect{300, 0, 400, 120}));
  EXPECT_EQ(model.connections[0].break1x, 150);  // the shape made by hand comes back
  EXPECT_EQ(model.connections[0].start_point, (Point{105, 60}));
  EXPECT_FALSE(history.CanUndo());
  history.Redo();
  EXPECT_EQ(Block(1).rect().left, 350);
  EXPECT_EQ(model.connections[0].start_point, (Point{155, 60}));
  history.Redo();
  EXPECT_EQ(Block(0).rect().top, -1);

  // At the edge of the coordinate range the selection stops as a whole, and a key that moves
  // nothing records nothing.
  Block(1).MoveBy(&model, kMaxCoordinate - 400, 0);
  const std::size_t steps = history.undo_count();
  EXPECT_FALSE(Nudge(10, 0, false, 9000));
  EXPECT_EQ(history.undo_count(), steps);
  EXPECT_EQ(Block(0).rect().left, 50);
  // Nor does one during a drag.
  editor.LeftButtonDown({60, 50}, false, false);
  EXPECT_FALSE(Nudge(-1, 0, false, 9100));
  editor.LeftButtonUp();
}

// Key repeat that arrives as separate presses (no repeat flag) is grouped by the time since the
// last nudge: presses closer than the gap are one step.
TEST_F(PanelEditorTest, NudgesCloserThanTheGapAreOneStep) {
  Block(0).selected = 1;
  const int gap = static_cast<int>(PanelEditor::kNudgeRunGap.count());
  struct Case {
    std::vector<int> at;  // ms of each press, none flagged as a repeat
    std::size_t steps;
  };
  const Case cases[] = {
      {{0, 30, 60, 90, 120}, 1},
      {{0, gap - 1, 2 * gap - 2}, 1},  // each close to the one before, however long the run
      {{0, gap}, 2},
      {{0, 30, 30 + gap + 100, 30 + gap + 130}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.at));
    history.Clear();
    const std::int32_t left = Block(0).rect().left;
    for (const int t : c.at) EXPECT_TRUE(Nudge(1, 0, false, t + 100'000 * (&c - cases)));
    EXPECT_EQ(history.undo_count(), c.steps);
    EXPECT_EQ(Block(0).rect().left, left + static_cast<std::int32_t>(c.at.size()));
  }

  // An undo ends the run: the next press is a step of its own and leaves the older one alone.
  history.Clear();
  const std::int32_t left = Block(0).rect().left;
  EXPECT_TRUE(Nudge(1, 0, false, 0));
  EXPECT_TRUE(Nudge(1, 0, false, 2 * gap));
  history.Undo();
  EXPECT_TRUE(Nudge(0, 1, false, 2 * gap + 10));
  EXPECT_EQ(history.undo_count(), 2u);
  history.Undo();
  EXPECT_EQ(Block(0).rect().left, left + 1);
  EXPECT_EQ(Block(0).rect().top, 0);
}

TEST_F(PanelEditorTest, DeleteAllAnswersYesForTheRestInOneCommand) {
  for (const char* name : {"C", "D"}) AddBlock(model, frontend, kTypeSum, name, {{"a"}}, {"y"});
  Connect(model, "A.y", "B.a");
  Connect(model, "B.y", "C.a");
  Connect(model, "D.y", "A.a");
  for (auto& block : model.components) block->selected = 1;
  frontend.ok_cancel_all_answers = {Answer::Cancel, Answer::All};
  EXPECT_TRUE(editor.DeleteKey());
  EXPECT_EQ(frontend.questions, (Strings{"确实要删除组件：A？", "确实要删除组件：B？"}));
  EXPECT_EQ(Names(), Strings{"A"});
  EXPECT_TRUE(model.connections.empty());
  EXPECT_EQ(history.undo_count(), 1u);
  history.Undo();
  EXPECT_EQ(Names(), (Strings{"A", "B", "C", "D"}));
  EXPECT_EQ(model.connections.size(), 3u);
  EXPECT_EQ(model.connections[0].outport, "A.y");
  history.Redo();
  EXPECT_EQ(Names(), Strings{"A"});

  // One block selected: the question as it always was, without the third button.
  frontend.questions.clear();
  frontend.all_labels.clear();
  frontend.ok_cancel_answers = {true};
  EXPECT_TRUE(editor.DeleteKey());
  EXPECT_EQ(frontend.questions, Strings{"确实要删除组件：A？"});
  EXPECT_TRUE(frontend.all_labels.empty());
  EXPECT_TRUE(model.components.empty());
}

TEST_F(PanelEditorTest, RightClickSelectsTheBlockForThePopup) {
  Connect(model, "A.y", "B.a");
  model.connections[0].selected = 1;
  Block(0).selected = 1;
  EXPECT_EQ(editor.RightButtonDown({200, 500}), nullptr);
  EXPECT_EQ(Block(0).selected, 1);
  EXPECT_EQ(editor.RightButtonDown({350, 50}), &Block(1));
  EXPECT_EQ(editor.ContextBlock(), &Block(1));
  EXPECT_TRUE(!Block(0).selected && Block(1).selected);
  EXPECT_EQ(model.connections[0].selected, 1);
}

TEST_F(PanelEditorTest, DoubleClickOpensTheBlockProperties) {
  auto& k = AddBlock<Tarn_source_const>(model, frontend, kTypeConstant, "K", {}, {"v"});
  k.MoveBy(&model, 0, 300);
  frontend.settings_answers = {std::vector<SettingValue>{4.0}};
  EXPECT_FALSE(editor.DoubleClick({200, 200}));
  EXPECT_TRUE(editor.DoubleClick({50, 350}));
  EXPECT_EQ(k.value, 4.0);
}

// What a dialog sets is what the user typed: the entries it adds are reported, nothing else.
TEST_F(PanelEditorTest, APropertiesDialogReportsTheLibrariesItSet) {
  auto& lib = AddBlock(model, frontend, 0, "Lib", {}, {"y"});
  lib.dll_path = "/opt/pasted.so";
  std::vector<std::vector<RunEntry>> typed;
  editor.on_entries_typed = [&typed](const std::vector<RunEntry>& entries) {
    typed.push_back(entries);
  };
  frontend.definition_answers = {ComponentDefinition{"Lib2", "/opt/pasted.so", "f", ""},
                                 ComponentDefinition{"Lib2", "/opt/typed.so", "f", ""}};
  EXPECT_TRUE(editor.EditProperties(lib));  // renamed only: the library is still the pasted one
  EXPECT_TRUE(editor.EditProperties(lib));
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0], (std::vector<RunEntry>{{RunEntry::Kind::Library, "/opt/typed.so"}}));
}

}  // namespace
}  // namespace tarn::testing
