/*
 * Carries blocks between two separate models by way of the text that copy and cut return. The
 * fixture fills a source with three blocks joined in a chain and a target with one block whose
 * name clashes with a copied one. Each test selects source blocks by place, hands the text to the
 * target's editor, and then checks names, lines, positions, the frontend's messages and the undo
 * history. Both editors report to the same recording frontend, while each model has a history of
 * its own.
 */
#include <gtest/gtest.h>

#include "editor/panel_editor.h"
#include "model/component_type.h"
#include "model_file/model_fragment.h"
#include "model_file/model_writer.h"
#include "support/model_builder.h"
#include "support/saved_text.h"

namespace tarn::testing {
namespace {

// Two windows' worth of models: copies go from the first to the second as text.
class ClipboardTest : public ::testing::Test {
 protected:
  ClipboardTest() {
    AddBlock(source, frontend, kTypeConstant, "Gain.k", {}, {"y"});
    AddBlock(source, frontend, kTypeSum, "Sum", {{"a"}, {"-b"}}, {"y"});
    AddBlock(source, frontend, kTypeMonitor, "M", {{"in"}}, {});
    tarn::testing::Connect(source, "Gain.k.y", "Sum.a");
    tarn::testing::Connect(source, "Sum.y", "M.in");
    source.connections[1].break1x += 7;  // a route of its own, kept by the copy
    // The same name as the source's first block, so that pasting that block has to rename it.
    AddBlock(target, frontend, kTypeConstant, "Gain.k", {}, {"y"});
  }
  // Places follow the order of adding: in the source 0 is Gain.k, 1 is Sum and 2 is M. Only block
  // flags are touched; the selected flags of lines stay as they were.
  void Select(SimModel& model, std::initializer_list<std::size_t> blocks) {
    for (auto& block : model.components) block->selected = 0;
    for (std::size_t i : blocks) model.components[i]->selected = 1;
  }
  std::vector<std::string> Names(const SimModel& model) const {
    std::vector<std::string> names;
    for (const auto& block : model.components) names.push_back(block->name());
    return names;
  }

  RecordingFrontend frontend;
  SimModel source, target;
  CommandHistory source_history, target_history;
  // The editors are built from the models, histories and frontend, so they must stay declared
  // after them.
  PanelEditor from{source, source_history, frontend};
  PanelEditor to{target, target_history, frontend};
};

TEST_F(ClipboardTest, PasteRenamesRepointsAndKeepsOnlyLinesBetweenCopiedBlocks) {
  Select(source, {0, 1});
  const std::string text = from.CopySelection();
  // The text is a model file of its own, readable anywhere.
  EXPECT_NE(text.find("<!--Multidisciplinary simulation model"), std::string::npos);
  // Both ends of this line are selected, so it travels with the blocks.
  EXPECT_NE(text.find("inport=\"Sum.a\""), std::string::npos);
  EXPECT_EQ(text.find("M.in"), std::string::npos);  // the line to M stays behind

  ASSERT_TRUE(to.Paste(text));
  EXPECT_EQ(Names(target), (std::vector<std::string>{"Gain.k", "Gain.k0", "Sum"}));
  ASSERT_EQ(target.connections.size(), 1u);
  // Gain.k was taken in the target, so the copy became Gain.k0 and its line has to follow the new
  // name. Sum was free and keeps its reference.
  EXPECT_EQ(target.connections[0].outport, "Gain.k0.y");
  EXPECT_EQ(target.connections[0].inport, "Sum.a");
  // Offset from the originals, lines along; the pasted blocks are the selection.
  EXPECT_EQ(target.components[1]->rect().left, source.components[0]->rect().left + 20);
  EXPECT_EQ(target.connections[0].end_point.x, source.connections[0].end_point.x + 20);
  EXPECT_EQ(target.components[0]->selected, 0);
  EXPECT_EQ(target.components[2]->selected, 1);
  // One command.
  EXPECT_EQ(target_history.undo_count(), 1u);
  // A single undo must take back both blocks and the line between them.
  target_history.Undo();
  EXPECT_EQ(Names(target), std::vector<std::string>{"Gain.k"});
  EXPECT_TRUE(target.connections.empty());
}

TEST_F(ClipboardTest, PasteAtThePointerAndCutThatCanBeUndone) {
  Select(source, {1, 2});
  ASSERT_TRUE(to.Paste(from.CopySelection(), Point{500, 40}));
  // The top left of what was pasted, routes included, is at the pointer.
  std::int32_t left = target.components[1]->Extent().left, top = target.components[1]->Extent().top;
  // Pasting leaves the new blocks selected, which keeps the target's own Gain.k out of the
  // measurement.
  for (const auto& block : target.components) {
    if (block->selected)
      left = std::min(left, block->Extent().left), top = std::min(top, block->Extent().top);
  }
  // A route can reach beyond the blocks it joins, so its points count towards the top left as
  // well.
  for (const Point p : target.connections.at(0).RoutePoints()) {
    left = std::min(left, p.x);
    top = std::min(top, p.y);
  }
  EXPECT_EQ(left, 500);
  EXPECT_EQ(top, 40);
  EXPECT_EQ(target.connections.at(0).inport, "M.in");
  // Measured from the start of the line, the bend must be where it was in the source, including
  // the 7 added in the fixture.
  EXPECT_EQ(target.connections[0].break1x - target.connections[0].start_point.x,
            source.connections[1].break1x - source.connections[1].start_point.x);

  const std::string before = SavedText(source, {});
  Select(source, {1});
  EXPECT_FALSE(from.CutSelection().empty());
  EXPECT_TRUE(frontend.questions.empty());  // a cut asks nothing
  EXPECT_EQ(Names(source), (std::vector<std::string>{"Gain.k", "M"}));
  // Sum was an end of both lines, so cutting it leaves none.
  EXPECT_TRUE(source.connections.empty());
  source_history.Undo();
  EXPECT_EQ(SavedText(source, {}), before);
}

TEST_F(ClipboardTest, OtherTextDoesNothingAndABrokenFragmentSaysWhy) {
  for (const char* text : {"", "hello", "Gain.k.y -> Sum.a", "<p>not a model</p>"}) {
    EXPECT_FALSE(to.Paste(text)) << text;
  }
  EXPECT_TRUE(frontend.messages.empty());
  Select(source, {0, 1});
  std::string broken = from.CopySelection();
  // Only the tag name is damaged. The text is still taken for a model, so this paste reports an
  // error where the texts above were passed over silently.
  broken.replace(broken.find("<rect"), 5, "<rext");
  EXPECT_FALSE(to.Paste(broken));
  ASSERT_EQ(frontend.messages.size(), 1u);
  // Searching backwards from position 0 tests for a prefix; whatever follows the heading line is
  // left open.
  EXPECT_EQ(frontend.messages[0].rfind("加载模型文件失败\n", 0), 0u);
  EXPECT_EQ(Names(target), std::vector<std::string>{"Gain.k"});
  // A failed paste must leave neither blocks nor an empty command behind.
  EXPECT_FALSE(target_history.CanUndo());
}

}  // namespace
}  // namespace tarn::testing
