#include <regex>

#include "core/component_type.h"
#include "core/tarn_math.h"
#include "core/tarn_output_filer.h"
#include "core/tarn_output_monitor.h"
#include "core/tarn_sources.h"
#include "model_file/model_reader.h"
#include "model_file/model_writer.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

std::string WithoutCreateTime(const std::string& text) {
  static const std::regex create_time(R"(CreateTime="[^"]*")");
  return std::regex_replace(text, create_time, "CreateTime=\"\"");
}

std::string Fixture() {
  return ReadFile(std::string(TARN_FIXTURES) + "/sine_filer.msm");
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Cuts out the text from `begin` up to and including `end`.
std::string Cut(std::string text, const std::string& begin, const std::string& end) {
  const auto a = text.find(begin);
  const auto b = text.find(end, a);
  EXPECT_TRUE(a != std::string::npos && b != std::string::npos) << begin;
  if (a != std::string::npos && b != std::string::npos) text.erase(a, b + end.size() - a);
  return text;
}

TEST(ModelWriter, WritesNodesAttributesAndOrderExactly) {
  RecordingFrontend frontend;
  SimModel model;
  auto sine = CreateBlock(kTypeSine);
  sine->name = "sin";
  sine->rect = {40, 30, 140, 150};
  sine->AddOutput(frontend, "y", kVariableDouble);
  model.AddComponent(std::move(sine));
  auto filer = CreateBlock(kTypeFileOutput);
  filer->name = "filer";
  filer->rect = {300, 30, 400, 150};
  filer->AddInput(frontend, "x", kVariableDouble, 0);
  dynamic_cast<Tarn_output_filer&>(*filer).file_name = "result.txt";
  model.AddComponent(std::move(filer));
  Connect(model, "sin.y", "filer.x");

  EXPECT_EQ(WithoutCreateTime(ModelFileText(model, {})), WithoutCreateTime(Fixture()));
  const std::regex stamp(R"(CreateTime="\d{4}, [A-Z][a-z]+ \d{2}, \d{2}:\d{2}:\d{2}")");
  EXPECT_TRUE(std::regex_search(ModelFileText(model, {}), stamp));
}

TEST(ModelReader, LoadsTheFixture) {
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings{9, 9, 9};
  ASSERT_EQ(LoadModelText(frontend, Fixture(), model, settings), 1);
  EXPECT_EQ(settings, (SimSettings{0, 3, 0.01}));
  ASSERT_EQ(model.components.size(), 2u);
  const auto& sine = dynamic_cast<const Tarn_source_sin&>(*model.components[0]);
  EXPECT_EQ(sine.name, "sin");
  EXPECT_EQ(sine.rect, (Rect{40, 30, 140, 150}));
  EXPECT_EQ(sine.outputs[0].position, (Point{140, 90}));
  EXPECT_EQ(sine.model, &model);
  const auto& filer = dynamic_cast<const Tarn_output_filer&>(*model.components[1]);
  EXPECT_EQ(filer.file_name, "result.txt");
  ASSERT_EQ(model.connections.size(), 1u);
  const ConnLine& line = model.connections[0];
  EXPECT_EQ(std::tie(line.outport, line.inport), std::make_tuple("sin.y", "filer.x"));
  EXPECT_EQ(std::tie(line.break1x, line.break2y, line.break3x), std::make_tuple(222, -1, 0));
  EXPECT_EQ(line.start_point, (Point{145, 90}));
  EXPECT_TRUE(frontend.messages.empty());
}

TEST(ModelFile, RoundTripKeepsEverythingTheFileHolds) {
  RecordingFrontend frontend;
  SimModel model;
  const std::string odd_name = "正弦 \"A\" & <B> 'c'";
  auto& sine = AddBlock<Tarn_source_sin>(model, frontend, kTypeSine, odd_name, {}, {"y"});
  sine.A = 2.5, sine.B = 1e-7, sine.C = -1.0 / 3;
  sine.comment = "第一行\n第二行 & <tag> \"q\" ]]>";
  auto& cosine = AddBlock<Tarn_source_cos>(model, frontend, kTypeCosine, "cos", {}, {"y"});
  cosine.C = 0.1 + 0.2;
  AddBlock<Tarn_source_const>(model, frontend, kTypeConstant, "k", {}, {"y"}).value = -0.0;
  auto& step = AddBlock<Tarn_source_step>(model, frontend, kTypeStep, "step", {}, {"y"});
  step.T = 1.5, step.A = -2, step.B = 1e300;
  AddBlock(model, frontend, kTypeClock, "clock", {}, {"t"});
  AddBlock(model, frontend, kTypeSum, "sum", {{"a"}, {"-b", 1.0 / 3}}, {"y"});
  AddBlock(model, frontend, kTypeProduct, "prod", {{"a", 2}}, {"y"});
  AddBlock(model, frontend, kTypeReciprocal, "inv", {{"x", 1}}, {"y"});
  auto& filer = AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, "file", {{"v"}}, {});
  filer.file_name = "结果 & <out>.txt";
  filer.with_title = 0;
  AddBlock(model, frontend, kTypeMonitor, "mon", {{"a"}, {"b"}}, {});
  auto& user = AddBlock(model, frontend, 7, "user", {{"in", 5e-324}}, {"o1", "o2"});
  user.dll_path = "tarn_blocks.so";
  user.function_name = "tarn_gain";
  user.inputs[0].type = kVariableOther;
  user.MoveBy(-30, 500);
  Connect(model, odd_name + ".y", "sum.a");
  Connect(model, "user.o2", "user.in");  // runs leftwards: five segments
  model.connections[0].break1x = 77;

  TempDir dir;
  const SimSettings settings{-1.5, 2e-3, 1e-4};
  const std::string first = dir.File("first.msm"), second = dir.File("second.msm");
  ASSERT_EQ(SaveModelFile(model, settings, first), 1);
  SimModel loaded;
  SimSettings loaded_settings;
  ASSERT_EQ(LoadModelFile(frontend, first, loaded, loaded_settings), 1);
  ASSERT_EQ(SaveModelFile(loaded, loaded_settings, second), 1);
  EXPECT_EQ(WithoutCreateTime(ReadFile(second)), WithoutCreateTime(ReadFile(first)));

  EXPECT_EQ(loaded_settings, settings);
  ASSERT_EQ(loaded.components.size(), model.components.size());
  for (std::size_t i = 0; i < model.components.size(); ++i) {
    const auto& a = *model.components[i];
    const auto& b = *loaded.components[i];
    EXPECT_EQ(std::tie(a.name, a.type, a.rect, a.dll_path, a.function_name, a.comment),
              std::tie(b.name, b.type, b.rect, b.dll_path, b.function_name, b.comment));
    EXPECT_EQ(typeid(a), typeid(b));
  }
  EXPECT_EQ(loaded.components[10]->inputs[0].type, kVariableOther);
  EXPECT_EQ(loaded.components[10]->inputs[0].default_value, 5e-324);
  EXPECT_EQ(dynamic_cast<Tarn_source_sin&>(*loaded.components[0]).C, -1.0 / 3);
  EXPECT_EQ(dynamic_cast<Tarn_output_filer&>(*loaded.components[8]).file_name, filer.file_name);
  EXPECT_EQ(dynamic_cast<Tarn_output_filer&>(*loaded.components[8]).with_title, 0);
  EXPECT_TRUE(std::signbit(dynamic_cast<Tarn_source_const&>(*loaded.components[2]).value));
  ASSERT_EQ(loaded.connections.size(), 2u);
  EXPECT_EQ(loaded.connections[0].outport, odd_name + ".y");
  EXPECT_EQ(loaded.connections[0].break1x, 77);
  EXPECT_NE(loaded.connections[1].break2y, -1);
  EXPECT_TRUE(frontend.messages.empty());
}

TEST(ModelReader, AcceptsWhatTheFormatAllows) {
  const std::string f = Fixture();
  struct Case {
    const char* label;
    std::string text;
    std::function<void(const SimModel&, const SimSettings&)> check;
    Strings messages;
  };
  const Case cases[] = {
      {"no components",
       Cut(f, "<components>", "</components>"),
       [](const SimModel& m, const SimSettings&) {
         EXPECT_TRUE(m.components.empty());
         EXPECT_EQ(m.connections.size(), 1u);  // naming missing blocks, loaded as stored
       },
       {}},
      {"no lines",
       Cut(f, "<connLines>", "</connLines>"),
       [](const SimModel& m, const SimSettings&) { EXPECT_TRUE(m.connections.empty()); },
       {}},
      {"unknown type",
       Replace(f, "type=\"101\"", "type=\"999\""),
       [](const SimModel& m, const SimSettings&) {
         EXPECT_EQ(m.components[0]->type, 999);
         EXPECT_EQ(typeid(*m.components[0]), typeid(TarnComponent));
       },
       {}},
      {"sine with an input",
       Replace(f, "<inputs />",
               "<inputs><input name=\"u\" type=\"double\" default_value=\"0\"><position x=\"0\" "
               "y=\"0\" /></input></inputs>"),
       [](const SimModel& m, const SimSettings&) { EXPECT_TRUE(m.components[0]->inputs.empty()); },
       {"添加失败。本模块最多允许0个输入接口"}},
      {"same name twice",
       Replace(f, "name=\"filer\"", "name=\"sin\""),
       [](const SimModel& m, const SimSettings&) {
         EXPECT_EQ(m.components[1]->name, "sin0");
         EXPECT_EQ(m.connections[0].inport, "filer.x");
       },
       {}},
      {"type in other case",
       Replace(f, "name=\"y\" type=\"double\"", "name=\"y\" type=\"Double\""),
       [](const SimModel& m, const SimSettings&) {
         EXPECT_EQ(m.components[0]->outputs[0].type, kVariableOther);
       },
       {}},
      {"other number forms",
       Replace(Replace(Replace(f, "with_title=\"true\" with_time=\"true\"",
                               "with_title=\"0\" with_time=\"TRUE\""),
                       "step_time=\"0.01\"", "step_time=\" 1E-2 \""),
               "A=\"1\"", "A=\"-2.5e+1\""),
       [](const SimModel& m, const SimSettings& s) {
         EXPECT_EQ(s.step_time, 0.01);
         EXPECT_EQ(dynamic_cast<const Tarn_source_sin&>(*m.components[0]).A, -25);
         const auto& filer = dynamic_cast<const Tarn_output_filer&>(*m.components[1]);
         EXPECT_EQ(filer.with_title, 0);
         EXPECT_EQ(filer.with_time, 1);
       },
       {}},
      {"points missing",
       Cut(Cut(f, "<start_point", "/>"), "<end_point", "/>"),
       [](const SimModel& m, const SimSettings&) {
         EXPECT_EQ(m.connections[0].start_point, (Point{145, 90}));
         EXPECT_EQ(m.connections[0].end_point, (Point{300, 90}));
       },
       {}},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    SimModel model;
    SimSettings settings;
    EXPECT_EQ(LoadModelText(frontend, c.text, model, settings), 1) << c.label;
    EXPECT_EQ(frontend.messages, c.messages) << c.label;
    c.check(model, settings);
  }
}

TEST(ModelReader, RefusesIncompleteFilesAndKeepsTheModel) {
  const std::string f = Fixture();
  struct Case {
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {Cut(f, "<sim_parameters", "/>"), "缺少元素 sim_parameters"},
      {Replace(f, "step_time=\"0.01\"", "step_time=\"fast\""),
       "元素 sim_parameters 的属性 step_time 不是实数：“fast”"},
      {Replace(f, "left=\"40\" ", ""), "第 1 个组件（sin）：元素 rect 缺少属性 left"},
      {Replace(f, "type=\"101\"", "type=\"sine\""),
       "第 1 个组件（sin）：元素 component 的属性 type 不是整数：“sine”"},
      {Replace(f, "with_time=\"true\"", "with_time=\"maybe\""),
       "第 2 个组件（filer）：元素 special 的属性 with_time 不是逻辑值：“maybe”"},
      {Cut(f, "<special A", "/>"), "第 1 个组件（sin）：缺少元素 special"},
      {Replace(f, "<comment />\n      <rect left=\"300\"", "<rect left=\"300\""),
       "第 2 个组件（filer）：缺少元素 comment"},
      {Replace(f, "default_value=\"0\"", ""),
       "第 2 个组件（filer）的第 1 个输入：元素 input 缺少属性 default_value"},
      {Cut(f, "<position x=\"140\"", "/>"), "第 1 个组件（sin）的第 1 个输出：缺少元素 position"},
      {Replace(f, " name=\"filer\"", ""), "第 2 个组件：元素 component 缺少属性 name"},
      {Replace(f, "break2y=\"-1\" ", ""), "第 1 条连接线：元素 connLine 缺少属性 break2y"},
      {Replace(f, "<end_point x=\"300\"", "<end_point x=\"3x\""),
       "第 1 条连接线：元素 end_point 的属性 x 不是整数：“3x”"},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    SimModel model;
    AddBlock(model, frontend, kTypeClock, "keep", {}, {"t"});
    SimSettings settings{1, 2, 3};
    EXPECT_EQ(LoadModelText(frontend, c.text, model, settings), 0) << c.reason;
    EXPECT_EQ(frontend.messages, Strings{"加载模型文件失败\n" + c.reason});
    ASSERT_EQ(model.components.size(), 1u);
    EXPECT_EQ(model.components[0]->name, "keep");
    EXPECT_EQ(settings, (SimSettings{1, 2, 3}));
  }
}

TEST(ModelReader, ReportsUnreadableFiles) {
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  EXPECT_EQ(LoadModelFile(frontend, "/nonexistent/model.msm", model, settings), 0);
  EXPECT_EQ(LoadModelText(frontend, "<root><sim_parameters></root>", model, settings), 0);
  ASSERT_EQ(frontend.messages.size(), 2u);
  EXPECT_EQ(frontend.messages[0], "加载模型文件失败\n无法打开文件：/nonexistent/model.msm");
  EXPECT_EQ(frontend.messages[1].rfind("加载模型文件失败\n", 0), 0u);
  EXPECT_NE(frontend.messages[1].find("第 1 行，第 "), std::string::npos) << frontend.messages[1];
}

TEST(ModelReader, EveryTruncatedPrefixIsLoadedOrRefusedCleanly) {
  const std::string f = Fixture();
  for (std::size_t n = 0; n < f.size(); ++n) {
    RecordingFrontend frontend;
    SimModel model;
    SimSettings settings;
    if (LoadModelText(frontend, std::string_view(f).substr(0, n), model, settings) == 0) {
      ASSERT_EQ(frontend.messages.size(), 1u) << n;
      EXPECT_EQ(frontend.messages[0].rfind("加载模型文件失败\n", 0), 0u) << n;
      EXPECT_TRUE(model.components.empty());
    }
  }
}

TEST(ModelReader, HasNoBlockLimit) {
  RecordingFrontend frontend;
  SimModel model;
  for (int i = 0; i < 150; ++i) AddBlock(model, frontend, kTypeClock, "c", {}, {"t"});
  SimModel loaded;
  SimSettings settings;
  ASSERT_EQ(LoadModelText(frontend, ModelFileText(model, {}), loaded, settings), 1);
  EXPECT_EQ(loaded.components.size(), 150u);
  EXPECT_EQ(loaded.components[149]->name, "c148");
}

}  // namespace
}  // namespace tarn::testing
