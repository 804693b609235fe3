#include "kinds/tarn_data_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "model/command_history.h"
#include "model/component_type.h"
#include "model/model_commands.h"
#include "support/model_builder.h"
#include "support/recording_frontend.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

using Names = std::vector<std::string>;

Names NamesOf(const std::vector<ComVariable>& variables) {
  Names names;
  for (const ComVariable& v : variables) names.push_back(v.name);
  return names;
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Each refusal names the file, the line and the column where the fault lies.
TEST(DataTable, RefusesBadInputNamingTheLineAndTheColumn) {
  const std::string in = "数据文件“in.csv”";
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"", in + "为空"},
      {"\xEF\xBB\xBF \r\n\n", in + "为空"},
      {"time\n0\n", in + "第1行第2列：缺少数值列（第1列为时间，其后每列为一个输出）"},
      {"time,u,\n0,1,2\n", in + "第1行第3列：列名为空"},
      {"time, u ,v,u\n0,1,2,3\n", in + "第1行第4列：列名“u”与第2列重复"},
      {"time,u\n", in + "第2行第1列：缺少数据行"},
      {"time,u,v\n0,1,2\n1,2\n", in + "第3行第3列：缺少数值（标题行有3列，此行只有2列）"},
      {"time,u\n0,1,2\n", in + "第2行第3列：多出数值（标题行只有2列）"},
      {"time,u\n0,1\n\n2,3\n", in + "第3行第1列：空行"},
      {"time,u\n0,1\n1,abc\n", in + "第3行第2列：“abc”不是数值"},
      {"time,u\n0,1\n1,1.5.2\n", in + "第3行第2列：“1.5.2”不是数值"},
      {"time,u\n0,1\n1, \n", in + "第3行第2列：“”不是数值"},
      {"time,u\n0,nan\n", in + "第2行第2列：“nan”不是有限数值"},
      {"time,u\ninf,1\n", in + "第2行第1列：“inf”不是有限数值"},
      {"time,u\r\n0,1\r\n0.5,2\r\n0.5,3\r\n",
       in + "第4行第1列：时间0.5不大于上一行的时间0.5，时间应严格递增"},
      {"time,u\n0,1\n-1,2\n", in + "第3行第1列：时间-1不大于上一行的时间0，时间应严格递增"},
  };
  for (const auto& c : cases) {
    DataTable table;
    table.columns = {"kept"};
    const Status parsed = ParseDataTable(c.text, "in.csv", 100, table);
    EXPECT_EQ(parsed.message(), c.message) << c.text;
    EXPECT_EQ(table.columns, Names{"kept"}) << "a refused file changes nothing";
  }
  std::string wide = "time";
  for (int k = 0; k < 4; ++k) wide += ",c" + std::to_string(k);
  DataTable table;
  EXPECT_EQ(ParseDataTable(wide + "\n0,1,2,3,4\n", "in.csv", 3, table).message(),
            in + "第1行第5列：数值列多于3列，超出了模块输出接口的上限");
}

// A byte order mark, CR LF, spaces around the fields and a last line with or without its
// newline are all the same table.
TEST(DataTable, ReadsTheFormsSpreadsheetsWrite) {
  for (const char* text : {"time,u,v\n0,1,2\n0.5,3,4",
                           "\xEF\xBB\xBFtime , u,v \r\n0, 1 ,2\r\n"
                           "0.5,3,\t4\r\n",
                           "time,u,v\n0,1,2\n5e-1,+3,4\n\n"}) {
    DataTable table;
    ASSERT_TRUE(ParseDataTable(text, "in.csv", 100, table)) << text;
    EXPECT_EQ(table.columns, (Names{"u", "v"})) << text;
    EXPECT_EQ(table.times, (std::vector<double>{0, 0.5})) << text;
    EXPECT_EQ(table.values, (std::vector<double>{1, 2, 3, 4})) << text;
  }
}

class DataFileTest : public ::testing::Test {
 protected:
  Tarn_source_data_file& AddData(const std::string& name, const Names& outputs) {
    return AddBlock<Tarn_source_data_file>(model, frontend, kTypeDataFile, name, {}, outputs);
  }
  RunContext Context() { return RunContext{frontend, "", nullptr, base_dir, 0.01, model_dir}; }

  TempDir dir;
  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  std::string base_dir;
  std::string model_dir;
};

// Between rows linear or held; before the first and after the last time the end rows hold;
// at a row's own time its values, under both.
TEST_F(DataFileTest, InterpolatesOrHoldsEachColumnAndHoldsTheEnds) {
  Write(dir.File("in.csv"), "time,a,b\n1,0,10\n2,4,20\n4,0,0\n");
  Tarn_source_data_file& data = AddData("D", {"a", "b"});
  data.path = dir.File("in.csv");
  const struct {
    double time;
    double linear_a, linear_b, hold_a, hold_b;
  } cases[] = {
      {-5, 0, 10, 0, 10},  {1, 0, 10, 0, 10},           {1.25, 1, 12.5, 0, 10}, {2, 4, 20, 4, 20},
      {3, 2, 10, 4, 20},   {3.999, 0.002, 0.01, 4, 20}, {4, 0, 0, 0, 0},        {100, 0, 0, 0, 0},
      {1.5, 2, 15, 0, 10},  // back in time, as a solver's stages go
  };
  for (const char* mode : {"linear", "hold"}) {
    data.interpolation = mode;
    ASSERT_EQ(data.Init(Context()), 1) << frontend.messages.back();
    for (const auto& c : cases) {
      double y[2] = {};
      ASSERT_EQ(data.Step(c.time, 0.01, nullptr, y), 1);
      const bool hold = std::string(mode) == "hold";
      EXPECT_NEAR(y[0], hold ? c.hold_a : c.linear_a, 1e-12) << mode << " t=" << c.time;
      EXPECT_NEAR(y[1], hold ? c.hold_b : c.linear_b, 1e-12) << mode << " t=" << c.time;
    }
  }
  // Held, the outputs jump at the rows' times after the first, where a solver steps onto them.
  EXPECT_EQ(data.NextBreakpoint(0), 2);
  EXPECT_EQ(data.NextBreakpoint(2), 4);
  EXPECT_TRUE(std::isinf(data.NextBreakpoint(4)));
  data.interpolation = "linear";
  ASSERT_EQ(data.Init(Context()), 1);
  EXPECT_TRUE(std::isinf(data.NextBreakpoint(0)));
}

// A run reads a relative name in the model's folder, or, for a model without one, in the run's
// folder; a file whose columns are no longer the block's outputs, and no file, stop it.
TEST_F(DataFileTest, InitFindsTheFileAndRefusesOneThatNoLongerFits) {
  std::filesystem::create_directories(dir.path() / "model");
  std::filesystem::create_directories(dir.path() / "run");
  Write(dir.File("model/in.csv"), "time,a\n0,1\n");
  Write(dir.File("run/in.csv"), "time,a\n0,2\n");
  Tarn_source_data_file& data = AddData("D", {"a"});
  data.path = "in.csv";
  base_dir = dir.File("run");
  double y = 0;
  ASSERT_EQ(data.Init(Context()), 1);
  ASSERT_EQ(data.Step(0, 0.01, nullptr, &y), 1);
  EXPECT_EQ(y, 2);
  model_dir = dir.File("model");
  ASSERT_EQ(data.Init(Context()), 1);
  ASSERT_EQ(data.Step(0, 0.01, nullptr, &y), 1);
  EXPECT_EQ(y, 1);
  EXPECT_TRUE(frontend.messages.empty());

  Write(dir.File("model/in.csv"), "time,b,c\n0,1,2\n");
  EXPECT_EQ(data.Init(Context()), 0);
  data.path = "missing.csv";
  EXPECT_EQ(data.Init(Context()), 0);
  data.path.clear();
  EXPECT_EQ(data.Init(Context()), 0);
  EXPECT_EQ(
      frontend.messages,
      (Names{"模块D的数据文件“in.csv”的数值列（b、c）与模块的输出接口（a）不相符，"
             "请在参数对话框中重新选择该文件",
             "模块D的数据文件“missing.csv”无法读取：无法打开文件：" + dir.File("model/missing.csv"),
             "模块D未指定数据文件"}));
}

// Choosing a file in the dialog reads it and gives the block one output per column, named by
// the header, in one command: ports that stay keep their lines, under their new names even
// when the names change places. A bad file changes nothing; undo puts everything back.
TEST_F(DataFileTest, ChoosingAFileSetsTheOutputsInOneCommand) {
  model.folder = dir.path().string();
  Write(dir.File("ab.csv"), "time,a,b\n0,1,2\n");
  Write(dir.File("ba.csv"), "time,b,a,c\n0,1,2,3\n");
  Write(dir.File("bad.csv"), "time,a\n0,1\n0,2\n");
  Tarn_source_data_file& data = AddData("D", {"y"});
  AddBlock(model, frontend, kTypeMonitor, "M", {{"u1"}, {"u2"}}, {});
  Connect(model, "D.y", "M.u1");
  const auto choose = [&](const std::string& path) {
    frontend.settings_answers.push_back(std::vector<SettingValue>{path, std::string("hold")});
    return EditProperties(model, history, frontend, data);
  };
  const auto lines = [&] {
    Names ends;
    for (const ConnLine& line : model.connections) ends.push_back(line.outport + ">" + line.inport);
    return ends;
  };

  ASSERT_TRUE(choose("ab.csv"));
  EXPECT_EQ(NamesOf(data.outputs()), (Names{"a", "b"}));
  EXPECT_EQ(lines(), Names{"D.a>M.u1"});
  Connect(model, "D.b", "M.u2");
  RecordAddedLines(model, history, 1);
  ASSERT_TRUE(choose("ba.csv"));
  EXPECT_EQ(NamesOf(data.outputs()), (Names{"b", "a", "c"}));
  EXPECT_EQ(lines(), (Names{"D.b>M.u1", "D.a>M.u2"}));
  EXPECT_TRUE(frontend.messages.empty()) << frontend.messages.front();

  EXPECT_FALSE(choose("bad.csv"));
  EXPECT_FALSE(choose("missing.csv"));
  ASSERT_EQ(frontend.messages.size(), 2u);
  EXPECT_EQ(frontend.messages[0],
            "模块D的数据文件“bad.csv”第3行第1列：时间0不大于上一行的时间0，时间应严格递增");
  EXPECT_EQ(data.path, "ba.csv");
  EXPECT_EQ(NamesOf(data.outputs()), (Names{"b", "a", "c"}));

  history.Undo();
  EXPECT_EQ(data.path, "ab.csv");
  EXPECT_EQ(NamesOf(data.outputs()), (Names{"a", "b"}));
  EXPECT_EQ(lines(), (Names{"D.a>M.u1", "D.b>M.u2"}));
  history.Undo();  // the second line
  history.Undo();
  EXPECT_EQ(data.path, "");
  EXPECT_EQ(data.interpolation, "linear");
  EXPECT_EQ(NamesOf(data.outputs()), Names{"y"});
  EXPECT_EQ(lines(), Names{"D.y>M.u1"});
}

}  // namespace
}  // namespace tarn::testing
