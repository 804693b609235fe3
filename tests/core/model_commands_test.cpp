#include "core/model_commands.h"

#include <gtest/gtest.h>

#include "core/component_type.h"
#include "core/tarn_sources.h"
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
      {"a second input beyond the kind's one", [&] { r.AddInput(frontend, "v", 1001, 0); }},
      {"the last input deleted below the minimum", [&] { r.DeleteInput(frontend, 0); }},
      {"a name another block has", [&] { r.Rename(frontend, "C"); }},
      {"an input renamed to an output's name", [&] { r.ModifyInput(frontend, 0, "y", 1001, 0); }},
      {"an input set to what it is", [&] { r.ModifyInput(frontend, 0, "u", 1001, 0); }},
      {"properties as they are", [&] { r.ApplyProperties(frontend, r.Properties()); }},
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
TEST_F(CommandsTest, ABlockEditTakesItsLinesAlongBothWays) {
  ASSERT_TRUE(Edit(Block(0), [&] { Block(0).Rename(frontend, "K"); }));
  EXPECT_EQ(model.connections[0].outport, "K.y");
  EXPECT_EQ(model.LinesAtOutport("K.y").size(), 1u);
  history.Undo();
  EXPECT_EQ(model.connections[0].outport, "C.y");
  EXPECT_TRUE(model.LinesAtOutport("K.y").empty());
  EXPECT_EQ(model.LinesAtOutport("C.y").size(), 1u);
  history.Redo();
  EXPECT_EQ(Block(0).name, "K");
  EXPECT_EQ(model.connections[0].outport, "K.y");
}

// Undoing a removal brings back the very block, in its place, and says so to whoever keeps
// something for it (a curve window).
TEST_F(CommandsTest, UndoneRemovalsComeBackInPlaceAndAreAnnounced) {
  std::vector<std::string> events;
  model.on_block_added = [&](TarnComponent& b) { events.push_back("+" + b.name); };
  model.on_block_removed = [&](TarnComponent& b) { events.push_back("-" + b.name); };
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
