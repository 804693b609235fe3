#include "model/model_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kinds/tarn_sources.h"
#include "model/component_type.h"
#include "support/model_builder.h"

namespace tarn::testing {
namespace {

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() {
    AddBlock(model, frontend, kTypeConstant, "C", {}, {"y"});
    AddBlock(model, frontend, kTypeReciprocal, "R", {{"u"}}, {"y"});
    tarn::testing::Connect(model, "C.y", "R.u");
  }
  TarnComponent& Block(std::size_t i) { return *model.components[i]; }
  template <class Change>
  bool Edit(TarnComponent& block, Change&& change) {
    return EditBlock(model, history, block, change);
  }

  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  CommandHistory history;
};

// An operation the block refuses, or one that leaves everything as it was, is no edit: nothing
// to undo, and the model stays unmodified.
TEST_F(CommandsTest, WhatChangesNothingRecordsNothing) {
  TarnComponent& r = Block(1);
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"a second input beyond the kind's one", [&] { r.AddInput(&model, frontend, "v", 1001, 0); }},
      {"the last input deleted below the minimum", [&] { r.DeleteInput(&model, frontend, 0); }},
      {"a name another block has", [&] { r.Rename(&model, frontend, "C"); }},
      {"an input renamed to an output's name",
       [&] { r.ModifyInput(&model, frontend, 0, "y", 1001, 0); }},
      {"an input set to what it is", [&] { r.ModifyInput(&model, frontend, 0, "u", 1001, 0); }},
      {"properties as they are", [&] { r.ApplyProperties(&model, frontend, r.Properties()); }},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Edit(r, c.change)) << c.what;
  }
  EXPECT_EQ(frontend.messages.size(), 4u);
  EXPECT_FALSE(SetSimSettings(settings, history, settings));
  EXPECT_FALSE(BringToFront(model, history, Block(1)));
  // The constant's value as it is: OK without a change.
  frontend.settings_answers = {std::vector<SettingValue>{1.0}};
  EXPECT_FALSE(EditProperties(model, history, frontend, Block(0)));
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.IsModified());
}

// A rename carries the block's lines along; undo takes both back, and the lines' index follows.
// The solver's settings are settings as the times are: a change of one is an edit to undo.
TEST_F(CommandsTest, ASolverSettingAloneIsAnEdit) {
  SimSettings changed = settings;
  changed.solver = Solver::kRk4;
  changed.has_solver = true;
  EXPECT_TRUE(SetSimSettings(settings, history, changed));
  changed.has_max_step = true;
  changed.max_step = 0.5;
  EXPECT_TRUE(SetSimSettings(settings, history, changed));
  EXPECT_FALSE(SetSimSettings(settings, history, changed));
  history.Undo();
  EXPECT_FALSE(settings.has_max_step);
  history.Undo();
  EXPECT_EQ(settings, SimSettings{});
}

TEST_F(CommandsTest, ABlockEditTakesItsLinesAlongBothWays) {
  ASSERT_TRUE(Edit(Block(0), [&] { Block(0).Rename(&model, frontend, "K"); }));
  EXPECT_EQ(model.connections[0].outport, "K.y");
  EXPECT_EQ(model.LinesAtOutport("K.y").size(), 1u);
  history.Undo();
  EXPECT_EQ(model.connections[0].outport, "C.y");
  EXPECT_TRUE(model.LinesAtOutport("K.y").empty());
  EXPECT_EQ(model.LinesAtOutport("C.y").size(), 1u);
  history.Redo();
  EXPECT_EQ(Block(0).name(), "K");
  EXPECT_EQ(model.connections[0].outport, "K.y");
}

// Undoing a removal brings back the very block, in its place, and says so to whoever keeps
// something for it (a curve window).
TEST_F(CommandsTest, UndoneRemovalsComeBackInPlaceAndAreAnnounced) {
  std::vector<std::string> events;
  model.on_block_added = [&](TarnComponent& b) { events.push_back("+" + b.name()); };
  model.on_block_removed = [&](TarnComponent& b) { events.push_back("-" + b.name()); };
  TarnComponent* c = &Block(0);
  Removal removal(model);
  removal.RemoveBlock(0);
  EXPECT_TRUE(model.connections.empty());
  EXPECT_TRUE(removal.Record(history));
  history.Undo();
  EXPECT_EQ(&Block(0), c);
  ASSERT_EQ(model.connections.size(), 1u);
  EXPECT_TRUE(model.HasInport("R.u"));
  EXPECT_EQ(events, (std::vector<std::string>{"-C", "+C"}));
  model.on_block_added = nullptr;
  model.on_block_removed = nullptr;
}

// A chain of blocks b0 → b1 → … with a line from each output to the next block, and one back
// from the last to the first.
void BuildChain(SimModel& model, Frontend& frontend, int n) {
  for (int i = 0; i < n; ++i) {
    AddBlock(model, frontend, kTypeSum, "b" + std::to_string(i), {{"u"}, {"v"}}, {"y"});
  }
  for (int i = 1; i < n; ++i) {
    Connect(model, "b" + std::to_string(i - 1) + ".y", "b" + std::to_string(i) + ".u");
  }
  Connect(model, "b" + std::to_string(n - 1) + ".y", "b0.v");
}

std::vector<std::string> Names(const SimModel& model) {
  std::vector<std::string> names;
  for (const auto& block : model.components) names.push_back(block->name());
  return names;
}

std::vector<std::string> Lines(const SimModel& model) {
  std::vector<std::string> lines;
  for (const auto& line : model.connections) {
    lines.push_back(line.outport + ">" + line.inport + "@" + std::to_string(line.start_point.x) +
                    "," + std::to_string(line.break1x));
  }
  return lines;
}

// Many blocks removed at once go as they would one by one, with their lines, in the same command
// as the other removals; undo brings back the very blocks and the lines, each in its place.
TEST(RemoveBlocks, GoAsOneByOneAndComeBackInPlace) {
  RecordingFrontend frontend;
  SimModel model, one_by_one;
  CommandHistory history;
  BuildChain(model, frontend, 9);
  BuildChain(one_by_one, frontend, 9);
  one_by_one.TakeLines({8});
  for (const std::size_t i : {7u, 5u, 4u, 1u}) one_by_one.RemoveComponent(i);

  std::vector<TarnComponent*> blocks;
  for (const auto& block : model.components) blocks.push_back(block.get());
  const std::vector<std::string> lines_before = Lines(model);
  std::vector<std::string> events;
  model.on_block_added = [&](TarnComponent& b) { events.push_back("+" + b.name()); };
  model.on_block_removed = [&](TarnComponent& b) { events.push_back("-" + b.name()); };

  Removal removal(model);
  removal.RemoveLines({8});
  removal.RemoveBlocks({1, 4, 5, 7});
  ASSERT_TRUE(removal.Record(history));
  EXPECT_EQ(Names(model), Names(one_by_one));
  EXPECT_EQ(Lines(model), Lines(one_by_one));
  EXPECT_EQ(events, (std::vector<std::string>{"-b1", "-b4", "-b5", "-b7"}));
  EXPECT_TRUE(model.LinesAtInport("b2.u").empty());
  ASSERT_EQ(model.LinesAtInport("b3.u").size(), 1u);

  events.clear();
  history.Undo();
  EXPECT_EQ(events, (std::vector<std::string>{"+b1", "+b4", "+b5", "+b7"}));
  ASSERT_EQ(model.components.size(), blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(model.components[i].get(), blocks[i]);
  EXPECT_EQ(Lines(model), lines_before);
  for (std::size_t i = 0; i < model.connections.size(); ++i) {
    EXPECT_EQ(model.LinesAtInport(model.connections[i].inport), std::vector<std::size_t>{i});
  }
  history.Redo();
  EXPECT_EQ(Names(model), Names(one_by_one));
  EXPECT_EQ(Lines(model), Lines(one_by_one));

  // Places out of order, twice or past the end: each block once, none that is not there.
  Removal again(model);
  again.RemoveBlocks({3, 0, 3, 99});
  again.RemoveBlocks({});
  ASSERT_TRUE(again.Record(history));
  EXPECT_EQ(Names(model), (std::vector<std::string>{"b2", "b3", "b8"}));
  history.Undo();
  EXPECT_EQ(Names(model), Names(one_by_one));
  model.on_block_added = nullptr;
  model.on_block_removed = nullptr;
}

// Many blocks (a selection to drag) find their lines in one pass over the lines, by name: the
// same lines as block by block, also where names hold dots and a line names no variable.
TEST(LinesOfBlocks, OfManyBlocksAreTheLinesOfEach) {
  RecordingFrontend frontend;
  SimModel model;
  BuildChain(model, frontend, 100);
  // "x.y.z" is both x's output "y.z" and x.y's output "z".
  AddBlock(model, frontend, kTypeSum, "x", {{"u"}}, {"y.z"});
  AddBlock(model, frontend, kTypeSum, "x.y", {{"u"}}, {"z"});
  Connect(model, "x.y.z", "b7.v");
  Connect(model, "b8.y", "x.u");
  Connect(model, "b9.nothing", "x.y.u");
  const auto one_by_one = [&](const std::vector<TarnComponent*>& blocks) {
    std::vector<std::size_t> places;
    for (const TarnComponent* block : blocks) {
      const std::vector<std::size_t> own = model.LinesOf(*block);
      places.insert(places.end(), own.begin(), own.end());
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
  };
  for (const std::size_t skip : {0u, 3u, 100u, 101u}) {
    std::vector<TarnComponent*> blocks;
    for (std::size_t i = 0; i < model.components.size(); ++i) {
      if (i % 7 != skip % 7 && i != skip) blocks.push_back(model.components[i].get());
    }
    ASSERT_GE(blocks.size(), 64u);
    EXPECT_EQ(LinesOfBlocks(model, blocks), one_by_one(blocks)) << "without " << skip;
  }
}

TEST(CommandHistory, ModifiedIsWhereTheHistoryStandsAgainstTheSavedPoint) {
  CommandHistory history;
  SimSettings settings;
  int notices = 0;
  history.on_changed = [&] { ++notices; };
  const auto edit = [&](double end) { SetSimSettings(settings, history, {0, end, 0.01}); };
  edit(4);
  EXPECT_TRUE(history.IsModified());
  history.MarkSaved();
  EXPECT_FALSE(history.IsModified());
  edit(5);
  history.Undo();
  EXPECT_FALSE(history.IsModified());  // back at the saved point
  history.Undo();
  EXPECT_TRUE(history.IsModified());
  history.Redo();
  EXPECT_FALSE(history.IsModified());
  // Undo past the saved point and edit anew: the saved state cannot come back.
  history.Undo();
  edit(6);
  EXPECT_FALSE(history.CanRedo());
  while (history.CanUndo()) {
    history.Undo();
    EXPECT_TRUE(history.IsModified());
  }
  // A recovered model holds no saved state until it is saved.
  history.Clear();
  history.ForgetSavedPoint();
  EXPECT_TRUE(history.IsModified());
  history.MarkSaved();
  EXPECT_FALSE(history.IsModified());
  EXPECT_GT(notices, 10);
}

}  // namespace
}  // namespace tarn::testing

namespace tarn::testing {
namespace {

struct Shape {
  Rect rect;
  std::vector<Point> ports;  // inputs, then outputs
  std::vector<ConnLine> lines;
  friend bool operator==(const Shape& a, const Shape& b) {
    return a.rect == b.rect && a.ports == b.ports &&
           std::equal(a.lines.begin(), a.lines.end(), b.lines.begin(), b.lines.end(), SameLine);
  }
};

Shape ShapeOf(const SimModel& model, const TarnComponent& block) {
  Shape shape{block.rect(), {}, model.connections};
  for (const auto& v : block.inputs()) shape.ports.push_back(v.position);
  for (const auto& v : block.outputs()) shape.ports.push_back(v.position);
  return shape;
}

// A resize spreads the ports over the new edges and carries the lines' ends along: a line whose
// end moved gets the default route, one whose end stayed keeps the route it was given. Each
// resize is one step back and forth.
TEST(ResizeBlock, PortsAndLineEndsFollowAndEachResizeIsOneStep) {
  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  AddBlock(model, frontend, kTypeConstant, "C", {}, {"y"});  // y at (100, 60)
  auto& s = AddBlock(model, frontend, kTypeSum, "S", {{"a"}, {"b"}}, {"y"});
  s.MoveBy(&model, 300, 0);  // a at (300, 30), b at (300, 90), y at (400, 60)
  AddBlock(model, frontend, kTypeReciprocal, "R", {{"u"}}, {"y"}).MoveBy(&model, 600, 0);
  Connect(model, "C.y", "S.a");
  Connect(model, "S.y", "R.u");
  model.connections[1].break1x = 450;  // shaped by hand
  const Shape original = ShapeOf(model, s);

  // The left edge alone: the inputs move, the output and its line's route stay.
  ASSERT_TRUE(ResizeBlock(model, history, s, {250, 0, 400, 120}));
  EXPECT_EQ(s.inputs()[0].position, (Point{250, 30}));
  EXPECT_EQ(model.connections[0].end_point, (Point{250, 30}));
  EXPECT_EQ(model.connections[0].break1x, (105 + 250) / 2);
  EXPECT_TRUE(SameLine(model.connections[1], original.lines[1]));
  const Shape wider = ShapeOf(model, s);

  ASSERT_TRUE(ResizeBlock(model, history, s, {250, -40, 400, 200}));
  EXPECT_EQ(ShapeOf(model, s).ports, (std::vector<Point>{{250, 20}, {250, 140}, {400, 80}}));
  EXPECT_EQ(model.connections[0].end_point, (Point{250, 20}));
  EXPECT_EQ(model.connections[1].start_point, (Point{405, 80}));
  EXPECT_EQ(model.connections[1].break1x, 450);  // a route shaped by hand keeps its bend
  const Shape taller = ShapeOf(model, s);
  EXPECT_FALSE(ResizeBlock(model, history, s, s.rect()));  // no change, no step

  history.Undo();
  EXPECT_EQ(ShapeOf(model, s), wider);
  history.Undo();
  EXPECT_EQ(ShapeOf(model, s), original);
  EXPECT_FALSE(history.CanUndo());
  history.Redo();
  history.Redo();
  EXPECT_EQ(ShapeOf(model, s), taller);
  EXPECT_EQ(model.LinesAtOutport("S.y").size(), 1u);
}

TEST(ResizeBlock, TheLeastHeightKeepsTheArrowheadsOfTheFullerEdgeApart) {
  RecordingFrontend frontend;
  auto block = CreateBlock(kTypeMonitor, "");
  EXPECT_EQ(block->MinimumHeight(), TarnComponent::kMinHeight);
  for (int i = 0; i < 7; ++i) {
    block->AddInput(nullptr, frontend, "u" + std::to_string(i), 1001, 0);
  }
  EXPECT_EQ(block->MinimumHeight(), 70);
  block->Resize(nullptr, {0, 0, 20, 70});
  for (std::size_t i = 1; i < block->inputs().size(); ++i) {
    EXPECT_EQ(block->inputs()[i].position.y - block->inputs()[i - 1].position.y,
              TarnComponent::kPortPitch);
  }
}

}  // namespace
}  // namespace tarn::testing
