#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "model/component_type.h"
#include "model/model_commands.h"
#include "support/failing_allocation.h"
#include "support/model_builder.h"
#include "support/saved_text.h"

namespace tarn::testing {
namespace {

// An edit that runs out of memory at any of its allocations leaves the model, its journal and
// its history as they were; once memory suffices, the same edit is recorded and undone as usual.
TEST(BlockEditFailureTest, RunningOutOfMemoryMidEditKeepsTheModel) {
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  CommandHistory history;
  AddBlock(model, frontend, kTypeSum, "A.b", {{"c"}, {"d"}}, {"y"});
  AddBlock(model, frontend, kTypeSum, "S", {{"a"}, {"b"}}, {"y"});
  Connect(model, "A.b.y", "S.a");
  Connect(model, "S.y", "A.b.c");
  Connect(model, "S.y", "A.b.d");
  Connect(model, "A.b.y", "S.b");
  TarnComponent& block = *model.components[0];

  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"rename: every line at the block changes", [&] { block.Rename(&model, frontend, "B.c"); }},
      {"delete an input: its line goes", [&] { block.DeleteInput(&model, frontend, 0); }},
      {"rename an input and its line",
       [&] { block.ModifyInput(&model, frontend, 0, "e", block.inputs()[0].type, 2.5); }},
  };
  for (const auto& c : cases) {
    const std::string before = SavedText(model, settings);
    const std::size_t undo_count = history.undo_count();
    for (long n = 0;; ++n) {
      FailAllocation(n);
      bool threw = false;
      bool done = false;
      try {
        done = EditBlock(model, history, block, c.change);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      const bool failed = AllocationFailed();
      FailAllocation(-1);
      if (!failed) {
        ASSERT_TRUE(done) << c.what;
        break;
      }
      ASSERT_EQ(model.line_journal, nullptr) << c.what << ", allocation " << n;
      if (!threw) {
        // A failure the edit could do without (a cache given up) changes nothing of it.
        ASSERT_TRUE(done) << c.what << ", allocation " << n;
        history.Undo();
      }
      ASSERT_EQ(history.undo_count(), undo_count) << c.what << ", allocation " << n;
      ASSERT_EQ(SavedText(model, settings), before) << c.what << ", allocation " << n;
    }
    EXPECT_NE(SavedText(model, settings), before) << c.what;
    history.Undo();
    EXPECT_EQ(SavedText(model, settings), before) << c.what;
    history.Redo();
  }
}

}  // namespace
}  // namespace tarn::testing
