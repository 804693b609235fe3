#include "model_file/parameter_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/component_type.h"
#include "support/model_builder.h"

namespace tarn::testing {
namespace {

// Blocks whose names and variables hold dots, so that one name has several readings.
class ParameterNameTest : public ::testing::Test {
 protected:
  ParameterNameTest() {
    AddBlock(model, frontend, kTypeSum, "A", {{"b.c"}}, {"y"});
    AddBlock(model, frontend, kTypeSum, "A.b", {{"c"}, {"d"}}, {"y"});
    AddBlock(model, frontend, kTypeSum, "B", {}, {"y"});
  }
  RecordingFrontend frontend;
  SimModel model;
};

TEST_F(ParameterNameTest, TriesTheShortestBlockNameFirst) {
  struct Case {
    std::string name;
    std::string block;
    std::size_t input;
  };
  const std::vector<Case> cases = {
      {"A.b.c", "A", 0},  // input "b.c" of "A" before input "c" of "A.b"
      {"A.b.d", "A.b", 1},
      {"A.b.c.x", "", 0},  // no reading names a variable
  };
  for (const Case& c : cases) {
    Parameter parameter;
    const Status found = FindParameter(model, c.name, parameter);
    if (c.block.empty()) {
      EXPECT_FALSE(found) << c.name;
      continue;
    }
    ASSERT_TRUE(found) << c.name << ": " << found.message();
    EXPECT_EQ(parameter.block->name(), c.block) << c.name;
    EXPECT_TRUE(parameter.is_input) << c.name;
    EXPECT_EQ(parameter.index, c.input) << c.name;
  }
}

TEST_F(ParameterNameTest, SaysWhichPartOfAnUnknownNameIsWrong) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "参数名应为“组件名.输入名”或“组件名.设定名”：plain"},
      {".b", "参数名应为“组件名.输入名”或“组件名.设定名”：.b"},
      {"A.b.", "参数名应为“组件名.输入名”或“组件名.设定名”：A.b."},
      {"C.x.y", "未知的参数“C.x.y”：模型中没有组件“C.x”"},
      {"A.b.c.x", "未知的参数“A.b.c.x”：组件“A”没有这个输入或设定"},
      {"B.a", "未知的参数“B.a”：组件“B”没有这个输入或设定"},
  };
  for (const auto& [name, message] : cases) {
    Parameter parameter;
    const Status found = FindParameter(model, name, parameter);
    EXPECT_FALSE(found) << name;
    EXPECT_EQ(found.message(), message) << name;
  }
}

}  // namespace
}  // namespace tarn::testing
