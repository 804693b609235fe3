#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "config/tarn_config.h"
#include "kinds/kinds.h"
#include "kinds/tarn_output_filer.h"
#include "model/component_type.h"
#include "model_file/model_reader.h"
#include "model_file/model_writer.h"
#include "model_file/setting_text.h"
#include "model_file/xml_access.h"
#include "sim/result_file.h"
#include "sim/sim_run.h"
#include "support/kind_samples.h"
#include "support/model_builder.h"
#include "support/process.h"
#include "support/saved_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

const std::string kExamples = TARN_EXAMPLES;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2)
    lines.push_back(text.substr(begin, end - begin));
  return lines;
}

// The rows of values in a result file: the lines that start with a number.
std::size_t ResultRows(const std::string& text) {
  std::size_t rows = 0;
  for (const auto& line : Lines(text))
    rows += !line.empty() && (line[0] == '-' || std::isdigit(static_cast<unsigned char>(line[0])));
  return rows;
}

// Every file of a folder with its contents.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  return files;
}

template <typename Condition>
bool WaitFor(Condition condition) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Whether `signal` waits to be delivered to the process (or one of its threads).
bool SignalPending(pid_t pid, int signal) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    if (mask & (1ULL << (signal - 1))) return true;
  }
  return false;
}

// Whether the program has been waiting in the system, not computing, for the last 200 ms.
bool Blocked(pid_t pid) {
  for (int i = 0; i < 20; ++i) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const auto end = stat.rfind(')');
    if (end == std::string::npos || stat.substr(end + 1, 3) != " S ") return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A program started with a limit of `bytes` on the size of the files it writes and the default
// action of SIGXFSZ, which ends it when a file reaches the limit unless it ignores the signal.
// This process sets both only while it starts the child, which inherits them.
std::unique_ptr<ChildProcess> StartWithFileSizeLimit(const std::vector<std::string>& args,
                                                     const std::string& cwd, rlim_t bytes) {
  rlimit old_limit{};
  if (getrlimit(RLIMIT_FSIZE, &old_limit) != 0) return nullptr;
  struct sigaction action {};
  struct sigaction old_action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, &old_action);
  sigset_t xfsz, old_mask;
  sigemptyset(&xfsz);
  sigaddset(&xfsz, SIGXFSZ);
  pthread_sigmask(SIG_UNBLOCK, &xfsz, &old_mask);
  rlimit limit = old_limit;
  limit.rlim_cur = bytes;
  std::unique_ptr<ChildProcess> child;
  if (setrlimit(RLIMIT_FSIZE, &limit) == 0) {
    child = std::make_unique<ChildProcess>(args, cwd);
    setrlimit(RLIMIT_FSIZE, &old_limit);
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGXFSZ, &old_action, nullptr);
  return child;
}

class TarnRun : public ::testing::Test {
 protected:
  ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), TARN_RUN);
    return RunProcess(args, dir.path().string());
  }
  std::vector<std::string> Command(std::vector<std::string> args) {
    args.insert(args.begin(), TARN_RUN);
    return args;
  }
  // A model file in the test folder holding `model`.
  std::string Save(const SimModel& model, const std::string& name) {
    const std::string path = dir.File(name);
    EXPECT_EQ(SaveModelFile(model, {}, path), 1);
    return path;
  }
  // A clock into a monitor "M" and into result files of the given names, in that order.
  std::string ClockModel(const std::vector<std::string>& result_files) {
    SimModel model;
    AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
    AddBlock(model, frontend, kTypeMonitor, "M", {{"t"}}, {});
    Connect(model, "Clock.t", "M.t");
    for (std::size_t i = 0; i < result_files.size(); ++i) {
      const std::string name = "Out" + std::to_string(i);
      AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, name, {{"t"}}, {}).file_name =
          result_files[i];
      Connect(model, "Clock.t", name + ".t");
    }
    return Save(model, "clock.msm");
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
      {{"--colour-curves=yes", feedback}, 2, "tarn-run: --colour-curves 不带值\n..."},
      {{"--end"}, 2, "tarn-run: --end 需要一个数值\n..."},
      {{feedback, feedback}, 2, "tarn-run: 只能给出一个模型文件..."},
      {{"missing.msm"}, 2, "加载模型文件失败\n无法打开文件：missing.msm\n"},
      {{"--step=0", feedback}, 1, "仿真时间设定错误\n仿真初始化失败\n"},
      {{failing_path}, 1, "仿真运行失败\n"},
      {{"--app-dir", dir.File("nowhere"), library},
       1,
       "加载模块Saturation对应的动态链接库tarn_blocks.so出错，请检查路径设置是否正确\n"
       "..."},
      {{"--no-run", "--save-as", dir.File("no/such/folder/x.msm"), feedback},
       2,
       "保存模型文件失败\n" + dir.File("no/such/folder/x.msm") + "\nNo such file or directory\n"},
      {{"--diagram", "d.png", feedback},
       2,
       "tarn-run: --diagram 只能写 SVG 图片（扩展名 .svg）：d.png\n..."},
      {{"--diagram", "svg", feedback},
       2,
       "tarn-run: --diagram 只能写 SVG 图片（扩展名 .svg）：svg\n..."},
      {{"--diagram"}, 2, "tarn-run: --diagram 需要一个路径\n..."},
      // The run's outcome stands; the picture that could not be written makes it a 2.
      {{"--diagram", dir.File("no/such/folder/d.svg"), feedback},
       2,
       "导出图片失败\n" + dir.File("no/such/folder/d.svg") + "\nNo such file or directory\n"},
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
  EXPECT_NE(help.out.find("--colour-curves"), std::string::npos);
  EXPECT_NE(help.out.find("--diagram OUT.svg"), std::string::npos);
}

TEST_F(TarnRun, EveryExampleRunsOutOfTheBox) {
  for (const auto& entry : std::filesystem::directory_iterator(kExamples)) {
    if (entry.path().extension() != ".msm") continue;
    const auto result = Run({"--monitor-dir", "curves", entry.path().string()});
    EXPECT_EQ(result.exit_code, 0) << entry.path() << "\n" << result.err;
    EXPECT_EQ(result.err, "") << entry.path();
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("sine_cosine_sum.txt")));
  for (const char* monitor : {"Curves", "Response", "Timing", "Signals", "Phase"}) {
    for (const char* extension : {".csv", ".svg"}) {
      const std::string file = std::string("curves/") + monitor + extension;
      EXPECT_TRUE(std::filesystem::exists(dir.File(file))) << file;
    }
  }
}

TEST_F(TarnRun, AnXYPlotWritesItsPairsAndItsPictureAsAMonitorDoes) {
  const auto result = Run({"--monitor-dir", "out", kExamples + "/van_der_pol_xy.msm"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::ifstream csv(dir.File("out/Phase.csv"), std::ios::binary);
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(csv, line)) rows.push_back(line);
  ASSERT_EQ(rows.size(), 2002u);
  EXPECT_EQ(rows[0], "time,X.y,V.y\r");
  EXPECT_EQ(rows[1], "0,0.5,0\r");
  EXPECT_EQ(rows.back().substr(0, 3), "20,");
  // The picture names both axes and draws the orbit in red inside the frame.
  const std::string svg = ReadFile(dir.File("out/Phase.svg"));
  EXPECT_NE(svg.find(">X.y</text>"), std::string::npos);
  EXPECT_NE(svg.find(">V.y</text>"), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#ff0000\""), std::string::npos);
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

// The check prints its findings and runs nothing; only a delay or an error fails it. Sorting
// first removes the avoidable delay, and a run or a saved copy uses the sorted order.
TEST_F(TarnRun, CheckAndSortTheExamples) {
  const std::string feedback = kExamples + "/feedback_delay.msm";
  const std::string counter =
      "模块Counter(3)的输入previous读取自身输出Counter.y上一步的值（状态）\n";
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
  } cases[] = {
      {{"--check", feedback},
       1,
       "模块Late(0)的输入t读取Clock.y上一步的值：Clock(1)在Late(0)之后运行\n" + counter},
      {{"--sort", "--check", feedback}, 0, counter},
      {{"--check", kExamples + "/bundled_library.msm"},
       0,
       "模块Lag(3)的输入y_prev读取自身输出Lag.y上一步的值（状态）\n"},
      {{"--check", "--sort", kExamples + "/step_response.msm"},
       0,
       "环路：Error(1)、Gain(2)、Output(3)；延迟一步发生在模块Error(1)的输入-y、"
       "模块Output(3)的输入y_prev\n"},
      {{"--check", kExamples + "/sine_cosine_sum.msm"}, 0, ""},
      // Under a solver the order causes no delay, and a loop of blocks that all feed through
      // is an algebraic loop, which fails the check.
      {{"--solver", "rk4", "--check", feedback}, 0, counter},
      {{"--solver", "rk4", "--check", kExamples + "/step_response.msm"},
       1,
       "存在代数环：Error、Gain、Output。请在环路中加入积分器、单位延迟或其他无直通的模块\n"},
      {{"--check", kExamples + "/mass_spring_damper.msm"},
       0,
       "环路：Accel(1)、V(2)、X(3)、Damping(6)、Spring(8)；无直通的模块：V(2)、X(3)\n"},
      {{"--check=yes", feedback}, 2, ""},
      {{"--check", "missing.msm"}, 2, ""},
  };
  for (const auto& c : cases) {
    const auto result = Run(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.args[0] << " " << c.args.back() << "\n"
                                             << result.err;
    EXPECT_EQ(result.out, c.out) << c.args.back();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("sine_cosine_sum.txt")));
  const std::string help = Run({"--help"}).out;
  EXPECT_NE(help.find("  --check  "), std::string::npos);
  EXPECT_NE(help.find("  --sort  "), std::string::npos);

  // Sorted, Late follows Clock and reads the time of its own step.
  const auto sorted =
      Run({"--sort", "--monitor-dir", "out", "--end", "0.2", "--save-as", "sorted.msm", feedback});
  ASSERT_EQ(sorted.exit_code, 0) << sorted.err;
  EXPECT_EQ(ReadFile(dir.File("out/Timing.csv")),
            "time,Clock.y,Early.y,Late.y,Counter.y\r\n"
            "0,0,0,0,1\r\n"
            "0.1,0.1,0.1,0.1,2\r\n"
            "0.2,0.2,0.2,0.2,3\r\n");
  SimModel model;
  SimSettings settings;
  ASSERT_EQ(LoadModelFile(frontend, dir.File("sorted.msm"), model, settings), 1);
  std::vector<std::string> names;
  for (const auto& block : model.components) names.push_back(block->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Clock", "Late", "Early", "Counter", "Timing"}));
  EXPECT_EQ(Run({"--check", "sorted.msm"}).out, counter);
}

TEST_F(TarnRun, MonitorPictureIsTheCurveWindowAtItsOpeningSize) {
  const auto result = Run({"--monitor-dir", "out", kExamples + "/feedback_delay.msm"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  pugi::xml_document svg;
  const Status parsed = ParseXml(svg, ReadFile(dir.File("out/Timing.svg")));
  ASSERT_TRUE(parsed) << parsed.message();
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

// Only the flag asks for one colour per curve and a legend naming the inputs' sources.
TEST_F(TarnRun, MonitorPictureInColourWithItsFlag) {
  const auto result =
      Run({"--colour-curves", "--monitor-dir", "out", kExamples + "/feedback_delay.msm"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  pugi::xml_document svg;
  const Status parsed = ParseXml(svg, ReadFile(dir.File("out/Timing.svg")));
  ASSERT_TRUE(parsed) << parsed.message();
  std::set<std::string> strokes;
  std::string texts;
  for (const pugi::xml_node& node : svg.child("svg").children()) {
    const std::string name = node.name();
    if (name == "polyline") strokes.insert(node.attribute("stroke").value());
    if (name == "text") texts += std::string(node.text().get()) + "\n";
  }
  EXPECT_EQ(strokes.size(), 4u);
  for (const char* source : {"Clock.y", "Early.y", "Late.y", "Counter.y"}) {
    EXPECT_NE(texts.find(source), std::string::npos) << source;
  }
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

// The solver's flags: a name or value out of range is a usage error naming it; those given are
// the model's settings from then on, so --save-as writes them.
TEST_F(TarnRun, SolverFlagsAreCheckedAndSaved) {
  const std::string feedback = kExamples + "/feedback_delay.msm";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"--solver", "ode45", feedback},
       "tarn-run: --solver 的值不是已知的求解器（list、euler、rk4、dopri45、bdf）：ode45\n"},
      {{"--solver=RK4", feedback},
       "tarn-run: --solver 的值不是已知的求解器（list、euler、rk4、dopri45、bdf）：RK4\n"},
      {{"--solver"}, "tarn-run: --solver 需要一个求解器名称\n"},
      {{"--rtol", "tight", feedback}, "tarn-run: --rtol 的值不是数值：tight\n"},
      {{"--rtol", "0", feedback}, "tarn-run: --rtol：相对误差限必须是正的有限数，0不可用\n"},
      {{"--atol=-1e-9", feedback}, "tarn-run: --atol：绝对误差限必须是正的有限数，-1e-09不可用\n"},
      {{"--max-step", "inf", feedback},
       "tarn-run: --max-step：最大步长必须是正的有限数，inf不可用\n"},
      {{"--max-step"}, "tarn-run: --max-step 需要一个数值\n"},
      {{"--stats=yes", feedback}, "tarn-run: --stats 不带值\n"},
  };
  for (const auto& c : refused) {
    const auto result = Run(c.args);
    EXPECT_EQ(result.exit_code, 2) << c.args[0];
    EXPECT_EQ(result.err, c.err + "请用 tarn-run --help 查看用法。\n") << c.args[0];
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("sine_cosine_sum.txt")));

  const auto saved = Run({"--no-run", "--solver", "dopri45", "--rtol", "1e-3", "--atol=1e-8",
                          "--max-step", "0.05", "--save-as", "variant.msm", feedback});
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  EXPECT_EQ(saved.err, "");
  EXPECT_NE(ReadFile(dir.File("variant.msm"))
                .find(R"(<sim_parameters start_time="0" end_time="1" step_time="0.1" )"
                      R"(solver="dopri45" rtol="0.001" atol="1e-08" max_step="0.05" />)"),
            std::string::npos);
  SimModel model;
  SimSettings settings;
  ASSERT_EQ(LoadModelFile(frontend, dir.File("variant.msm"), model, settings), 1);
  EXPECT_EQ(settings.solver, Solver::kDopri45);
  EXPECT_TRUE(settings.has_solver && settings.has_rtol && settings.has_atol &&
              settings.has_max_step);
  // Only what is given is written; a flag leaves the file's others as they were.
  ASSERT_EQ(Run({"--no-run", "--rtol", "0.01", "--save-as", "again.msm", "variant.msm"}).exit_code,
            0);
  EXPECT_NE(ReadFile(dir.File("again.msm"))
                .find(R"(step_time="0.1" solver="dopri45" rtol="0.01" atol="1e-08" )"
                      R"(max_step="0.05" />)"),
            std::string::npos);
  ASSERT_EQ(Run({"--no-run", "--solver", "rk4", "--save-as", "rk4.msm", feedback}).exit_code, 0);
  EXPECT_NE(ReadFile(dir.File("rk4.msm")).find(R"(step_time="0.1" solver="rk4" />)"),
            std::string::npos);

  const std::string help = Run({"--help"}).out;
  for (const char* flag :
       {"  --solver NAME  ", "  --rtol R  ", "  --atol A  ", "  --max-step H  ", "  --stats  "}) {
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  }
}

// --stats tells the solver's figures in one line on standard error after a run that stepped,
// also a failed one; without it nothing is added.
TEST_F(TarnRun, StatsPrintOneLineAfterTheRun) {
  const std::regex line(
      "求解器 (list|euler|rk4|dopri45|bdf)：接受 [0-9]+ 步，拒绝 [0-9]+ 步，最小步长 [^ ，]+，"
      "右端函数计算 [0-9]+ 次\n");
  const std::string sum = kExamples + "/sine_cosine_sum.msm";
  const auto plain = Run({"--stats", sum});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_TRUE(std::regex_match(plain.err, line)) << plain.err;
  EXPECT_EQ(plain.err.rfind("求解器 list：", 0), 0u) << plain.err;
  for (const char* solver : {"euler", "rk4", "dopri45", "bdf"}) {
    const auto result = Run({"--solver", solver, "--max-step", "0.005", "--stats", sum});
    EXPECT_EQ(result.exit_code, 0) << solver << "\n" << result.err;
    EXPECT_TRUE(std::regex_match(result.err, line)) << solver << "\n" << result.err;
  }
  EXPECT_EQ(Run({"--solver", "rk4", sum}).err, "");

  SimModel failing;
  AddBlock(failing, frontend, kTypeSum, "Empty", {}, {"y"});
  const auto failed = Run({"--stats", Save(failing, "failing.msm")});
  EXPECT_EQ(failed.exit_code, 1);
  ASSERT_EQ(failed.err.rfind("仿真运行失败\n", 0), 0u) << failed.err;
  EXPECT_TRUE(std::regex_match(failed.err.substr(std::strlen("仿真运行失败\n")), line))
      << failed.err;
  // Refused before the first step: nothing ran to count.
  EXPECT_EQ(Run({"--stats", "--step=0", sum}).err, "仿真时间设定错误\n仿真初始化失败\n");
}

// --set changes inputs' defaults and kinds' settings of every type by the names the file uses.
TEST_F(TarnRun, SetChangesParametersForTheRunAndTheSavedCopy) {
  const std::string clock = ClockModel({"a.txt"});
  const auto result = Run({"--set", "Out0.file_name=b.txt", "--set=Out0.with_time=false", "--set",
                           "M.t=5", "--save-as", "variant.msm", clock});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.txt")));
  // Without the time column the rows are the clock's values alone.
  const auto lines = Lines(ReadFile(dir.File("b.txt")));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[4], "Clock.t\t");
  EXPECT_EQ(lines[5], "0.000000\t");

  const auto lag = Run({"--no-run", "--set", "Lag.tau=0.25", "--set", "Step.T= 1e-1", "--save-as",
                        "lag.msm", kExamples + "/lag.msm"});
  ASSERT_EQ(lag.exit_code, 0) << lag.err;
  SimModel model;
  SimSettings settings;
  ASSERT_EQ(LoadModelFile(frontend, dir.File("lag.msm"), model, settings), 1);
  EXPECT_EQ(model.FindComponent("Lag")->inputs()[2].default_value, 0.25);
  EXPECT_EQ(std::get<double>(model.FindComponent("Step")->Settings()[2].value), 0.1);
  ASSERT_EQ(LoadModelFile(frontend, dir.File("variant.msm"), model, settings), 1);
  EXPECT_EQ(model.FindComponent("M")->inputs()[0].default_value, 5.0);
  const auto& out = *static_cast<Tarn_output_filer*>(model.FindComponent("Out0"));
  EXPECT_EQ(out.file_name, "b.txt");
  EXPECT_EQ(out.with_time, 0);
}

// Every setting of every built-in kind, by its name and in its text form, as a script sets it;
// the copy saved holds the values set and loads and saves again byte for byte.
TEST_F(TarnRun, SetReachesEveryKindsEverySetting) {
  WriteOtherDataFile(dir.path().string());
  SimModel model;
  std::vector<std::string> args = {"--no-run"};
  for (const KindDescription* kind : Kinds()) {
    AddBlockOfKind(model, frontend, *kind, kind->id);
    for (const SettingDescription& setting : kind->settings) {
      args.insert(args.end(), {"--set", kind->id + "." + setting.name + "=" +
                                            FormatSetting(setting.type, OtherValue(setting))});
    }
  }
  args.insert(args.end(), {"--save-as", "variant.msm", Save(model, "kinds.msm")});
  const auto result = Run(args);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  SimModel variant;
  SimSettings settings;
  ASSERT_EQ(LoadModelFile(frontend, dir.File("variant.msm"), variant, settings), 1);
  for (const KindDescription* kind : Kinds()) {
    const std::vector<Setting> read = variant.FindComponent(kind->id)->Settings();
    ASSERT_EQ(read.size(), kind->settings.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].value, OtherValue(kind->settings[i])) << kind->id << "." << read[i].name;
    }
  }
  EXPECT_EQ(SavedText(variant, settings), WithoutCreateTime(ReadFile(dir.File("variant.msm"))));
}

// A parameter that cannot be set is a usage error naming it, and nothing runs or is saved.
TEST_F(TarnRun, SetRefusesWhatItCannotSet) {
  const std::string clock = ClockModel({"a.txt"});
  const struct {
    std::vector<std::string> set;
    std::string err;
  } cases[] = {
      {{"--set", "Nope.t=1"}, "tarn-run: 未知的参数“Nope.t”：模型中没有组件“Nope”\n"},
      {{"--set", "M.x=1"}, "tarn-run: 未知的参数“M.x”：组件“M”没有这个输入或设定\n"},
      {{"--set", "M.t=fast"}, "tarn-run: 参数“M.t”的值不是数值：fast\n"},
      {{"--set", "M.t="}, "tarn-run: 参数“M.t”的值不是数值：\n"},
      {{"--set", "Out0.with_time=maybe"},
       "tarn-run: 参数“Out0.with_time”的值不是开关值（true 或 false）：maybe\n"},
      {{"--set", "t=1"}, "tarn-run: 参数名应为“组件名.输入名”或“组件名.设定名”：t\n"},
      {{"--set", "M.t"}, "tarn-run: --set 的值应为 NAME=VALUE：M.t\n"},
      {{"--set", "=1"}, "tarn-run: --set 的值应为 NAME=VALUE：=1\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--set", "Out0.file_name=b.txt"};
    args.insert(args.end(), c.set.begin(), c.set.end());
    args.insert(args.end(), {"--save-as", "variant.msm", clock});
    const auto result = Run(args);
    EXPECT_EQ(result.exit_code, 2) << c.set[1];
    EXPECT_EQ(result.err, c.err + "请用 tarn-run --help 查看用法。\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("variant.msm")));
  }
  EXPECT_EQ(Run({"--set"}).err,
            "tarn-run: --set 需要 NAME=VALUE\n请用 tarn-run --help 查看用法。\n");
}

// The model panel's picture of the whole model: every block's caption, every block inside the
// picture; with --no-run nothing runs, and after a run the picture is the same.
// Delayed lines are dashed only when asked for, as the panel's toggle does.
TEST_F(TarnRun, DiagramDashesTheDelayedLinesWhenAsked) {
  const std::string example = kExamples + "/feedback_delay.msm";
  ASSERT_EQ(Run({"--no-run", "--diagram", "solid.svg", example}).exit_code, 0);
  const auto dashed = Run({"--no-run", "--dash-delayed", "--diagram", "dashed.svg", example});
  ASSERT_EQ(dashed.exit_code, 0) << dashed.err;
  const auto count = [](const std::string& text) {
    std::size_t n = 0;
    for (auto at = text.find("stroke-dasharray"); at != std::string::npos;
         at = text.find("stroke-dasharray", at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count(ReadFile(dir.File("solid.svg"))), 0u);
  // Counter's line to itself. Clock's line to Late runs wholly along Clock's line to Timing,
  // which stays solid there.
  EXPECT_EQ(count(ReadFile(dir.File("dashed.svg"))), 1u);
  EXPECT_EQ(Run({"--dash-delayed=1", example}).exit_code, 2);
}

TEST_F(TarnRun, DiagramIsTheWholeModelAsSvg) {
  const std::string example = kExamples + "/sine_cosine_sum.msm";
  const auto alone = Run({"--no-run", "--diagram", "d.SVG", example});
  ASSERT_EQ(alone.exit_code, 0) << alone.err;
  EXPECT_EQ(alone.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir.File("sine_cosine_sum.txt")));

  SimModel model;
  SimSettings settings;
  ASSERT_EQ(LoadModelFile(frontend, example, model, settings), 1);
  ASSERT_GE(model.components.size(), 4u);
  pugi::xml_document svg;
  const Status parsed = ParseXml(svg, ReadFile(dir.File("d.SVG")));
  ASSERT_TRUE(parsed) << parsed.message();
  const pugi::xml_node root = svg.child("svg");
  std::istringstream view_box(root.attribute("viewBox").value());
  long left = 0, top = 0, width = 0, height = 0;
  view_box >> left >> top >> width >> height;
  EXPECT_EQ(std::to_string(width), root.attribute("width").value());
  std::set<std::string> texts;
  for (const pugi::xml_node& node : root.children("text")) texts.insert(node.text().get());
  for (std::size_t i = 0; i < model.components.size(); ++i) {
    const TarnComponent& block = *model.components[i];
    EXPECT_TRUE(texts.count(block.name() + "(" + std::to_string(i) + ")")) << block.name();
    EXPECT_LE(left, block.rect().left);
    EXPECT_LE(top, block.rect().top);
    EXPECT_GE(left + width, block.rect().right);
    EXPECT_GE(top + height, block.rect().bottom + 10);  // the caption below
  }

  const auto combined =
      Run({"--diagram", "after.svg", "--monitor-dir", "out", "--save-as", "copy.msm", example});
  ASSERT_EQ(combined.exit_code, 0) << combined.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("sine_cosine_sum.txt")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("copy.msm")));
  EXPECT_FALSE(FolderContents(dir.File("out")).empty());
  EXPECT_EQ(ReadFile(dir.File("after.svg")), ReadFile(dir.File("d.SVG")));
}

TEST_F(TarnRun, MonitorFilesStayInTheirFolder) {
  SimModel model;
  AddBlock(model, frontend, kTypeMonitor, "../escape", {{"a"}}, {});
  const auto result = Run({"--monitor-dir", "out", Save(model, "m.msm")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/.._escape.csv")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("escape.csv")));
}

// A signal stops the run after its step as Cancel does: everything is written as after a
// complete run, and the exit code tells the signal.
TEST_F(TarnRun, SignalStopsTheRunAndKeepsTheResults) {
  const std::string model = ClockModel({"result.txt"});
  for (const int sig : {SIGINT, SIGTERM}) {
    std::filesystem::remove_all(dir.File("out"));
    std::filesystem::remove(dir.File("result.txt"));
    std::filesystem::remove(dir.File("variant.msm"));
    ChildProcess run(
        Command({"--end", "1e12", "--monitor-dir", "out", "--save-as", "variant.msm", model}),
        dir.path().string());
    ASSERT_TRUE(WaitFor([&] { return ResultRows(ReadFile(dir.File("result.txt"))) > 0; }));
    run.Signal(sig);
    const auto& result = run.Wait();
    EXPECT_EQ(result.exit_code, 128 + sig) << sig << result.err;
    EXPECT_EQ(result.err, "");
    const std::string text = ReadFile(dir.File("result.txt"));
    EXPECT_TRUE(text.ends_with("\t\r\n"));
    const auto rows = ResultRows(text);
    const auto csv = Lines(ReadFile(dir.File("out/M.csv")));
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.size() - 1, rows) << sig;
    EXPECT_TRUE(std::filesystem::exists(dir.File("out/M.svg")));
    EXPECT_NE(ReadFile(dir.File("variant.msm")).find(R"(end_time="1e+12")"), std::string::npos);
  }
}

// The size of the file the program has open in `folder`, once it holds more than `size` bytes.
std::optional<off_t> OpenFileGrownPast(pid_t pid, const std::string& folder, off_t size) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    struct stat file {};
    if (!ec && target.string().starts_with(folder + "/") &&
        stat(entry.path().c_str(), &file) == 0 && file.st_size > size) {
      return file.st_size;
    }
  }
  return std::nullopt;
}

// Rows reach the disk as the run makes them, not from memory after it: the open file grows
// while the run goes, and what it held is the start of the file written at the end.
TEST_F(TarnRun, MonitorRowsReachTheirFolderDuringTheRun) {
  ChildProcess run(Command({"--end", "1e12", "--monitor-dir", "out", ClockModel({})}),
                   dir.path().string());
  std::optional<off_t> grown;
  ASSERT_TRUE(WaitFor([&] {
    return (grown = OpenFileGrownPast(run.pid(), dir.File("out"), 1 << 20)).has_value();
  }));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/M.csv")));
  run.Signal(SIGINT);
  const auto& result = run.Wait();
  EXPECT_EQ(result.exit_code, 130) << result.err;
  const std::string csv = ReadFile(dir.File("out/M.csv"));
  EXPECT_GT(static_cast<off_t>(csv.size()), *grown);
  const auto lines = Lines(csv);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[0], "time,Clock.t");
  EXPECT_EQ(lines[1], "0,0");
  EXPECT_EQ(lines[2], "0.01,0.01");
  EXPECT_TRUE(csv.ends_with("\r\n"));
}

// A result file that is a pipe nobody reads holds the first step in its opening; the first
// signal waits for the step, a second one ends the program at once.
TEST_F(TarnRun, SecondSignalEndsAtOnce) {
  const std::string model = ClockModel({"pipe"});
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  struct Case {
    int first, second;  // second 0: the pipe is read instead
  };
  for (const Case c : {Case{SIGINT, SIGINT}, Case{SIGTERM, SIGINT}, Case{SIGINT, 0}}) {
    ChildProcess run(Command({"--end", "1e12", "--monitor-dir", "out", model}),
                     dir.path().string());
    ASSERT_TRUE(WaitFor([&] { return Blocked(run.pid()); }));
    run.Signal(c.first);
    // Taken by the program, which still waits for the step.
    ASSERT_TRUE(WaitFor([&] { return !SignalPending(run.pid(), c.first); }));
    ASSERT_TRUE(run.Running()) << c.first;
    EXPECT_TRUE(Blocked(run.pid())) << c.first;
    if (c.second != 0) {
      run.Signal(c.second);
      EXPECT_EQ(run.Wait().signal, c.second) << c.first;
      EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
      continue;
    }
    // Once the step can go on, the run ends as Cancel ends it: the frontend's answer at the
    // start of a step makes that step the last, here the one after the held step.
    const std::string piped = ReadFile(dir.File("pipe"));
    const auto& result = run.Wait();
    EXPECT_EQ(result.exit_code, 130) << result.err;
    EXPECT_EQ(ResultRows(piped), 2u);
    EXPECT_EQ(Lines(ReadFile(dir.File("out/M.csv"))).size(), 3u);
  }
}

// Monitor files are replaced only by the data of a run that completed with steps.
TEST_F(TarnRun, RunWithoutNewDataLeavesTheMonitorFolderAsItWas) {
  const std::string feedback = kExamples + "/feedback_delay.msm";
  ASSERT_EQ(Run({"--monitor-dir", "out", "--end", "0.2", feedback}).exit_code, 0);
  const auto earlier = FolderContents(dir.File("out"));
  ASSERT_EQ(earlier.size(), 2u);
  SimModel failing;
  AddBlock(failing, frontend, kTypeMonitor, "Timing", {{"in"}}, {});
  AddBlock(failing, frontend, kTypeSum, "Empty", {}, {"y"});
  const std::string failing_path = Save(failing, "failing.msm");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  const Case cases[] = {
      {{"--step", "0", feedback}, 1},
      {{"--app-dir", dir.File("nowhere"), kExamples + "/bundled_library.msm"}, 1},
      {{failing_path}, 1},
      {{"--start", "5", "--end", "0", "--step", "-1", feedback}, 0},
  };
  for (const auto& c : cases) {
    for (const char* folder : {"out", "fresh"}) {
      auto args = c.args;
      args.insert(args.begin(), {"--monitor-dir", folder});
      const auto result = Run(args);
      EXPECT_EQ(result.exit_code, c.exit_code) << c.args[0] << "\n" << result.err;
    }
    EXPECT_EQ(FolderContents(dir.File("out")), earlier) << c.args[0];
    EXPECT_FALSE(std::filesystem::exists(dir.File("fresh"))) << c.args[0];
  }
}

// A limit on the size of files is a full disk: the write fails, the run stops at a result file
// that keeps its complete rows only, and the monitor folder stays as it was.
TEST_F(TarnRun, FileSizeLimitFailsTheWriteAsAFullDiskDoes) {
  constexpr rlim_t kLimit = 20000;
  const std::string earlier = dir.File("earlier");
  std::filesystem::create_directories(earlier);
  std::ofstream(earlier + "/M.csv") << "old data";
  const auto before = FolderContents(earlier);
  const std::string too_large = std::strerror(EFBIG);
  const struct {
    std::vector<std::string> result_files;
    int exit_code;
    std::string err;  // with FOLDER for the monitor folder
  } cases[] = {
      {{"result.txt"}, 1, "写入结果文件失败：result.txt\n" + too_large + "\n仿真运行失败\n"},
      {{}, 2, "无法写入文件：FOLDER/M.csv（" + too_large + "）\n"},
  };
  for (const auto& c : cases) {
    const std::string model = ClockModel(c.result_files);
    for (const std::string folder : {"fresh", "earlier"}) {
      SCOPED_TRACE(folder + " " + std::to_string(c.exit_code));
      std::filesystem::remove(dir.File("result.txt"));
      auto run = StartWithFileSizeLimit(Command({"--end", "100", "--monitor-dir", folder, model}),
                                        dir.path().string(), kLimit);
      ASSERT_NE(run, nullptr);
      const auto& result = run->Wait();
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.exit_code, c.exit_code);
      std::string err = c.err;
      if (const auto at = err.find("FOLDER"); at != std::string::npos) err.replace(at, 6, folder);
      EXPECT_EQ(result.err, err);
      EXPECT_EQ(FolderContents(earlier), before);
      EXPECT_FALSE(std::filesystem::exists(dir.File("fresh")));
      if (c.result_files.empty()) continue;
      const std::string text = ReadFile(dir.File("result.txt"));
      EXPECT_LE(text.size(), kLimit);
      EXPECT_TRUE(text.ends_with("\r\n"));
      // Every row after the titles holds the time and the clock's value, each with its tab.
      const auto lines = Lines(text);
      ASSERT_GT(lines.size(), 6u);
      EXPECT_EQ(lines[4], "sim_time\tClock.t\t");
      std::size_t cut = 0;
      for (std::size_t i = 5; i < lines.size(); ++i) {
        cut += std::count(lines[i].begin(), lines[i].end(), '\t') != 2 || !lines[i].ends_with('\t');
      }
      EXPECT_EQ(cut, 0u);
      EXPECT_EQ(ResultRows(text), lines.size() - 5);
    }
  }
}

// A monitor whose temporary file cannot grow says so, and the run goes on to its end.
TEST_F(TarnRun, FileSizeLimitStopsTheMonitorsTemporaryFileWithItsMessage) {
  const ScopedEnv cache_home("XDG_CACHE_HOME", dir.File("cache"));
  SimModel model;
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  // Five curves: their samples pass the memory budget after about 1.4 million steps.
  AddBlock(model, frontend, kTypeMonitor, "M", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}, {});
  Connect(model, "Clock.t", "M.a");
  auto run = StartWithFileSizeLimit(
      Command({"--step", "1", "--end", "1600000", Save(model, "monitor.msm")}), dir.path().string(),
      64 << 10);
  ASSERT_NE(run, nullptr);
  const auto& result = run->Wait();
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 0);
  const std::string head = "曲线观察器M的数据无法继续保存：临时文件超出了大小限制（缓存文件夹 " +
                           dir.File("cache") + "/tarn）\n从 ";
  EXPECT_EQ(result.err.rfind(head, 0), 0u) << result.err;
  EXPECT_TRUE(result.err.ends_with("s 起的曲线缺失\n")) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2);
}

// --open hands the result file to the desktop's opener as one argument, silently, and the
// opener gets back the default action of SIGXFSZ that tarn-run itself ignores.
TEST_F(TarnRun, OpenerGetsTheResultFileAsOneArgumentAndTheDefaultActionOfSigxfsz) {
  const std::string bin = dir.File("bin");
  std::filesystem::create_directories(bin);
  std::ofstream(bin + "/xdg-open")
      << "#!/bin/sh\n"
         "{ echo \"$#:$1\"; grep '^SigIgn:' /proc/$$/status; } > o.tmp\n"
         "mv o.tmp opened.txt\n";
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  const ScopedEnv path("PATH", bin + ":" + std::getenv("PATH"));
  const auto result = Run({"--open", "--end", "0", ClockModel({"result file.txt"})});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir.File("opened.txt")); }));
  std::istringstream opened(ReadFile(dir.File("opened.txt")));
  std::string file, label, ignored;
  std::getline(opened, file);
  opened >> label >> ignored;
  EXPECT_EQ(file, "1:result file.txt");
  ASSERT_EQ(label, "SigIgn:");
  EXPECT_EQ((std::stoull(ignored, nullptr, 16) >> (SIGXFSZ - 1)) & 1, 0u) << ignored;
}

// With no opener on PATH, --open says so in one line and the run still succeeds. An empty PATH
// names no folder: an "xdg-open" lying in the current folder is not run.
TEST_F(TarnRun, OpenWithoutAnOpenerSaysSoInOneLine) {
  const std::string empty_bin = dir.File("empty-bin");
  std::filesystem::create_directories(empty_bin);
  std::ofstream(dir.File("xdg-open")) << "#!/bin/sh\necho \"$1\" > opened.txt\n";
  std::filesystem::permissions(dir.File("xdg-open"), std::filesystem::perms::owner_all);
  const std::string model = ClockModel({"result.txt"});
  for (const std::string& folders : {empty_bin, std::string(), empty_bin + "::"}) {
    SCOPED_TRACE("PATH=" + folders);
    std::filesystem::remove(dir.File("result.txt"));
    const ScopedEnv path("PATH", folders);
    const auto result = Run({"--open", "--end", "1", model});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, NoOpenerMessage("result.txt") + "\n");
    EXPECT_GT(ResultRows(ReadFile(dir.File("result.txt"))), 0u);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(dir.File("opened.txt")));
}

#if defined(TARN_DESKTOP)
// The desktop application, too, ignores SIGXFSZ from its start, so that its writes fail as on a
// full disk.
TEST(DesktopApplication, IgnoresSigxfszFromItsStart) {
  TempDir dir;
  const ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  const ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
  const ScopedEnv data("XDG_DATA_HOME", dir.File("data"));
  const ScopedEnv cache("XDG_CACHE_HOME", dir.File("cache"));
  // Else Qt makes /tmp/runtime-<user>.
  std::filesystem::create_directory(dir.File("runtime"));
  std::filesystem::permissions(dir.File("runtime"), std::filesystem::perms::owner_all);
  const ScopedEnv runtime("XDG_RUNTIME_DIR", dir.File("runtime"));
  auto app = StartWithFileSizeLimit({TARN_DESKTOP}, dir.path().string(), 1 << 20);
  ASSERT_NE(app, nullptr);
  const std::string status = "/proc/" + std::to_string(app->pid()) + "/status";
  const auto ignores_sigxfsz = [&] {
    const std::string text = ReadFile(status);
    const auto at = text.find("\nSigIgn:\t");
    return at != std::string::npos &&
           ((std::stoull(text.substr(at + 9, 16), nullptr, 16) >> (SIGXFSZ - 1)) & 1) != 0;
  };
  EXPECT_TRUE(WaitFor(ignores_sigxfsz));
  EXPECT_TRUE(app->Running()) << app->Wait().err;
}

// Without a display the desktop application says in one line what to use instead, and ends;
// --help and --version need none.
TEST(DesktopApplication, WithoutADisplaySaysSoAndPointsToTarnRun) {
  TempDir dir;
  const ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
  const ScopedEnv x11("DISPLAY", std::nullopt);
  const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const auto alone = RunProcess({TARN_DESKTOP}, dir.path().string());
  EXPECT_EQ(alone.exit_code, 1);
  EXPECT_EQ(std::count(alone.err.begin(), alone.err.end(), '\n'), 1) << alone.err;
  EXPECT_NE(alone.err.find("tarn-run"), std::string::npos) << alone.err;
  const auto help = RunProcess({TARN_DESKTOP, "--help"}, dir.path().string());
  EXPECT_EQ(help.exit_code, 0) << help.err;
  EXPECT_TRUE(help.out.starts_with("用法：tarn")) << help.out;
  const auto version = RunProcess({TARN_DESKTOP, "--version"}, dir.path().string());
  EXPECT_EQ(version.out, std::string("tarn ") + kVersion + "\n");
}
#endif

// A command that runs out of memory while loading says so and ends; what was there before is
// left alone.
TEST_F(TarnRun, RunningOutOfMemoryEndsTheCommand) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address space of a sanitized program is not limited";
  // Sparse: it takes no room on the disk, but a gigabyte to read.
  std::ofstream(dir.File("huge.msm")).close();
  std::filesystem::resize_file(dir.File("huge.msm"), 1ull << 30);
  ChildProcess run(Command({"--monitor-dir", "out", "huge.msm"}), dir.path().string(), 256u << 20);
  const auto& result = run.Wait();
  EXPECT_EQ(result.exit_code, 2) << result.err;
  EXPECT_EQ(result.err, std::string(kOutOfMemoryMessage) + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
}

// A monitor's samples need no memory that grows with the run: a run whose samples would not fit
// in the program's address space completes, with every row in its file.
TEST_F(TarnRun, LongRunFitsInLittleMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address space of a sanitized program is not limited";
  ChildProcess run(Command({"--end", "40000", "--monitor-dir", "out", ClockModel({})}),
                   dir.path().string(), 128u << 20);
  const auto& result = run.Wait();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string csv = ReadFile(dir.File("out/M.csv"));
  EXPECT_GT(std::count(csv.begin(), csv.end(), '\n'), 4'000'000);
  EXPECT_TRUE(csv.ends_with("\r\n"));
}

// A copy of tarn-run finds the bundled library beside it (the build tree), in the installed
// layout, in the folder --app-dir names, and the user's own libraries in their data folder.
TEST_F(TarnRun, FindsTheComponentsFolderOfEveryLayout) {
  namespace fs = std::filesystem;
  const fs::path built_components = fs::path(TARN_RUN).parent_path() / "components";
  const auto put_components = [&](const fs::path& folder) {
    fs::create_directories(folder);
    for (const char* file : {"Components.xml", "tarn_blocks.so"}) {
      fs::copy_file(built_components / file, folder / file);
    }
  };
  const fs::path bin = dir.path() / "prefix" / "bin";
  fs::create_directories(bin);
  fs::copy_file(TARN_RUN, bin / "tarn-run", fs::copy_options::copy_symlinks);
  const std::string copy = (bin / "tarn-run").string();
  const std::string library = kExamples + "/bundled_library.msm";
  const std::string not_found = "加载模块Saturation对应的动态链接库tarn_blocks.so出错";
  const ScopedEnv data_home("XDG_DATA_HOME", dir.File("data"));

  EXPECT_EQ(Run({library}).exit_code, 0) << "build tree";
  // Nothing beside the copy and nothing installed.
  auto result = RunProcess({copy, library}, dir.path().string());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err.rfind(not_found, 0), 0u) << result.err;

  put_components(dir.path() / "elsewhere" / "components");
  result = RunProcess({copy, "--app-dir", dir.File("elsewhere"), library}, dir.path().string());
  EXPECT_EQ(result.exit_code, 0) << "--app-dir\n" << result.err;

  put_components(dir.path() / "data" / "tarn" / "components");
  result = RunProcess({copy, library}, dir.path().string());
  EXPECT_EQ(result.exit_code, 0) << "user folder\n" << result.err;
  fs::remove_all(dir.path() / "data");

  put_components((bin / kInstalledAppDir / "components").lexically_normal());
  result = RunProcess({copy, library}, dir.path().string());
  EXPECT_EQ(result.exit_code, 0) << "installed\n" << result.err;
  // --app-dir still decides.
  result = RunProcess({copy, "--app-dir", dir.File("nowhere"), library}, dir.path().string());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err.rfind(not_found, 0), 0u) << result.err;
}

TEST_F(TarnRun, VersionIsTheProjectsVersion) {
  const auto result = Run({"--version"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, std::string("tarn-run ") + kVersion + "\n");
}

}  // namespace
}  // namespace tarn::testing
