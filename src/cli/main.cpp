// tarn-run: loads a model file, runs it as the desktop application's run command does, and
// exits with 0 (run complete), 1 (a phase failed), 2 (usage, unreadable model, or an output
// that cannot be written), or 128 plus the number of a signal that stopped the run. It can also
// write the model's diagram as SVG.

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "base/app_dir.h"
#include "cli/diagram_export.h"
#include "cli/monitor_export.h"
#include "cli/stderr_frontend.h"
#include "cli/stop_signals.h"
#include "config/tarn_config.h"
#include "model/model_check.h"
#include "model/model_sort.h"
#include "model/sim_model.h"
#include "model_file/model_reader.h"
#include "model_file/model_writer.h"
#include "model_file/parameter_set.h"
#include "model_file/xml_access.h"
#include "sim/result_file.h"
#include "sim/sim_database.h"
#include "sim/sim_engine.h"
#include "sim/sim_run.h"

namespace {

using namespace tarn;

constexpr int kExitRunFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "用法：tarn-run [选项] MODEL.msm\n"
    "载入模型文件，按桌面程序“开始运行”的方式运行仿真，然后退出。\n"
    "\n"
    "  --app-dir DIR      组件库所在的程序目录（默认：tarn-run 所在目录）\n"
    "  --start S          仿真开始时间（秒），替换模型中的设定\n"
    "  --end E            仿真结束时间（秒）\n"
    "  --step T           仿真步长（秒）\n"
    "  --solver NAME      求解器：list（默认，按模型顺序每步一遍）、euler、rk4、\n"
    "                     dopri45（变步长）、bdf（变步长，刚性系统）\n"
    "  --rtol R           相对误差限（dopri45、bdf；默认 1e-6）\n"
    "  --atol A           绝对误差限（dopri45、bdf；默认 1e-9）\n"
    "  --max-step H       最大步长（秒；list 以外的求解器；默认不限）\n"
    "  --stats            运行后在标准错误输出一行求解器统计（步数、最小步长等）\n"
    "  --set NAME=VALUE   运行前设定组件参数：输入的默认值（组件名.输入名）、组件的\n"
    "                     设定（组件名.设定名，与模型文件中的名称相同）或用户动态\n"
    "                     链接库模块的参数（组件名.参数名）；可重复\n"
    "  --monitor-dir DIR  运行后把每个曲线观察器的数据写到 DIR/<组件名>.csv，\n"
    "                     曲线图写到 DIR/<组件名>.svg\n"
    "  --colour-curves    曲线图中每条曲线用不同颜色，并附图例（默认全部为红色）\n"
    "  --save-as OUT.msm  把（已替换时间、求解器设定和参数的）模型另存为 OUT.msm\n"
    "  --diagram OUT.svg  把模型图（与模型面板所画相同）写成 SVG 图片 OUT.svg\n"
    "  --dash-delayed     模型图中读取上一步值的连线画成虚线（同“显示延迟连线”）\n"
    "  --no-run           不运行，只载入（以及 --save-as、--diagram）\n"
    "  --check            不运行，检查模型：每行输出一条发现（延迟、环路、状态、错误、提示）\n"
    "  --sort             先把模块按信号流排序，再检查、运行或另存\n"
    "  --open             运行结束后用关联程序打开输出文件\n"
    "  --help             显示本说明\n"
    "  --version          显示版本\n"
    "\n"
    "运行中按 Ctrl+C（或收到 SIGTERM）在当前步之后停止运行，照常写出结果；再按一次立即退出。\n"
    "\n"
    "退出码：0 运行成功；1 仿真初始化、运行或后处理失败，或 --check 发现延迟或错误；\n"
    "        2 命令行错误、模型文件无法读取或输出无法写入；\n"
    "        130（SIGINT）、143（SIGTERM）运行被信号停止。\n";

struct Options {
  std::string model_path;
  std::optional<std::string> app_dir;
  std::optional<double> start, end, step;
  std::optional<Solver> solver;
  std::optional<double> rtol, atol, max_step;
  std::vector<std::pair<std::string, std::string>> parameters;  // --set, in order
  std::optional<std::string> monitor_dir;
  std::optional<std::string> save_as;
  std::optional<std::string> diagram;
  bool run = true;
  bool open = false;
  bool colour_curves = false;
  bool check = false;
  bool dash_delayed = false;
  bool sort = false;
  bool stats = false;
};

int UsageError(const std::string& text) {
  std::fprintf(stderr, "tarn-run: %s\n请用 tarn-run --help 查看用法。\n", text.c_str());
  return kExitUsage;
}

// Parses the command line; a result is an exit code for --help, --version or a usage error.
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  bool model_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> inline_value;
    if (arg.rfind("--", 0) == 0) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        inline_value = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 < argc) return std::string(argv[++i]);
      return std::nullopt;
    };
    auto real = [&](std::optional<double>& target) -> std::optional<int> {
      const auto text = value();
      if (!text) return UsageError(arg + " 需要一个数值");
      const auto number = ParseReal(*text);
      if (!number) return UsageError(arg + " 的值不是数值：" + *text);
      target = number;
      return std::nullopt;
    };
    // A tolerance or maximum step, named in a refusal as the model file names it.
    auto solver_value = [&](std::optional<double>& target,
                            const char* attribute) -> std::optional<int> {
      if (const auto error = real(target)) return error;
      if (const Status fits = CheckSolverValue(attribute, *target); !fits) {
        return UsageError(arg + "：" + fits.message());
      }
      return std::nullopt;
    };
    auto text = [&](std::optional<std::string>& target) -> std::optional<int> {
      const auto v = value();
      if (!v || v->empty()) return UsageError(arg + " 需要一个路径");
      target = v;
      return std::nullopt;
    };
    std::optional<int> error;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("tarn-run %s\n", kVersion);
      return 0;
    } else if (arg == "--app-dir") {
      error = text(options.app_dir);
    } else if (arg == "--start") {
      error = real(options.start);
    } else if (arg == "--end") {
      error = real(options.end);
    } else if (arg == "--step") {
      error = real(options.step);
    } else if (arg == "--solver") {
      const auto name = value();
      if (!name) return UsageError("--solver 需要一个求解器名称");
      options.solver = FindSolver(*name);
      if (!options.solver) {
        return UsageError("--solver 的值不是已知的求解器（" + SolverNameList() + "）：" + *name);
      }
    } else if (arg == "--rtol") {
      error = solver_value(options.rtol, "rtol");
    } else if (arg == "--atol") {
      error = solver_value(options.atol, "atol");
    } else if (arg == "--max-step") {
      error = solver_value(options.max_step, "max_step");
    } else if (arg == "--set") {
      const auto v = value();
      if (!v) return UsageError("--set 需要 NAME=VALUE");
      auto assignment = SplitAssignment(*v);
      if (!assignment) return UsageError("--set 的值应为 NAME=VALUE：" + *v);
      options.parameters.push_back(std::move(*assignment));
    } else if (arg == "--monitor-dir") {
      error = text(options.monitor_dir);
    } else if (arg == "--save-as") {
      error = text(options.save_as);
    } else if (arg == "--diagram") {
      error = text(options.diagram);
      if (!error && !IsSvgPath(*options.diagram)) {
        return UsageError("--diagram 只能写 SVG 图片（扩展名 .svg）：" + *options.diagram);
      }
    } else if (arg == "--no-run" || arg == "--open" || arg == "--colour-curves" ||
               arg == "--check" || arg == "--sort" || arg == "--dash-delayed" || arg == "--stats") {
      if (inline_value) return UsageError(arg + " 不带值");
      if (arg == "--no-run") options.run = false;
      if (arg == "--check") options.check = true;
      if (arg == "--sort") options.sort = true;
      if (arg == "--dash-delayed") options.dash_delayed = true;
      if (arg == "--open") options.open = true;
      if (arg == "--colour-curves") options.colour_curves = true;
      if (arg == "--stats") options.stats = true;
    } else if (arg == "--") {
      if (i + 1 < argc && !model_given) {
        options.model_path = argv[++i];
        model_given = true;
      }
      if (i + 1 < argc) return UsageError("多余的参数：" + std::string(argv[i + 1]));
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("未知选项：" + arg);
    } else if (model_given) {
      return UsageError("只能给出一个模型文件，多余的参数：" + arg);
    } else {
      options.model_path = arg;
      model_given = true;
    }
    if (error) return error;
  }
  if (!model_given) return UsageError("缺少模型文件");
  return std::nullopt;
}

// Outside the run the message must not need the memory that has just run out.
void ShowOutOfMemory() {
  std::fputs(kOutOfMemoryMessage, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  FailWritesPastFileSizeLimit();
  Options options;
  if (const auto exit_code = ParseOptions(argc, argv, options)) return *exit_code;

#if defined(_WIN32)
  const bool terminal = false;
#else
  const bool terminal = isatty(STDERR_FILENO) != 0;
#endif
  StderrFrontend frontend(options.open, terminal, &StopSignal());
  SimModel model;
  SimDatabase database;
  SimEngine engine(model, database);
  SimSettings settings;
  // Running out of memory ends the command with the exit code of the part it happens in.
  int out_of_memory_code = kExitUsage;
  int exit_code = 0;
  try {
    if (LoadModelFile(frontend, options.model_path, model, settings) == 0) return kExitUsage;
    if (options.start) settings.start_time = *options.start;
    if (options.end) settings.end_time = *options.end;
    if (options.step) settings.step_time = *options.step;
    // Set here, they are the model's from now on: --save-as writes them.
    if (options.solver) {
      settings.solver = *options.solver;
      settings.has_solver = true;
    }
    const auto set_value = [](const std::optional<double>& given, double& value, bool& has) {
      if (!given) return;
      value = *given;
      has = true;
    };
    set_value(options.rtol, settings.rtol, settings.has_rtol);
    set_value(options.atol, settings.atol, settings.has_atol);
    set_value(options.max_step, settings.max_step, settings.has_max_step);
    // The same commands as the property dialogs; a parameter that cannot be set runs nothing.
    CommandHistory history;
    for (const auto& [name, value] : options.parameters) {
      if (const Status set = SetParameter(model, history, frontend, name, value); !set) {
        return UsageError(set.message());
      }
    }
    if (options.sort) SortBySignalFlow(model, history);
    if (options.check) {
      options.run = false;
      for (const Finding& finding : CheckModel(model, settings.solver)) {
        std::printf("%s\n", finding.text.c_str());
        if (FailsCheck(finding.kind)) exit_code = kExitRunFailed;
      }
      std::fflush(stdout);
    }

    if (options.run) {
      // From here a signal stops the run after its step, as Cancel does, and what was computed
      // is still written out; before, it ends the program as usual.
      CatchStopSignals();
      // The monitors' data go to their files as the run makes them. A failure to start them
      // is told after the run, as any other failure of the export.
      std::optional<MonitorExport> monitors;
      if (options.monitor_dir) {
        monitors.emplace(model, *options.monitor_dir, options.colour_curves);
        (void)monitors->Start();
        RemoveEmptyFolderOnForcedExit(monitors->made_folder());
      }
      out_of_memory_code = kExitRunFailed;
      const std::string app_dir =
          options.app_dir ? *options.app_dir : FindAppDir(ExecutableDir(argv[0]));
      RunContext context{frontend, app_dir};
      context.model_dir = model.folder;
      const RunOutcome outcome = RunSimulation(engine, settings, context);
      if (outcome != RunOutcome::Complete) exit_code = kExitRunFailed;
      // A run that never began stepping has nothing to tell.
      if (options.stats && outcome != RunOutcome::InitFailed) {
        frontend.ShowMessage(FormatSolverStats(engine.stats));
      }
      out_of_memory_code = kExitUsage;
      // Files of an earlier run stay as they are unless this run has data to replace them.
      if (monitors && outcome == RunOutcome::Complete && engine.steps_done > 0) {
        if (const Status exported = monitors->Commit(); !exported) {
          frontend.ShowMessage(exported.message());
          exit_code = kExitUsage;
        }
      }
      monitors.reset();
      RemoveEmptyFolderOnForcedExit({});
    }
    if (options.diagram) {
      if (const Status written = WriteDiagramSvg(model, *options.diagram, options.dash_delayed);
          !written) {
        frontend.ShowMessage(DiagramFailureMessage(*options.diagram, written.message()));
        exit_code = kExitUsage;
      }
    }
    std::string reason;
    if (options.save_as && SaveModelFile(model, settings, *options.save_as, &reason) == 0) {
      frontend.ShowMessage(SaveFailureMessage(*options.save_as, reason));
      exit_code = kExitUsage;
    }
  } catch (const std::bad_alloc&) {
    ShowOutOfMemory();
    exit_code = out_of_memory_code;
  }
  if (const int sig = StopSignal(); sig != 0) return 128 + sig;
  return exit_code;
}
