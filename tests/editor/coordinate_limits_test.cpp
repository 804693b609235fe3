/*
 * Pushes blocks against the ends of the coordinate range by dropping, resizing, moving and
 * dragging them, often with the extreme 32-bit values. Blocks must stop at the edge instead of
 * wrapping round or leaving the range. After each operation one helper checks the coordinates of
 * blocks, variables and lines, and in the resize, move and drag tests a second one saves the model
 * and loads it again, so that a position the editor allows is also one the reader accepts.
 */
#include <gtest/gtest.h>

#include <limits>

#include "editor/panel_editor.h"
#include "model/component_type.h"
#include "model/model_commands.h"
#include "model_file/model_reader.h"
#include "model_file/model_writer.h"
#include "palette/component_library.h"
#include "support/model_builder.h"

namespace tarn::testing {
namespace {

constexpr std::int32_t kMax = kMaxCoordinate;
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Both ends belong to the range, which is symmetric about zero.
bool InRange(std::int32_t v) {
  return -kMax <= v && v <= kMax;
}
bool InRange(Point p) {
  return InRange(p.x) && InRange(p.y);
}

// Every coordinate the model file stores.
void ExpectAllInRange(const SimModel& model) {
  for (const auto& block : model.components) {
    const Rect& r = block->rect();
    EXPECT_TRUE(InRange(r.left) && InRange(r.top) && InRange(r.right) && InRange(r.bottom))
        << block->name();
    // Variables carry positions of their own, so a block inside the range does not prove that they
    // are.
    for (const auto* variables : {&block->inputs(), &block->outputs()}) {
      for (const auto& v : *variables) {
        EXPECT_TRUE(InRange(v.position)) << block->name() << '.' << v.name;
      }
    }
  }
  // The three breaks are single coordinates, two x and one y, and are checked apart from the end
  // points.
  for (const auto& line : model.connections) {
    EXPECT_TRUE(InRange(line.start_point) && InRange(line.end_point) && InRange(line.break1x) &&
                InRange(line.break2y) && InRange(line.break3x))
        << line.outport << " -> " << line.inport;
  }
}

// Saves the model and reads it back.
void ExpectLoadsAgain(const SimModel& model) {
  RecordingFrontend frontend;
  SimModel loaded;
  SimSettings settings;
  // A result of 1 together with no messages means the reader took every coordinate without
  // complaint.
  EXPECT_EQ(LoadModelText(frontend, ModelFileText(model, {}), loaded, settings), 1);
  EXPECT_TRUE(frontend.messages.empty());
  // Stops here on a mismatch, since the loop below indexes both lists with the same places.
  ASSERT_EQ(loaded.components.size(), model.components.size());
  for (std::size_t i = 0; i < model.components.size(); ++i) {
    EXPECT_EQ(loaded.components[i]->rect(), model.components[i]->rect());
  }
}

TEST(CoordinateLimits, DroppedBlocksLieInsideTheRange) {
  const LibraryEntry sum{"Sum", kTypeSum, "", "", "u:1001:0#v:1001:0", "y:1001"};
  // The drop point becomes the top left of a 100 by 120 block unless that would cross the edge.
  // Dropped at x = kMax - 99 the right edge would be kMax + 1, so the block shifts left by one to
  // kMax - 100 and keeps its size.
  const std::pair<Point, Rect> cases[] = {
      {{0, 0}, {0, 0, 100, 120}},
      {{kMax - 100, kMax - 120}, {kMax - 100, kMax - 120, kMax, kMax}},
      {{kMax - 99, kMax}, {kMax - 100, kMax - 120, kMax, kMax}},
      {{kIntMax, kIntMax}, {kMax - 100, kMax - 120, kMax, kMax}},
      {{-kMax, -kMax}, {-kMax, -kMax, -kMax + 100, -kMax + 120}},
      {{-kMax - 1, kIntMin}, {-kMax, -kMax, -kMax + 100, -kMax + 120}},
  };
  for (const auto& [drop, rect] : cases) {
    RecordingFrontend frontend;
    SimModel model;
    model.AddComponent(CreateBlockFromEntry(sum, drop, frontend));
    EXPECT_EQ(model.components[0]->rect(), rect) << drop.x << "," << drop.y;
    // The output must sit on the edge of the block where it ended up, not where the pointer was.
    EXPECT_EQ(model.components[0]->outputs()[0].position.x, rect.right);
    ExpectAllInRange(model);
  }
}

// A block at a corner of the range, its output feeding B, resized outwards by each handle.
TEST(CoordinateLimits, ResizesStopAtTheEdgeOfTheRange) {
  for (int h = 0; h < 8; ++h) {
    const auto handle = static_cast<Handle>(h);
    for (const Rect from :
         {Rect{kMax - 100, kMax - 120, kMax, kMax}, Rect{-kMax, -kMax, -kMax + 100, -kMax + 120}}) {
      RecordingFrontend frontend;
      SimModel model;
      CommandHistory history;
      auto& a = AddBlock(model, frontend, kTypeSum, "A", {{"a"}}, {"y"});
      a.DefineRect(from);
      AddBlock(model, frontend, kTypeSum, "B", {{"u"}}, {"v"});
      Connect(model, "A.y", "B.u");
      // The second drag starts from the rectangle the first one left. For the block at the upper
      // end, held at BottomRight, the first keeps the right edge at kMax and the second shrinks
      // the block to the least width of 20, with its right edge at kMax - 80. The 64-bit distance
      // leaves room for adding it to an edge.
      for (const std::int64_t by : {std::int64_t{kIntMax}, std::int64_t{kIntMin}}) {
        ResizeBlock(model, history, a, ResizedRect(a.rect(), handle, by, by, 20, 20));
        ExpectAllInRange(model);
        ExpectLoadsAgain(model);
      }
    }
  }
}

// Block A starts at `from`; its output feeds B at the origin, and B's output feeds A.
TEST(CoordinateLimits, MovesStopAtTheEdgeOfTheRange) {
  struct Case {
    Point from, by, to;
  };
  // The distance is shortened, never the block: from 0 by kMax the right edge would be kMax + 100,
  // so the move stops at left = kMax - 100. Each direction is limited by itself, as in the last
  // case, where x cannot move but y still goes 5 down.
  const Case cases[] = {
      {{0, 0}, {kMax - 100, kMax - 120}, {kMax - 100, kMax - 120}},
      {{0, 0}, {kMax, kMax}, {kMax - 100, kMax - 120}},
      {{0, 0}, {kIntMax, kIntMax}, {kMax - 100, kMax - 120}},
      {{0, 0}, {kIntMin, kIntMin}, {-kMax, -kMax}},
      {{kMax - 100, 0}, {1, -1}, {kMax - 100, -1}},
      {{kMax - 100, 0}, {-1, 0}, {kMax - 101, 0}},
      {{-kMax, -kMax}, {-1, 5}, {-kMax, -kMax + 5}},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    SimModel model;
    auto& a = AddBlock(model, frontend, kTypeSum, "A", {}, {});
    a.DefineRect({c.from.x, c.from.y, c.from.x + 100, c.from.y + 120});
    a.AddInput(&model, frontend, "a", 1001, 0);
    a.AddOutput(&model, frontend, "y", 1001);
    AddBlock(model, frontend, kTypeSum, "B", {{"u"}}, {"v"});
    Connect(model, "A.y", "B.u");
    // With a line leaving A and another arriving, the move has to carry along both kinds of line
    // end.
    Connect(model, "B.v", "A.a");
    a.MoveBy(&model, c.by.x, c.by.y);
    EXPECT_EQ(a.rect(), (Rect{c.to.x, c.to.y, c.to.x + 100, c.to.y + 120}))
        << c.by.x << "," << c.by.y;
    // The lines still end on the variables.
    EXPECT_EQ(model.connections[1].end_point, a.inputs()[0].position);
    EXPECT_EQ(model.connections[0].start_point.y, a.outputs()[0].position.y);
    ExpectAllInRange(model);
    ExpectLoadsAgain(model);
  }
}

TEST(CoordinateLimits, DraggedSelectionStopsAsOneAtTheEdge) {
  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  PanelEditor editor{model, history, frontend};
  auto& a = AddBlock(model, frontend, kTypeSum, "A", {{"a"}}, {"y"});
  auto& b = AddBlock(model, frontend, kTypeSum, "B", {{"a"}}, {"y"});
  // Both blocks start in the same place; moving B away gives each a spot where a press reaches it
  // alone.
  b.MoveBy(&model, -300, 0);
  Connect(model, "A.y", "B.a");
  Connect(model, "B.y", "A.a");
  editor.LeftButtonDown({50, 50}, false, false);
  editor.LeftButtonDown({-250, 50}, false, true);  // Ctrl adds B
  ASSERT_TRUE(a.selected && b.selected);
  // The pointer runs far past the edge and then comes back; the blocks keep their distance.
  EXPECT_TRUE(editor.MouseMove({kMax, 60}, true));
  EXPECT_EQ(a.rect().right, kMax);
  EXPECT_FALSE(editor.MouseMove({kMax + 50, 60}, true));  // nothing moved, nothing to repaint
  // Sideways the blocks are already at the edge, but there is still room downwards, so this counts
  // as a move.
  EXPECT_TRUE(editor.MouseMove({kIntMax, kIntMax}, true));
  EXPECT_EQ(a.rect().right, kMax);
  EXPECT_EQ(a.rect().bottom, kMax);
  // The pointer jumps by 4294967295 here, more than 32 bits with a sign can hold.
  EXPECT_TRUE(editor.MouseMove({kIntMin, kIntMin}, true));
  EXPECT_EQ(b.rect().left, -kMax);
  EXPECT_EQ(b.rect().top, -kMax);
  // A reached the right edge first and B the left one; in both cases the block in front stopped
  // the other too.
  EXPECT_EQ(a.rect().left - b.rect().left, 300);
  EXPECT_EQ(a.rect().top, b.rect().top);
  // Distance the pointer ran beyond the edge is dropped, not saved up: coming back by 7 and 3
  // moves the blocks by 7 and 3 at once.
  EXPECT_TRUE(editor.MouseMove({kIntMin + 7, kIntMin + 3}, true));
  EXPECT_EQ(b.rect().left, -kMax + 7);
  EXPECT_EQ(b.rect().top, -kMax + 3);
  editor.LeftButtonUp();
  ExpectAllInRange(model);
  ExpectLoadsAgain(model);
}

}  // namespace
}  // namespace tarn::testing
