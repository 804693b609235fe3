/*
 * Exercises a model as the owner of its blocks and lines: unique naming, removal, change
 * callbacks, port spacing at extreme coordinates, and moving one model into another. Lines refer
 * to ports by text such as "A.out", so a removal or a rename has to reach the matching line ends
 * too.
 */
#include <limits>

#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

std::vector<std::string> Names(const SimModel& model) {
  std::vector<std::string> names;
  for (const auto& block : model.components) names.push_back(block->name());
  return names;
}

class ModelTest : public SimFixture {};

TEST_F(ModelTest, AddComponentMakesNamesUnique) {
  for (const char* name : {"Sum", "Sum", "Sum", "Sine2", "Sine2"}) {
    AddBlock(model, frontend, kTypeSum, name, {}, {});
  }
  // The number goes after the whole requested name, starting from 0, so a second "Sine2" becomes
  // "Sine20" and not "Sine3".
  EXPECT_EQ(Names(model), (std::vector<std::string>{"Sum", "Sum0", "Sum1", "Sine2", "Sine20"}));

  model.components[1]->Rename(&model, frontend, "Other");
  AddBlock(model, frontend, kTypeSum, "Sum", {}, {});
  EXPECT_EQ(model.components.back()->name(), "Sum0");  // a freed number is used again
}

TEST_F(ModelTest, RemoveComponentTakesItsLinesAlong) {
  AddBlock(model, frontend, 7, "A", {{"in"}}, {"out"});
  AddBlock(model, frontend, 7, "B", {{"in"}}, {"out"});
  AddBlock(model, frontend, 7, "C", {{"in"}}, {"out"});
  Connect(model, "A.out", "B.in");
  Connect(model, "B.out", "B.in");  // a loop on itself: removed once
  Connect(model, "B.out", "C.in");
  Connect(model, "C.out", "A.in");
  // Index 1 is B, which is an end of three of the four lines. Only C.out to A.in touches neither
  // of its ports and stays.
  model.RemoveComponent(1);
  EXPECT_EQ(Names(model), (std::vector<std::string>{"A", "C"}));
  ASSERT_EQ(model.connections.size(), 1u);
  EXPECT_EQ(model.connections[0].outport, "C.out");
}

// A view that keeps something per block (the curve window of a monitor) learns of every block
// that joins or leaves, while the block still exists.
TEST_F(ModelTest, EveryBlockThatJoinsOrLeavesIsReported) {
  std::vector<std::string> events;
  model.on_block_added = [&](TarnComponent& block) { events.push_back("+" + block.name()); };
  model.on_block_removed = [&](TarnComponent& block) { events.push_back("-" + block.name()); };
  for (int i = 0; i < 3; ++i) {
    AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"a"}}, {});
  }
  model.RemoveComponent(0);
  model.Clear();
  SimModel loaded;
  AddBlock(loaded, frontend, kTypeClock, "Clock", {}, {"t"});
  // The incoming model has no callbacks of its own, yet "+Clock" is expected, so the assignment
  // itself must report the blocks it brings in.
  model = std::move(loaded);
  // The callbacks stay with the model whose contents were replaced.
  model.RemoveComponent(0);
  EXPECT_EQ(events,
            (std::vector<std::string>{"+M", "+M0", "+M1", "-M", "-M0", "-M1", "+Clock", "-Clock"}));
  // The callbacks hold a reference to the local events list, while the fixture's model outlives
  // this function. Resetting them keeps later changes from writing to a destroyed list.
  model.on_block_added = nullptr;
  model.on_block_removed = nullptr;
}

TEST_F(ModelTest, VariablesSpreadOverRectanglesAsTallAsTheCoordinatesReach) {
  using Positions = std::vector<Point>;
  constexpr std::int32_t kMax = kMaxCoordinate;
  constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
  struct Case {
    Rect rect;
    Positions inputs, outputs;
  };
  // The expected values follow from a whole-number step, height / count, with a port in the middle
  // of its step: (2 * top + (2i + 1) * step) / 2, cut toward zero. For three inputs over
  // 20,000,000 the step is 6,666,666, giving -6,666,667, -1 and 6,666,665. In the second case the
  // height is 4,294,967,295, which does not fit 32 bits, so the sums need a wider type.
  const Case cases[] = {
      {{-kMax, -kMax, kMax, kMax},
       {{-kMax, -6'666'667}, {-kMax, -1}, {-kMax, 6'666'665}},
       {{kMax, -5'000'000}, {kMax, 5'000'000}}},
      {{kLow, kLow, kHigh, kHigh},
       {{kLow, -1'431'655'765}, {kLow, 0}, {kLow, 1'431'655'764}},
       {{kHigh, -1'073'741'824}, {kHigh, 1'073'741'822}}},
  };
  for (const auto& c : cases) {
    SimModel model;
    auto& block = AddBlock(model, frontend, 7, "S", {}, {});
    block.DefineRect(c.rect);
    for (const char* name : {"a", "b", "c"}) block.AddInput(&model, frontend, name, 1001, 0);
    for (const char* name : {"x", "y"}) block.AddOutput(&model, frontend, name, 1001);
    Positions inputs, outputs;
    for (const auto& v : block.inputs()) inputs.push_back(v.position);
    for (const auto& v : block.outputs()) outputs.push_back(v.position);
    EXPECT_EQ(inputs, c.inputs) << c.rect.top;
    EXPECT_EQ(outputs, c.outputs) << c.rect.top;
  }
}

TEST_F(ModelTest, AMovedModelKeepsItsBlocksAndLines) {
  SimModel other;
  AddBlock(other, frontend, 7, "A", {{"in"}}, {});
  Connect(other, "A.in", "A.in");
  model = std::move(other);
  ASSERT_EQ(model.components.size(), 1u);
  // The rename goes through the destination model, and the line it rewrites came over with the
  // move, so block and line must still belong together there.
  model.components[0]->Rename(&model, frontend, "B");
  EXPECT_EQ(model.connections[0].inport, "B.in");
}

}  // namespace
}  // namespace tarn::testing
