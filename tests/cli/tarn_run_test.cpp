#include <gtest/gtest.h>

#include <filesystem>

#include "core/component_type.h"
#include "model_file/model_writer.h"
#include "model_file/xml_access.h"
#include "support/model_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

const std::string kExamples = TARN_EXAMPLES;

class TarnRun : public ::testing::Test {
 protected:
  ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), TARN_RUN);
    return RunProcess(args, dir.path().string());
  }
  // A model file in the test folder holding `model`.
  std::string Save(const SimModel& model, const std::string& name) {
    const std::string path = dir.File(name);
    EXPECT_EQ(SaveModelFile(model, {}, path), 1);
    return path;
  }

  TempDir dir;
  RecordingFrontend frontend;
};

TEST_F(TarnRun, ExitCodesAndStandardError) {
  SimModel failing;
  AddBlock(failing, frontend, kTypeSum, "Empty", {}, {"y"});
  const std::string failing_path = Save(failing, "failing.msm");
  const std::string feedback = kExamples + "/feedback_delay.msm";
  const std::string library = kExamples + "/bundled_library.msm";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;  // exact, or a prefix when it ends in "..."
  };
  const Case cases[] = {
      {{"--version"}, 0, ""},
      {{feedback}, 0, ""},
      {{}, 2, "tarn-run: 缺少模型文件\n..."},
      {{"--bogus", feedback}, 2, "tarn-run: 未知选项：--bogus\n..."},
      {{"--step", "abc", feedback}, 2, "tarn-run: --step 的值不是数值：abc\n..."},
      {{"--end"}, 2, "tarn-run: --end 需要一个数值\n..."},
      {{feedback, feedback}, 2, "tarn-run: 只能给出一个模型文件..."},
      {{"missing.msm"}, 2, "加载模型文件失败\n无法打开文件：missing.msm\n"},
      {{"--step=0", feedback}, 1, "仿真时间设定错误\n仿真初始化失败\n"},
      {{failing_path}, 1, "仿真运行失败\n"},
      {{"--app-dir", dir.File("nowhere"), library},
       1,
       "加载模块Saturation对应的动态链接库tarn_blocks.so出错，请检查路径设置是否正确\n"
       "Saturation初始化失败\n仿真初始化失败\n"},
      {{"--no-run", "--save-as", dir.File("no/such/folder/x.msm"), feedback},
       2,
       "保存模型文件失败\n..."},
  };
  for (const auto& c : cases) {
    const auto result = Run(c.args);
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(result.exit_code, c.exit_code) << label << "\n" << result.err;
    if (c.err.size() >= 3 && c.err.ends_with("...")) {
      EXPECT_EQ(result.err.rfind(c.err.substr(0, c.err.size() - 3), 0), 0u) << result.err;
    } else {
      EXPECT_EQ(result.err, c.err) << label;
    }
  }
  const auto help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--monitor-dir"), std::string::npos);
}

TEST_F(TarnRun, EveryExampleRunsOutOfTheBox) {
  for (const auto& entry : std::filesystem::directory_iterator(kExamples)) {
    if (entry.path().extension() != ".msm") continue;
    const auto result = Run({"--monitor-dir", "curves", entry.path().string()});
    EXPECT_EQ(result.exit_code, 0) << entry.path() << "\n" << result.err;
    EXPECT_EQ(result.err, "") << entry.path();
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("sine_cosine_sum.txt")));
  for (const char* monitor : {"Curves", "Response", "Timing", "Signals"}) {
    for (const char* extension : {".csv", ".svg"}) {
      const std::string file = std::string("curves/") + monitor + extension;
      EXPECT_TRUE(std::filesystem::exists(dir.File(file))) << file;
    }
  }
}

TEST_F(TarnRun, MonitorDataShowTheOneStepDelay) {
  const auto result =
      Run({"--monitor-dir", "out", "--end", "0.2", kExamples + "/feedback_delay.msm"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadFile(dir.File("out/Timing.csv")),
            "time,Clock.y,Early.y,Late.y,Counter.y\r\n"
            "0,0,0,0,1\r\n"
            "0.1,0.1,0.1,0,2\r\n"
            "0.2,0.2,0.2,0.1,3\r\n");
}

TEST_F(TarnRun, MonitorPictureIsTheCurveWindowAtItsOpeningSize) {
  const auto result = Run({"--monitor-dir", "out", kExamples + "/feedback_delay.msm"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  pugi::xml_document svg;
  std::string error;
  ASSERT_TRUE(ParseXml(svg, ReadFile(dir.File("out/Timing.svg")), error)) << error;
  const pugi::xml_node root = svg.child("svg");
  EXPECT_STREQ(root.attribute("width").value(), "408");
  EXPECT_STREQ(root.attribute("height").value(), "293");
  std::vector<std::string> texts, red_lines;
  int frames = 0;
  for (const pugi::xml_node& node : root.children()) {
    const std::string name = node.name();
    if (name == "text") texts.push_back(node.text().get());
    if (name == "polyline") {
      EXPECT_STREQ(node.attribute("stroke").value(), "#ff0000");
      red_lines.push_back(node.attribute("points").value());
    }
    if (name == "rect" && std::string(node.attribute("x").value()) == "60.5") ++frames;
  }
  EXPECT_EQ(frames, 1);
  // 0 to 1 s in steps of 0.1; Counter climbs to 11, so the scale runs from 0 to 20 and no
  // zero line is drawn.
  EXPECT_EQ(texts, (std::vector<std::string>{"0.000s", "1.000s", "0.000", "20.000"}));
  ASSERT_EQ(red_lines.size(), 4u);
  const std::string& counter = red_lines[3];
  EXPECT_EQ(counter.substr(0, counter.find(' ')), "60.5,233.5");
  EXPECT_EQ(counter.substr(counter.rfind(' ') + 1), "321.5,136.5");
}

TEST_F(TarnRun, SaveAsWritesTheOverriddenSettingsWithoutRunning) {
  const auto result =
      Run({"--no-run", "--start", "1", "--end", "7", "--step", "0.5", "--save-as", "variant.msm",
           "--monitor-dir", "out", kExamples + "/feedback_delay.msm"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string text = ReadFile(dir.File("variant.msm"));
  EXPECT_NE(text.find(R"(<sim_parameters start_time="1" end_time="7" step_time="0.5" />)"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
  EXPECT_EQ(Run({"variant.msm"}).exit_code, 0);
}

TEST_F(TarnRun, MonitorFilesStayInTheirFolder) {
  SimModel model;
  AddBlock(model, frontend, kTypeMonitor, "../escape", {{"a"}}, {});
  const auto result = Run({"--monitor-dir", "out", Save(model, "m.msm")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/.._escape.csv")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("escape.csv")));
}

}  // namespace
}  // namespace tarn::testing
