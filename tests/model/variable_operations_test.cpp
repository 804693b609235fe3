/*
 * Covers editing the ports of a block and what this does to the lines attached to them. Adding,
 * deleting or renaming a port, and moving or renaming a block, must leave spacing, line ends and
 * line texts in agreement. An edit that breaks a limit or a name rule shows one message and leaves
 * the block as it was. Blocks made on their own pass a null model, since they have no lines to
 * update; the line tests pass the fixture's model.
 */
#include "model/component_type.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

std::vector<std::int32_t> Ys(const std::vector<ComVariable>& variables) {
  std::vector<std::int32_t> ys;
  for (const auto& v : variables) ys.push_back(v.position.y);
  return ys;
}

// Returns the first line that ends at the given input, or null when there is none. The pointer
// refers into the model's own list, so look the line up again after an edit that adds or removes
// lines.
const ConnLine* LineTo(const SimModel& model, const std::string& inport) {
  for (const auto& line : model.connections) {
    if (line.inport == inport) return &line;
  }
  return nullptr;
}

class VariableOps : public SimFixture {};

TEST_F(VariableOps, VariablesAreSpreadEvenlyDownTheirEdge) {
  struct Case {
    std::size_t count;
    std::vector<std::int32_t> ys;
  };
  // The step is a whole number, so the remainder is left over at the bottom. With seven ports on a
  // height of 120 the step is 17 and the first port sits at 8; the last is at 110, not at the 111
  // that exact division would give.
  const Case cases[] = {
      {1, {60}}, {2, {30, 90}}, {3, {20, 60, 100}}, {7, {8, 25, 42, 59, 76, 93, 110}}};
  for (const auto& c : cases) {
    auto block = CreateBlock(7);
    block->DefineRect({10, 0, 110, 120});
    for (std::size_t i = 0; i < c.count; ++i) {
      block->AddInput(nullptr, frontend, "i" + std::to_string(i), 1001, 0);
      block->AddOutput(nullptr, frontend, "o" + std::to_string(i), 1001);
    }
    EXPECT_EQ(Ys(block->inputs()), c.ys);
    EXPECT_EQ(Ys(block->outputs()), c.ys);
    EXPECT_EQ(block->inputs()[0].position.x, 10);
    EXPECT_EQ(block->outputs()[0].position.x, 110);
  }
  // Truncation toward zero above the panel's top.
  auto block = CreateBlock(7);
  // The height is 119, so the middle lies at -60.5. Cutting toward zero gives -60, where rounding
  // down would give -61.
  block->DefineRect({0, -120, 100, -1});
  block->AddInput(nullptr, frontend, "a", 1001, 0);
  EXPECT_EQ(block->inputs()[0].position.y, -60);
}

TEST_F(VariableOps, RefusalsShowTheirMessageAndChangeNothing) {
  auto plain = CreateBlock(7);
  // One more than the limit of 100 is tried; the last attempt is refused and accounts for the
  // first message.
  for (int i = 0; i < 101; ++i)
    plain->AddInput(nullptr, frontend, "v" + std::to_string(i), 1001, 0);
  EXPECT_EQ(plain->inputs().size(), 100u);

  // This type takes exactly one input and one output once filled: the second add is refused for
  // being over the maximum, and the delete for going under the minimum.
  auto reciprocal = CreateBlock(kTypeReciprocal);
  reciprocal->AddInput(nullptr, frontend, "x", 1001, 0);
  reciprocal->AddInput(nullptr, frontend, "y", 1001, 0);
  reciprocal->DeleteInput(nullptr, frontend, 0);
  reciprocal->AddOutput(nullptr, frontend, "r", 1001);
  reciprocal->AddOutput(nullptr, frontend, "s", 1001);
  reciprocal->DeleteOutput(nullptr, frontend, 0);
  EXPECT_EQ(reciprocal->inputs().size(), 1u);
  EXPECT_EQ(reciprocal->outputs().size(), 1u);

  auto source = CreateBlock(kTypeSine);
  source->AddInput(nullptr, frontend, "in", 1001, 0);
  source->AddOutput(nullptr, frontend, "x", 1001);
  // The name check must leave out the variable being edited, or changing only its type would be
  // refused as a duplicate of itself.
  source->ModifyOutput(nullptr, frontend, 0, "x", 1010);  // keeping the name passes
  EXPECT_EQ(source->outputs()[0].type, 1010);

  // Inputs and outputs share one set of names, so output "x" blocks both adding an input "x" and
  // renaming input "a" to it. These are the last two messages.
  auto dll = CreateBlock(7);
  dll->AddOutput(nullptr, frontend, "x", 1001);
  dll->AddInput(nullptr, frontend, "x", 1001, 0);
  dll->AddInput(nullptr, frontend, "a", 1001, 0);
  dll->ModifyInput(nullptr, frontend, 0, "x", 1001, 0);
  dll->DeleteInput(nullptr, frontend, 0);  // minimum 0: may lose its last input
  EXPECT_TRUE(dll->inputs().empty());

  // The list is compared as a whole, so it also proves that the edits that succeeded showed
  // nothing.
  EXPECT_EQ(frontend.messages, (Strings{
                                   "添加失败。本模块最多允许100个输入接口",
                                   "添加失败。本模块最多允许1个输入接口",
                                   "删除失败。本模块至少需要1个输入接口",
                                   "添加失败。本模块最多允许1个输出接口",
                                   "删除失败。本模块至少需要1个输出接口",
                                   "添加失败。本模块最多允许0个输入接口",
                                   "已存在同名变量，请重新命名",
                                   "已存在同名变量，请重新命名",
                               }));
}

TEST_F(VariableOps, DeletingAnInputRespacesAndMovesTheRemainingLineEnds) {
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  auto& b = AddBlock(model, frontend, 7, "B", {{"a"}, {"b"}, {"c"}}, {});
  Connect(model, "Clock.t", "B.b");
  Connect(model, "Clock.t", "B.c");
  // Break values unlike any default route show whether the edit below keeps a line's shape or lays
  // it out afresh.
  ConnLine& to_c = model.connections[1];
  to_c.break1x = 77;
  to_c.break2y = 33;
  to_c.break3x = 55;

  // Input b goes together with its line. Input c moves from 100 to 90, and its line is now the
  // only one, so it is looked up by its input instead of its old index.
  b.DeleteInput(&model, frontend, 1);
  EXPECT_EQ(Ys(b.inputs()), (std::vector<std::int32_t>{30, 90}));
  ASSERT_EQ(model.connections.size(), 1u);
  const ConnLine* line = LineTo(model, "B.c");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->end_point, (Point{0, 90}));
  EXPECT_EQ(std::tie(line->break1x, line->break2y, line->break3x), std::make_tuple(77, 33, 55));

  // Adding moves every input and its line end to the new spacing.
  b.AddInput(&model, frontend, "d", 1001, 0);
  EXPECT_EQ(Ys(b.inputs()), (std::vector<std::int32_t>{20, 60, 100}));
  // Input c is now the second of three, at 60, and its line end has to match.
  EXPECT_EQ(LineTo(model, "B.c")->end_point, (Point{0, 60}));
}

TEST_F(VariableOps, OutputLinesFollowTheirOutput) {
  auto& a = AddBlock(model, frontend, 7, "A", {}, {"x"});
  AddBlock(model, frontend, 7, "B", {{"in"}}, {});
  Connect(model, "A.x", "B.in");
  a.AddOutput(&model, frontend, "y", 1001);
  // With y added, x moves from the middle at 60 up to 30. The line starts at 105, five units right
  // of the block's edge at 100, whereas at an input it ends on the edge itself.
  EXPECT_EQ(model.connections[0].start_point, (Point{105, 30}));
  a.DeleteOutput(&model, frontend, 0);
  EXPECT_TRUE(model.connections.empty());
}

TEST_F(VariableOps, RenamingVariablesAndBlocksRewritesLines) {
  AddBlock(model, frontend, 7, "A", {{"in"}}, {"out"});
  auto& b = AddBlock(model, frontend, 7, "B", {{"in"}}, {"out"});
  Connect(model, "A.out", "B.in");
  Connect(model, "B.out", "A.in");
  // A copy, not a reference, so the end point can be compared after the renames have changed the
  // line.
  const ConnLine geometry = model.connections[0];

  b.ModifyInput(&model, frontend, 0, "in", 1010, 2.5);  // same name: type and default only
  EXPECT_EQ(b.inputs()[0].type, 1010);
  EXPECT_EQ(b.inputs()[0].default_value, 2.5);
  b.ModifyInput(&model, frontend, 0, "u", 1001, 0);
  b.ModifyOutput(&model, frontend, 0, "y", 1001);
  EXPECT_EQ(model.connections[0].inport, "B.u");
  EXPECT_EQ(model.connections[1].outport, "B.y");
  EXPECT_EQ(model.connections[0].end_point, geometry.end_point);

  b.Rename(&model, frontend, "B");  // own name: nothing
  // The one refusal in this test. Names are compared with case, so "a" below is accepted beside
  // "A", and A's own line end must stay "A.out".
  b.Rename(&model, frontend, "A");  // taken
  EXPECT_EQ(b.name(), "B");
  b.Rename(&model, frontend, "a");  // differs in case only
  EXPECT_EQ(model.connections[0].inport, "a.u");
  EXPECT_EQ(model.connections[1].outport, "a.y");
  EXPECT_EQ(model.connections[0].outport, "A.out");
  EXPECT_EQ(frontend.messages, (Strings{"存在同名组件，请重新命名"}));
}

TEST(ConnLineRoute, DefaultRoute) {
  struct Case {
    Point start, end;
    std::int32_t break1x, break2y, break3x;
  };
  // Ends more than 40 apart to the right get three segments with the bend halfway: (0 + 41) / 2 is
  // 20, and break2y becomes -1. Otherwise there are five: break1x is start + 20, break2y the
  // middle height and break3x end - 20. At a distance of exactly 40 the five-segment form applies.
  const Case cases[] = {
      {{0, 10}, {41, 50}, 20, -1, 99},      // three segments, break3x untouched
      {{0, 10}, {40, 50}, 20, 30, 20},      // five segments
      {{100, 10}, {0, 51}, 120, 30, -20},   // leftwards
      {{-50, -10}, {-7, -1}, -28, -1, 99},  // halving truncates toward zero
      {{0, -10}, {10, -1}, 20, -5, -10},
  };
  for (const auto& c : cases) {
    ConnLine line;
    line.start_point = c.start;
    line.end_point = c.end;
    // A value no route here produces, so a three-segment result shows that break3x was not
    // written.
    line.break3x = 99;
    line.ResetRoute();
    EXPECT_EQ(std::tie(line.break1x, line.break2y, line.break3x),
              std::tie(c.break1x, c.break2y, c.break3x))
        << c.start.x << "," << c.end.x;
  }
}

TEST_F(VariableOps, MoveByCarriesLineEndsAlong) {
  auto& a = AddBlock(model, frontend, 7, "A", {{"in"}}, {"out"});
  auto& b = AddBlock(model, frontend, 7, "B", {{"in"}}, {});
  b.MoveBy(&model, 300, 0);
  Connect(model, "A.out", "B.in");
  Connect(model, "A.out", "A.in");
  model.connections[0].break1x = 150;  // shaped by hand
  model.connections[0].break2y = 10;

  b.MoveBy(&model, 10, 20);
  EXPECT_EQ(b.rect(), (Rect{310, 20, 410, 140}));
  EXPECT_EQ(b.inputs()[0].position, (Point{310, 80}));
  const ConnLine& ab = model.connections[0];
  EXPECT_EQ(ab.start_point, (Point{105, 60}));
  EXPECT_EQ(ab.end_point, (Point{310, 80}));
  // Shaped: only the segment at the moved end follows it.
  EXPECT_EQ(std::tie(ab.break1x, ab.break2y, ab.break3x), std::make_tuple(150, 10, 0));

  // Both ends of the loop belong to A, so both move by -5. The breaks then fit the new ends: 100 +
  // 20 is 120, the middle height stays 60, and -5 - 20 is -25.
  a.MoveBy(&model, -5, 0);
  const ConnLine& loop = model.connections[1];
  EXPECT_EQ(loop.start_point, (Point{100, 60}));
  EXPECT_EQ(loop.end_point, (Point{-5, 60}));
  EXPECT_EQ(std::tie(loop.break1x, loop.break2y, loop.break3x), std::make_tuple(120, 60, -25));
}

}  // namespace
}  // namespace tarn::testing
