#include <filesystem>
#include <optional>

#include <dlfcn.h>

#include "kinds/kinds.h"
#include "kinds/tarn_output_monitor.h"
#include "kinds/tarn_sources.h"
#include "kinds/tarn_user_block.h"
#include "model/component_type.h"
#include "model/model_commands.h"
#include "support/scoped_env.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

class DllBlock : public SimFixture {
 protected:
  const DynamicLibrary& Library(std::size_t block) const {
    return dynamic_cast<const Tarn_user_block&>(*model.components[block]).library_handle();
  }
  // A constant 21 into a library block, whose first output goes to a monitor.
  Tarn_output_monitor& Build(std::int32_t type, const std::string& path,
                             const std::string& function, std::size_t outputs = 1) {
    AddBlock(model, frontend, kTypeConstant, "K", {}, {"v"});
    dynamic_cast<Tarn_source_const&>(*model.components[0]).value = 21;
    std::vector<std::string> names;
    for (std::size_t j = 0; j < outputs; ++j) names.push_back("y" + std::to_string(j));
    auto& block = AddBlock(model, frontend, type, "User", {{"x"}}, names, path);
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

  static std::string LibraryFile() { return std::filesystem::path(TARN_TEST_BLOCKS).filename(); }
};

TEST_F(DllBlock, TypeZeroLoadsTheGivenPath) {
  auto& m = Build(0, TARN_TEST_BLOCKS, "tb_gain");
  ASSERT_EQ(RunModel({0, 1, 0.5}), RunOutcome::Complete);
  EXPECT_EQ(m.Curve(0), (std::vector<double>{42, 42, 42}));
  EXPECT_TRUE(frontend.messages.empty());
}

TEST_F(DllBlock, OtherTypesLoadFromTheComponentsFolder) {
  auto& m = Build(9, LibraryFile(), "tb_time_step", 2);
  ASSERT_EQ(RunModel({0, 0.5, 0.25}), RunOutcome::Complete);
  EXPECT_EQ(m.Curve(0), (std::vector<double>{0, 0.25, 0.5}));
  EXPECT_EQ(m.Curve(1), (std::vector<double>{0.25, 0.25, 0.25}));
}

// The reserved range belongs to built-in kinds; a block of it with a library is still the
// library's, whatever kinds this version (the integrator's code) and later ones add there.
TEST_F(DllBlock, AReservedCodeWithALibraryRunsItsFunction) {
  for (const std::int32_t type : {kFirstReservedKindCode, 12345, kLastReservedKindCode}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(FindKind(type, LibraryFile()), nullptr);
    EXPECT_NE(dynamic_cast<Tarn_user_block*>(CreateBlock(type, LibraryFile()).get()), nullptr);
    model.Clear();
    auto& m = Build(type, LibraryFile(), "tb_gain");
    ASSERT_EQ(RunModel({0, 1, 0.5}), RunOutcome::Complete);
    EXPECT_EQ(m.Curve(0), (std::vector<double>{42, 42, 42}));
    EXPECT_TRUE(frontend.messages.empty());
  }
}

// A reserved code without a library is a kind of a later version: its run stops at Init naming
// the block and the code. Outside the range an empty path is a library that is missing.
TEST_F(DllBlock, AnUnknownReservedCodeWithoutALibraryNamesTheCode) {
  const std::string missing = "加载模块User对应的动态链接库出错，请检查路径设置是否正确\n";
  const auto unknown = [](std::int32_t type) {
    return "组件User的类型" + std::to_string(type) +
           "是此版本不认识的内置组件类型，可能来自更新的版本，请用更新的版本运行此模型";
  };
  const std::pair<std::int32_t, std::string> cases[] = {
      {12345, unknown(12345)},
      {kLastReservedKindCode, unknown(kLastReservedKindCode)},
      {kFirstReservedKindCode - 1, missing},
      {kLastReservedKindCode + 1, missing},
  };
  for (const auto& [type, message] : cases) {
    SCOPED_TRACE(type);
    model.Clear();
    frontend.messages.clear();
    Build(type, "", "tb_gain");
    EXPECT_EQ(RunModel(), RunOutcome::InitFailed);
    ASSERT_EQ(frontend.messages.size(), 3u);
    EXPECT_EQ(frontend.messages[0].substr(0, message.size()), message);
    EXPECT_EQ(frontend.messages[1], "User初始化失败");
  }
}

TEST_F(DllBlock, LoadFailures) {
  struct Case {
    std::int32_t type;
    std::string path;
    std::string function;
    std::string message;
    std::string reason;  // found in the line after the message
  };
  const std::string file = LibraryFile();
  const std::string load = "加载模块User对应的动态链接库";
  const std::string tail = "出错，请检查路径设置是否正确";
  const std::string inside = "组件库的动态链接库必须在 components 文件夹内";
  const std::string missing = "cannot open shared object file: No such file or directory";
  const Case cases[] = {
      // A block of the component library may not name a file outside its folder.
      {9, TARN_TEST_BLOCKS, "tb_gain", load + TARN_TEST_BLOCKS + tail, inside},
      {9, "../components/" + file, "tb_gain", load + "../components/" + file + tail, inside},
      {9, "sub/../" + file, "tb_gain", load + "sub/../" + file + tail, inside},
      {9, "missing.so", "tb_gain", load + "missing.so" + tail, "missing.so: " + missing},
      {0, "", "tb_gain", load + tail, "未指定动态链接库"},
      {0, "/nonexistent/lib.so", "tb_gain", load + "/nonexistent/lib.so" + tail, missing},
      // Not a shared library at all.
      {0, TARN_FIXTURES "/sine_filer.msm", "tb_gain", load + TARN_FIXTURES "/sine_filer.msm" + tail,
       "invalid ELF header"},
      {9, file, "tb_hidden", load + file + "的tb_hidden函数出错，请确认dll文件是否符合要求", ""},
      {0, TARN_TEST_BLOCKS, "", load + TARN_TEST_BLOCKS + "的函数出错，请确认dll文件是否符合要求",
       ""},
      // Exported, but data: calling it would crash the run.
      {9, file, "tb_data", load + file + "的tb_data函数出错，请确认dll文件是否符合要求",
       "导出的 tb_data 不是函数"},
      {0, TARN_TEST_BLOCKS, "tb_data",
       load + TARN_TEST_BLOCKS + "的tb_data函数出错，请确认dll文件是否符合要求",
       "导出的 tb_data 不是函数"},
  };
  for (const auto& c : cases) {
    model.Clear();
    frontend.messages.clear();
    Build(c.type, c.path, c.function);
    EXPECT_EQ(RunModel(), RunOutcome::InitFailed);
    ASSERT_EQ(frontend.messages.size(), 3u) << c.path;
    const std::string& shown = frontend.messages[0];
    if (c.reason.empty()) {
      EXPECT_EQ(shown, c.message);
    } else {
      EXPECT_EQ(shown.substr(0, c.message.size() + 1), c.message + "\n");
      EXPECT_NE(shown.find(c.reason, c.message.size()), std::string::npos) << shown;
    }
    EXPECT_EQ(frontend.messages[1], "User初始化失败");
    EXPECT_EQ(frontend.messages[2], "仿真初始化失败");
    EXPECT_FALSE(Library(1).IsOpen());
  }
}

// A library not in the bundled components folder is looked for in the user's own.
TEST_F(DllBlock, UserComponentsFolderComesAfterTheBundledOne) {
  TempDir data;
  const ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
  const std::filesystem::path own = data.path() / "tarn" / "components";
  std::filesystem::create_directories(own / "sub");
  std::filesystem::copy_file(TARN_TEST_BLOCKS, own / "own_blocks.so");
  // Under the bundled library's name a library without its functions: never loaded.
  std::filesystem::copy_file(TARN_TEST_DEP_BLOCKS, own / LibraryFile());
  const std::string load = "加载模块User对应的动态链接库";
  const std::string inside = "组件库的动态链接库必须在 components 文件夹内";
  struct Case {
    std::string path;
    std::string function;
    std::string message;  // the first line shown, or nothing for a complete run
  };
  const Case cases[] = {
      {"own_blocks.so", "tb_gain", ""},
      {LibraryFile(), "tb_time_step", ""},
      {"sub/../own_blocks.so", "tb_gain",
       load + "sub/../own_blocks.so出错，请检查路径设置是否正确\n" + inside},
      {(own / "own_blocks.so").string(), "tb_gain",
       load + (own / "own_blocks.so").string() + "出错，请检查路径设置是否正确\n" + inside},
      // Missing in both: the reason names the bundled folder, as without a user folder.
      {"missing.so", "tb_gain",
       load + "missing.so出错，请检查路径设置是否正确\n" + app_dir + "/components/missing.so: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    model.Clear();
    frontend.messages.clear();
    Build(9, c.path, c.function);
    if (c.message.empty()) {
      EXPECT_EQ(RunModel({0, 1, 1}), RunOutcome::Complete);
      EXPECT_TRUE(frontend.messages.empty());
    } else {
      EXPECT_EQ(RunModel({0, 1, 1}), RunOutcome::InitFailed);
      ASSERT_FALSE(frontend.messages.empty());
      EXPECT_EQ(frontend.messages[0].substr(0, c.message.size()), c.message);
    }
  }
}

// A link in a components folder may not lead out of it, to the system's libraries say: that
// would bind any function of theirs. Links that stay inside are fine.
TEST_F(DllBlock, ALinkOutOfTheComponentsFolderItWasFoundInIsRefused) {
  namespace fs = std::filesystem;
  Dl_info libc{};
  ASSERT_NE(dladdr(dlsym(RTLD_DEFAULT, "system"), &libc), 0);
  const fs::path real_libc = fs::canonical(libc.dli_fname);
  TempDir dir;
  const ScopedEnv data_home("XDG_DATA_HOME", (dir.path() / "data").string());
  app_dir = (dir.path() / "app").string();
  const fs::path bundled = dir.path() / "app" / "components";
  const fs::path own = dir.path() / "data" / "tarn" / "components";
  fs::create_directories(bundled);
  fs::create_directories(own);
  fs::copy_file(TARN_TEST_BLOCKS, bundled / "bundled_blocks.so");
  fs::copy_file(TARN_TEST_BLOCKS, own / "own_blocks.so");
  fs::create_symlink(real_libc, own / "libc.so.6");
  fs::create_directory_symlink(real_libc.parent_path(), own / "system");
  fs::create_symlink(real_libc, bundled / "libc_link.so");
  fs::create_symlink(bundled / "bundled_blocks.so", own / "bundled_link.so");
  fs::create_symlink("own_blocks.so", own / "alias.so");
  struct Case {
    std::string path;
    std::string function;
    fs::path target;  // where the link really leads, or nothing for a complete run
  };
  const Case cases[] = {
      {"libc.so.6", "system", real_libc},
      {"system/" + real_libc.filename().string(), "system", real_libc},
      {"libc_link.so", "system", real_libc},
      // Inside a components folder, but not the one it was found in.
      {"bundled_link.so", "tb_gain", fs::canonical(bundled / "bundled_blocks.so")},
      {"alias.so", "tb_gain", {}},
      {"bundled_blocks.so", "tb_gain", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    model.Clear();
    frontend.messages.clear();
    auto& m = Build(1, c.path, c.function);
    if (c.target.empty()) {
      ASSERT_EQ(RunModel({0, 1, 1}), RunOutcome::Complete);
      EXPECT_EQ(m.Curve(0), (std::vector<double>{42, 42}));
      continue;
    }
    EXPECT_EQ(RunModel({0, 1, 1}), RunOutcome::InitFailed);
    ASSERT_FALSE(frontend.messages.empty());
    EXPECT_EQ(frontend.messages[0],
              "加载模块User对应的动态链接库" + c.path +
                  "出错，请检查路径设置是否正确\n"
                  "组件库的动态链接库必须在 components 文件夹内（它实际位于 " +
                  c.target.string() + "）");
  }
}

// The user's folder is often reached through a link ($XDG_DATA_HOME, or the folder itself).
TEST_F(DllBlock, AUserComponentsFolderReachedThroughALinkStillLoads) {
  namespace fs = std::filesystem;
  for (const bool link_the_folder : {false, true}) {
    SCOPED_TRACE(link_the_folder ? "components folder linked" : "XDG_DATA_HOME linked");
    TempDir dir;
    const fs::path real = dir.path() / "real";
    fs::create_directories(real / "tarn");
    fs::create_directory_symlink(real, dir.path() / "linked");
    const fs::path components = real / "tarn" / "components";
    if (link_the_folder) {
      fs::create_directories(dir.path() / "elsewhere");
      fs::create_directory_symlink(dir.path() / "elsewhere", components);
    } else {
      fs::create_directories(components);
    }
    fs::copy_file(TARN_TEST_BLOCKS, components / "own_blocks.so");
    const ScopedEnv data_home("XDG_DATA_HOME", (dir.path() / "linked").string());
    model.Clear();
    frontend.messages.clear();
    auto& m = Build(1, "own_blocks.so", "tb_gain");
    ASSERT_EQ(RunModel({0, 1, 1}), RunOutcome::Complete)
        << ::testing::PrintToString(frontend.messages);
    EXPECT_EQ(m.Curve(0), (std::vector<double>{42, 42}));
  }
}

// dlsym on a handle also searches the libraries it depends on; only the library's own exports
// may become block functions, whatever the type code.
TEST_F(DllBlock, OnlyTheNamedLibrarysOwnFunctionsBind) {
  struct Case {
    std::int32_t type;
    std::string path;
    std::string function;
    std::optional<double> output;  // none: the lookup must fail
  };
  const std::string blocks = std::filesystem::path(TARN_TEST_DEP_BLOCKS).filename();
  const Case cases[] = {
      {1, blocks, "tdb_double_dep", 44},
      {0, TARN_TEST_DEP_BLOCKS, "tdb_double_dep", 44},
      // The dependency named directly exports its own functions.
      {0, TARN_TEST_BLOCK_DEP, "tarn_dep_block", 22},
      {1, blocks, "tarn_dep_block", std::nullopt},
      {0, TARN_TEST_DEP_BLOCKS, "tarn_dep_block", std::nullopt},
      {1, blocks, "tarn_dep_mark", std::nullopt},
      {0, TARN_TEST_DEP_BLOCKS, "tarn_dep_mark", std::nullopt},
      {1, blocks, "getpid", std::nullopt},
      {1, blocks, "system", std::nullopt},
      {0, TARN_TEST_DEP_BLOCKS, "getpid", std::nullopt},
      {0, TARN_TEST_DEP_BLOCKS, "system", std::nullopt},
      {1, LibraryFile(), "system", std::nullopt},
      {0, TARN_TEST_BLOCKS, "getpid", std::nullopt},
      {0, TARN_TEST_BLOCK_DEP, "system", std::nullopt},
  };
  std::filesystem::remove(TARN_TEST_DEP_MARK);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.path + " " + c.function);
    model.Clear();
    frontend.messages.clear();
    auto& m = Build(c.type, c.path, c.function);
    if (c.output) {
      ASSERT_EQ(RunModel({0, 1, 1}), RunOutcome::Complete);
      EXPECT_EQ(m.Curve(0), (std::vector<double>{*c.output, *c.output}));
      EXPECT_TRUE(frontend.messages.empty());
    } else {
      EXPECT_EQ(RunModel({0, 1, 1}), RunOutcome::InitFailed);
      EXPECT_EQ(frontend.messages, (Strings{"加载模块User对应的动态链接库" + c.path + "的" +
                                                c.function + "函数出错，请确认dll文件是否符合要求",
                                            "User初始化失败", "仿真初始化失败"}));
      EXPECT_FALSE(Library(1).IsOpen());
    }
  }
  EXPECT_FALSE(std::filesystem::exists(TARN_TEST_DEP_MARK));
}

TEST_F(DllBlock, LibraryIsUnloadedWhenARunEnds) {
  auto& m = Build(0, TARN_TEST_BLOCKS, "tb_count");
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(RunModel({0, 2, 1}), RunOutcome::Complete);
    // The library's state starts afresh with every run.
    EXPECT_EQ(m.Curve(0), (std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(Library(1).IsOpen());
  }
  // Also after a run that fails.
  AddBlock(model, frontend, kTypeSum, "Empty", {}, {"y"});
  EXPECT_EQ(RunModel(), RunOutcome::RunFailed);
  EXPECT_FALSE(Library(1).IsOpen());
}

TEST_F(DllBlock, BlockWithoutVariablesIsStillCalled) {
  auto& block = AddBlock(model, frontend, 0, "Bare", {}, {});
  block.dll_path = TARN_TEST_BLOCKS;
  block.function_name = "tb_count";
  ASSERT_EQ(RunModel({0, 2, 1}), RunOutcome::Complete);
  EXPECT_EQ(engine.output_values[0], 3);
}

TEST_F(DllBlock, EditPropertiesRenamesThenAppliesTheRest) {
  AddBlock(model, frontend, 7, "Other", {}, {});
  auto& block = AddBlock(model, frontend, 7, "User", {}, {});
  frontend.definition_answers = {std::nullopt, ComponentDefinition{"Other", "lib.so", "f", "note"},
                                 ComponentDefinition{"New", "lib2.so", "g", ""}};
  CommandHistory history;
  const auto edit = [&] { EditProperties(model, history, frontend, block); };
  edit();
  EXPECT_EQ(block.dll_path, "");
  edit();
  EXPECT_EQ(std::tie(block.name(), block.dll_path, block.function_name, block.comment),
            std::make_tuple("User", "lib.so", "f", "note"));
  EXPECT_EQ(frontend.messages, (Strings{"存在同名组件，请重新命名"}));
  edit();
  EXPECT_EQ(block.name(), "New");
  EXPECT_EQ(block.function_name, "g");
}

// The dialog's parameters arrive with the rest of the definition as one step of the history.
TEST_F(DllBlock, EditPropertiesSetsTheParametersInOneStep) {
  auto& block = AddBlock(model, frontend, 7, "User", {}, {}, "lib.so");
  block.function_name = "f";
  block.parameters = {{"m", "1"}};
  const std::vector<BlockParameter> edited = {{"k", "2"}, {"label", "a b"}};
  frontend.definition_answers = {ComponentDefinition{"User", "lib.so", "f", "", edited},
                                 ComponentDefinition{"User", "lib.so", "f", "", edited}};
  CommandHistory history;
  EditProperties(model, history, frontend, block);
  EXPECT_EQ(block.parameters, edited);
  EXPECT_EQ(history.undo_count(), 1u);
  // The same again changes nothing and records nothing.
  EditProperties(model, history, frontend, block);
  EXPECT_EQ(history.undo_count(), 1u);
  history.Undo();
  EXPECT_EQ(block.parameters, (std::vector<BlockParameter>{{"m", "1"}}));
  history.Redo();
  EXPECT_EQ(block.parameters, edited);
}

}  // namespace
}  // namespace tarn::testing
