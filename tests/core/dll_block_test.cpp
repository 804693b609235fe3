/*
 * Runs blocks whose step function comes from a shared library, through the whole engine, and
 * checks which paths are accepted, what a failed load reports and when the library is closed
 * again. Build wires a constant through the library block to a monitor, RunModel then loads, steps
 * and unloads, and the monitor's curves show what the function returned. The last test needs no
 * library: it applies scripted answers to a block's properties.
 */
#include <filesystem>

#include "core/component_type.h"
#include "core/tarn_output_monitor.h"
#include "core/tarn_sources.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

class DllBlock : public SimFixture {
 protected:
  // A constant 21 into a library block, whose first output goes to a monitor.
  Tarn_output_monitor& Build(std::int32_t type, const std::string& path,
                             const std::string& function, std::size_t outputs = 1) {
    // The order of the blocks matters: the constant becomes components[0], which the next line
    // casts, and the library block components[1], where the tests look for its handle.
    AddBlock(model, frontend, kTypeConstant, "K", {}, {"v"});
    dynamic_cast<Tarn_source_const&>(*model.components[0]).value = 21;
    std::vector<std::string> names;
    for (std::size_t j = 0; j < outputs; ++j) names.push_back("y" + std::to_string(j));
    auto& block = AddBlock(model, frontend, type, "User", {{"x"}}, names);
    block.dll_path = path;
    block.function_name = function;
    Connect(model, "K.v", "User.x");
    std::vector<InputSpec> ins;
    for (std::size_t j = 0; j < outputs; ++j) ins.push_back({"m" + std::to_string(j)});
    auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", ins, {});
    for (std::size_t j = 0; j < outputs; ++j) {
      Connect(model, "User.y" + std::to_string(j), "M.m" + std::to_string(j));
    }
    return m;
  }

  // The bare file name, as a block of a type other than 0 has to give it.
  static std::string LibraryFile() { return std::filesystem::path(TARN_TEST_BLOCKS).filename(); }
};

TEST_F(DllBlock, TypeZeroLoadsTheGivenPath) {
  auto& m = Build(0, TARN_TEST_BLOCKS, "tb_gain");
  ASSERT_EQ(RunModel({0, 1, 0.5}), RunOutcome::Complete);
  EXPECT_EQ(m.curves[0], (std::vector<double>{42, 42, 42}));
  EXPECT_TRUE(frontend.messages.empty());
}

TEST_F(DllBlock, OtherTypesLoadFromTheComponentsFolder) {
  auto& m = Build(9, LibraryFile(), "tb_time_step", 2);
  ASSERT_EQ(RunModel({0, 0.5, 0.25}), RunOutcome::Complete);
  // Three steps at 0, 0.25 and 0.5: the first output follows the time and the second the step
  // size, so both reach the function on every call.
  EXPECT_EQ(m.curves[0], (std::vector<double>{0, 0.25, 0.5}));
  EXPECT_EQ(m.curves[1], (std::vector<double>{0.25, 0.25, 0.25}));
}

TEST_F(DllBlock, LoadFailures) {
  struct Case {
    std::int32_t type;
    std::string path;
    std::string function;
    std::string message;
  };
  const std::string file = LibraryFile();
  const std::string load = "加载模块User对应的动态链接库";
  const std::string tail = "出错，请检查路径设置是否正确";
  const Case cases[] = {
      // A block of the component library may not name a file outside its folder.
      {9, TARN_TEST_BLOCKS, "tb_gain", load + TARN_TEST_BLOCKS + tail},
      {9, "../components/" + file, "tb_gain", load + "../components/" + file + tail},
      {9, "sub/../" + file, "tb_gain", load + "sub/../" + file + tail},
      {9, "missing.so", "tb_gain", load + "missing.so" + tail},
      {0, "", "tb_gain", load + tail},
      {0, "/nonexistent/lib.so", "tb_gain", load + "/nonexistent/lib.so" + tail},
      {9, file, "tb_hidden", load + file + "的tb_hidden函数出错，请确认dll文件是否符合要求"},
      {0, TARN_TEST_BLOCKS, "", load + TARN_TEST_BLOCKS + "的函数出错，请确认dll文件是否符合要求"},
  };
  // Each case starts from an empty model and an empty message list, so the exact comparison below
  // sees the messages of one run.
  for (const auto& c : cases) {
    model.Clear();
    frontend.messages.clear();
    Build(c.type, c.path, c.function);
    EXPECT_EQ(RunModel(), RunOutcome::InitFailed);
    // The failure is reported from the inside out: the load, then the block, then the simulation.
    EXPECT_EQ(frontend.messages, (Strings{c.message, "User初始化失败", "仿真初始化失败"}));
    // This also covers the cases where the file is found but the function is not, so a library
    // already opened must be closed again.
    EXPECT_FALSE(model.components[1]->library_handle.IsOpen());
  }
}

TEST_F(DllBlock, LibraryIsUnloadedWhenARunEnds) {
  // The function counts its calls. If the library stayed loaded between the runs, the second would
  // give 4, 5, 6.
  auto& m = Build(0, TARN_TEST_BLOCKS, "tb_count");
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(RunModel({0, 2, 1}), RunOutcome::Complete);
    // The library's state starts afresh with every run.
    EXPECT_EQ(m.curves[0], (std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(model.components[1]->library_handle.IsOpen());
  }
  // Also after a run that fails.
  AddBlock(model, frontend, kTypeSum, "Empty", {}, {"y"});
  // The sum without inputs fails while running, not during Init, so the library had been opened by
  // then and has to be closed on this path too.
  EXPECT_EQ(RunModel(), RunOutcome::RunFailed);
  EXPECT_FALSE(model.components[1]->library_handle.IsOpen());
}

TEST_F(DllBlock, BlockWithoutVariablesIsStillCalled) {
  auto& block = AddBlock(model, frontend, 0, "Bare", {}, {});
  block.dll_path = TARN_TEST_BLOCKS;
  block.function_name = "tb_count";
  ASSERT_EQ(RunModel({0, 2, 1}), RunOutcome::Complete);
  // No monitor can be connected to a block without outputs, so the count is read from the engine's
  // own buffer. This is the sole block, so its values start at index 0; three steps give 3.
  EXPECT_EQ(engine.output_values[0], 3);
}

TEST_F(DllBlock, EditPropertiesRenamesThenAppliesTheRest) {
  AddBlock(model, frontend, 7, "Other", {}, {});
  auto& block = AddBlock(model, frontend, 7, "User", {}, {});
  // Each call of EditProperties takes the next answer; an empty one stands for a cancelled dialog
  // and changes nothing.
  frontend.definition_answers = {std::nullopt, ComponentDefinition{"Other", "lib.so", "f", "note"},
                                 ComponentDefinition{"New", "lib2.so", "g", ""}};
  block.EditProperties(frontend);
  EXPECT_EQ(block.dll_path, "");
  block.EditProperties(frontend);
  // The name is taken, so the block keeps its own, yet the other three properties are still
  // applied.
  EXPECT_EQ(std::tie(block.name, block.dll_path, block.function_name, block.comment),
            std::make_tuple("User", "lib.so", "f", "note"));
  EXPECT_EQ(frontend.messages, (Strings{"存在同名组件，请重新命名"}));
  block.EditProperties(frontend);
  EXPECT_EQ(block.name, "New");
  EXPECT_EQ(block.function_name, "g");
}

}  // namespace
}  // namespace tarn::testing
