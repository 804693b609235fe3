/*
 * Checks how a block's variables are listed and edited through a recording frontend, and what C
 * source is generated for a block. The editing tests queue dialog answers, call the editing
 * methods, then compare the recorded questions and messages with the block's variables and the
 * model's connections. Fixture state is built anew for each test. The skeleton test builds its own
 * block and hands the source to a C compiler where one is present.
 */
#include "editor/variable_editing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "editor/block_skeleton.h"
#include "model/component_type.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

class VariableEditingTest : public ::testing::Test {
 protected:
  VariableEditingTest() {
    // U has to be added first, because block() takes component 0.
    AddBlock(model, frontend, 7, "U", {{"a", 1e-7}, {"b", 0.5}}, {"y"});
    AddBlock(model, frontend, kTypeClock, "C", {}, {"t"});
    Connect(model, "C.t", "U.b");
    // Gives a a type that is listed as "unknown", while its value stays too small for six
    // decimals.
    block().ModifyInput(&model, frontend, 0, "a", kVariableOther, 1e-7);
    editing_.emplace(&model, block(), history, frontend);
    editing_->on_changed = [this] { ++changes; };
  }
  TarnComponent& block() { return *model.components[0]; }

  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  // Optional because it can only be built once U exists; declared after the model, history and
  // frontend, so it is destroyed before them.
  std::optional<VariableEditing> editing_;
  int changes = 0;
};

TEST_F(VariableEditingTest, RowsShowNameTypeAndSixDecimals) {
  EXPECT_EQ(InputRows(block()),
            (std::vector<VariableRow>{{"a", "unknown", "0.000000"}, {"b", "double", "0.500000"}}));
  EXPECT_EQ(OutputRows(block()), (std::vector<VariableRow>{{"y", "double", "N/A"}}));
}

TEST_F(VariableEditingTest, AddTrimsTheNameAndRefusesAnEmptyOne) {
  // One answer is used per dialog, in order: "  u \t" is trimmed to u, the blank name brings the
  // message, nullopt cancels silently, and z goes to the output. Only two of the four calls
  // therefore count as changes.
  frontend.variable_answers = {VariableInfo{"", "  u \t", "double", 2.5},
                               VariableInfo{"", "   ", "double", 0}, std::nullopt,
                               VariableInfo{"", "z", "double", 9}};
  editing_->AddInput();
  editing_->AddInput();
  editing_->AddInput();  // cancelled
  editing_->AddOutput();
  ASSERT_EQ(block().inputs().size(), 3u);
  EXPECT_EQ(block().inputs()[2].name, "u");
  EXPECT_EQ(block().inputs()[2].default_value, 2.5);
  EXPECT_EQ(block().outputs().back().name, "z");
  EXPECT_EQ(frontend.messages, Strings{"请输入变量名称"});
  EXPECT_EQ(frontend.variable_requests[0].title, "添加输入变量");
  EXPECT_EQ(frontend.variable_requests[3].title, "添加输出变量");
  EXPECT_EQ(changes, 2);
}

TEST_F(VariableEditingTest, ModifyOffersTheRowAsShown) {
  // Anything but exactly one selected row is refused before a dialog opens.
  editing_->ModifyInput({});
  editing_->ModifyInput({0, 1});
  EXPECT_EQ(frontend.messages, Strings(2, "错误，请首先选中一个待修改的变量"));
  EXPECT_TRUE(frontend.variable_requests.empty());

  frontend.variable_answers = {VariableInfo{"", "a", "double", 0},
                               VariableInfo{"", "u", "double", 3},
                               VariableInfo{"", "out", "double", 0}};
  editing_->ModifyInput({0});
  // 1e-7 is shown as 0.000000 and comes back as 0; "unknown" becomes double.
  EXPECT_EQ(frontend.variable_requests[0].default_value, 0);
  EXPECT_EQ(frontend.variable_requests[0].type_text, "unknown");
  EXPECT_EQ(block().inputs()[0].default_value, 0);
  EXPECT_EQ(block().inputs()[0].type, kVariableDouble);
  editing_->ModifyInput({1});
  // Renaming b to u takes the line from C.t along.
  EXPECT_EQ(model.connections[0].inport, "U.u");
  editing_->ModifyOutput({0});
  EXPECT_EQ(frontend.variable_requests[2].title, "修改输入变量");
  EXPECT_EQ(block().outputs()[0].name, "out");
}

TEST_F(VariableEditingTest, DeleteAsksForEachSelectedVariableInListOrder) {
  frontend.ok_cancel_answers = {false, true};
  // Selected as 1, 0 but asked as a, b: the refusal keeps a, the consent removes b and with it the
  // connected line.
  editing_->DeleteInputs({1, 0});
  EXPECT_EQ(frontend.questions, (Strings{"确实要删除输入变量：a？", "确实要删除输入变量：b？"}));
  ASSERT_EQ(block().inputs().size(), 1u);
  EXPECT_EQ(block().inputs()[0].name, "a");
  EXPECT_TRUE(model.connections.empty());
  frontend.ok_cancel_answers = {true};
  editing_->DeleteOutputs({0});
  EXPECT_EQ(frontend.questions.back(), "确实要删除输出变量：y？");
  EXPECT_TRUE(block().outputs().empty());
}

TEST(BlockSkeleton, IsValidCNamingEveryVariable) {
  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  // The name holds a comment terminator, which would end a C comment early if copied unchanged.
  auto& block = AddBlock(model, frontend, 7, "Lag */ 1", {{"u"}, {"y_prev"}, {"tau"}}, {"y"});
  const std::string source = BlockSkeletonSource(block, "first-order lag");
  EXPECT_NE(source.find("void first_order_lag(double time, double step, double* inputs, "
                        "double* outputs)"),
            std::string::npos);
  EXPECT_NE(source.find("inputs[2]   tau"), std::string::npos);
  EXPECT_NE(source.find("outputs[0]  y"), std::string::npos);
  EXPECT_EQ(CIdentifier("9lives"), "_9lives");
  if (std::system("cc --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler";
  TempDir dir;
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // compiler reads it.
  std::ofstream(dir.File("block.c")) << source;
  const std::string command = "cc -std=c99 -Wall -Werror -fsyntax-only " + dir.File("block.c");
  EXPECT_EQ(std::system(command.c_str()), 0) << source;
}

}  // namespace
}  // namespace tarn::testing
