#include "cli/monitor_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "draw/monitor_csv.h"
#include "kinds/tarn_output_filer.h"
#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"
#include "model_file/model_reader.h"
#include "sim/sim_database.h"
#include "sim/sim_engine.h"
#include "sim/sim_run.h"
#include "support/failing_allocation.h"
#include "support/model_builder.h"
#include "support/monitor_samples.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

// What a run does to a monitor: starts its record, then steps it at `times` with `curves`.
void StepMonitor(Tarn_output_monitor& monitor, const std::vector<double>& times,
                 const std::vector<std::vector<double>>& curves) {
  monitor.record.Reset(curves.size());
  std::vector<double> row(curves.size());
  for (std::size_t k = 0; k < times.size(); ++k) {
    // `curves` holds one list per input, while Step takes one value per input, so column k is
    // gathered here. Each curve needs at least as many values as `times`, or this reads past its
    // end.
    for (std::size_t i = 0; i < curves.size(); ++i) row[i] = curves[i][k];
    monitor.Step(times[k], 0, row.data(), nullptr);
  }
}

// Every file of a folder with its contents.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> files;
  // directory_iterator would throw on a missing folder. A missing and an empty folder give the
  // same empty map, so callers that care also check fs::exists.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  }
  return files;
}

TEST(MonitorCsv, QuotesWhereNeededAndWritesExactNumbers) {
  RecordingFrontend frontend;
  Tarn_output_monitor monitor;
  monitor.DefineName("M");
  for (const char* name : {"a", "b", "c", "d"}) monitor.AddInput(nullptr, frontend, name, 1001, 0);
  monitor.SetInputSource(0, "Sine.y");
  monitor.SetInputSource(1, "A,\"B\".y");
  // A line break inside a name must not start a row.
  monitor.SetInputSource(3, "x\ny\t<&>.v");
  RecordSamples(monitor, {0, 0.1, 0.30000000000000004},
                {{1, 2, 3}, {-0.5, 1e-300, 1.0 / 3}, {0, 0, 0}, {4, 5, 6}});
  EXPECT_EQ(MonitorCsv(monitor),
            "time,Sine.y,\"A,\"\"B\"\".y\",M.c,\"x\ny\t<&>.v\"\r\n"
            "0,1,-0.5,0,4\r\n"
            "0.1,2,1e-300,0,5\r\n"
            "0.30000000000000004,3,0.3333333333333333,0,6\r\n");
}

// A spreadsheet runs a field that begins with = + - or @ as a formula: such a field gets a
// leading quote, unless it is a number as the rows write numbers.
TEST(MonitorCsv, HeaderFieldsThatWouldRunAsFormulasAreQuoted) {
  const struct {
    const char* source;
    const char* field;
  } cases[] = {
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"+A1.y", "'+A1.y"},
      {"-x.y", "'-x.y"},
      {"@SUM(A1).y", "'@SUM(A1).y"},
      {"-", "'-"},
      {"=a,b.y", "\"'=a,b.y\""},
      {"=\"q\".y", "\"'=\"\"q\"\".y\""},
      {"-1.5", "-1.5"},
      {"-inf", "-inf"},
      {"-1e-300", "-1e-300"},
      {"-1.50", "'-1.50"},  // not the rows' form of the number
      {"+1", "'+1"},
      {"a=b.y", "a=b.y"},
      {"", "Curves.a"},  // nothing feeds it: its own port reference
  };
  RecordingFrontend frontend;
  Tarn_output_monitor monitor;
  monitor.DefineName("Curves");
  monitor.AddInput(nullptr, frontend, "a", 1001, 0);
  for (const auto& c : cases) {
    monitor.SetInputSource(0, c.source);
    EXPECT_EQ(MonitorCsvHeader(monitor), std::string("time,") + c.field + "\r\n") << c.source;
  }
  monitor.DefineName("-M");
  monitor.SetInputSource(0, "");
  EXPECT_EQ(MonitorCsvHeader(monitor), "time,'-M.a\r\n");
}

TEST(MonitorCsv, FileNamesStayInsideTheirFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"Curves", "Curves"}, {"../up", ".._up"}, {"a/b\\c", "a_b_c"},
      {"..", "_.."},        {"", "_"},          {"曲线 1", "曲线 1"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(SafeFileName(name), file) << name;
}

TEST(MonitorExport, CsvAndSvgOfOneBlockShareTheirName) {
  RecordingFrontend frontend;
  SimModel model;
  auto& first = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "a/b", {{"x"}}, {});
  AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "a_b", {{"x"}}, {});
  TempDir dir;
  MonitorExport out(model, dir.File("out"));
  const Status started = out.Start();
  ASSERT_TRUE(started) << started.message();
  StepMonitor(first, {0, 1}, {{0, 1}});
  const Status committed = out.Commit();
  ASSERT_TRUE(committed) << committed.message();
  EXPECT_EQ(ReadFile(dir.File("out/a_b.csv")), "time,a/b.x\r\n0,0\r\n1,1\r\n");
  EXPECT_EQ(ReadFile(dir.File("out/a_b-2.csv")), "time,a_b.x\r\n");
  const std::string with_data = ReadFile(dir.File("out/a_b.svg"));
  const std::string without = ReadFile(dir.File("out/a_b-2.svg"));
  EXPECT_EQ(with_data, MonitorSvg(first));
  EXPECT_NE(with_data.find("<polyline points=\"60.5,243.5 204.5,146.5\""), std::string::npos);
  EXPECT_NE(without.find(">没有仿真数据</text>"), std::string::npos);
  EXPECT_EQ(without.find("<polyline"), std::string::npos);
}

// The batch runner's pictures are the window's: a long run's time in an exponent, a flat
// signal on its value plus and minus a tenth.
TEST(MonitorExport, PicturesLabelLongRunsAndFlatSignalsAsTheWindowDoes) {
  RecordingFrontend frontend;
  SimModel model;
  auto& monitor = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"x"}}, {});
  TempDir dir;
  MonitorExport out(model, dir.File("out"));
  ASSERT_TRUE(out.Start());
  StepMonitor(monitor, {0, 50000, 100000}, {{5, 5, 5}});
  ASSERT_TRUE(out.Commit());
  const std::string svg = ReadFile(dir.File("out/M.svg"));
  EXPECT_EQ(svg, MonitorSvg(monitor));
  for (const char* label :
       {">0.000s</text>", ">1.00e+05s</text>", ">4.500</text>", ">5.500</text>"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
}

// The files written while a run goes hold exactly what the record holds after it, including
// values that are not finite, and the pictures are drawn from the record as asked.
TEST(MonitorExport, StreamedFilesMatchTheRecordOfTheRun) {
  struct Case {
    std::string model;
    double end_factor;  // 1: the model's own end time
  };
  const Case cases[] = {
      {"bundled_library.msm", 1}, {"feedback_delay.msm", 1},   {"sine_cosine_sum.msm", 1},
      {"step_response.msm", 1},   {"feedback_delay.msm", 997}, {"sine_cosine_sum.msm", 31},
  };
  TempDir dir;
  // Result files of the examples land in the test folder.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  const std::string app_dir = fs::path(TARN_RUN).parent_path().string();
  for (const auto& c : cases) {
    for (const bool colour : {false, true}) {
      const std::string label = c.model + " x" + std::to_string(c.end_factor);
      RecordingFrontend frontend;
      SimModel model;
      SimSettings settings;
      ASSERT_EQ(
          LoadModelFile(frontend, std::string(TARN_EXAMPLES) + "/" + c.model, model, settings), 1);
      settings.end_time =
          settings.start_time + (settings.end_time - settings.start_time) * c.end_factor;
      SimDatabase database;
      SimEngine engine(model, database);
      fs::remove_all(dir.File("out"));
      MonitorExport out(model, dir.File("out"), colour);
      const Status started = out.Start();
      ASSERT_TRUE(started) << started.message();
      ASSERT_EQ(RunSimulation(engine, settings, RunContext{frontend, app_dir}),
                RunOutcome::Complete)
          << label;
      const Status committed = out.Commit();
      ASSERT_TRUE(committed) << committed.message();
      std::size_t monitors = 0;
      for (const auto& block : model.components) {
        const auto* monitor = dynamic_cast<const Tarn_output_monitor*>(block.get());
        if (monitor == nullptr) continue;
        ++monitors;
        ASSERT_EQ(monitor->record.size(), static_cast<std::size_t>(engine.steps_done)) << label;
        const std::string base = dir.File("out/" + SafeFileName(monitor->name()));
        EXPECT_EQ(ReadFile(base + ".csv"), MonitorCsv(*monitor)) << label;
        EXPECT_EQ(ReadFile(base + ".svg"), MonitorSvg(*monitor, colour)) << label;
      }
      EXPECT_GT(monitors, 0u) << label;
    }
  }
  fs::current_path(previous);

  RecordingFrontend frontend;
  SimModel model;
  auto& monitor =
      AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"a"}, {"b"}}, {});
  monitor.SetInputSource(0, "x,\"y\".a");
  MonitorExport out(model, dir.File("special"));
  const Status started = out.Start();
  ASSERT_TRUE(started) << started.message();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  StepMonitor(monitor, {0, 1e-320, 0.30000000000000004, 1e300},
              {{nan, kInf, -kInf, -0.0}, {5e-324, -1.7976931348623157e308, 1.0 / 3, 2.5}});
  const Status committed = out.Commit();
  ASSERT_TRUE(committed) << committed.message();
  EXPECT_EQ(ReadFile(dir.File("special/M.csv")), MonitorCsv(monitor));
  EXPECT_EQ(ReadFile(dir.File("special/M.csv")),
            "time,\"x,\"\"y\"\".a\",M.b\r\n"
            "0,nan,5e-324\r\n"
            "1e-320,inf,-1.7976931348623157e+308\r\n"
            "0.30000000000000004,-inf,0.3333333333333333\r\n"
            "1e+300,-0,2.5\r\n");
}

// A folder that cannot be made, and a file system that refuses to take more during the run:
// the run goes on, the export says why, and nothing is replaced or left behind.
TEST(MonitorExport, FailuresLeaveTheFolderAsItWas) {
  RecordingFrontend frontend;
  SimModel model;
  auto& monitor = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"x"}}, {});
  TempDir dir;
  std::ofstream(dir.File("plain")) << "a file";
  {
    MonitorExport out(model, dir.File("plain"));
    const Status started = out.Start();
    EXPECT_FALSE(started);
    EXPECT_EQ(started.message(), "无法创建文件夹：" + dir.File("plain"));
    StepMonitor(monitor, {0, 1}, {{0, 1}});
    const Status later = out.Commit();
    EXPECT_FALSE(later);
    EXPECT_EQ(later.message(), started.message());
    EXPECT_EQ(ReadFile(dir.File("plain")), "a file");
  }

  const std::string earlier = dir.File("earlier");
  fs::create_directories(earlier);
  std::ofstream(earlier + "/M.csv") << "old data";
  std::ofstream(earlier + "/M.svg") << "old picture";
  const auto before = FolderContents(earlier);
  std::vector<double> times, values;
  for (int k = 0; k < 20000; ++k) {
    times.push_back(k * 0.001);
    values.push_back(std::sin(k * 0.001));
  }
  for (const std::string& folder : {earlier, dir.File("fresh")}) {
    MonitorExport out(model, folder);
    const Status started = out.Start();
    ASSERT_TRUE(started) << started.message();
    // Files may grow to 16 KiB only, as on a disk that fills; the signal that would end the
    // program is ignored, so the write fails instead.
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    limit.rlim_cur = 16 << 10;
    setrlimit(RLIMIT_FSIZE, &limit);
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    StepMonitor(monitor, times, {values});
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(monitor.record.size(), times.size());
    const Status committed = out.Commit();
    EXPECT_FALSE(committed);
    EXPECT_EQ(committed.message(), "无法写入文件：" + folder + "/M.csv（File too large）");
    EXPECT_EQ(FolderContents(folder), folder == earlier ? before : decltype(before){});
    EXPECT_EQ(fs::exists(folder), folder == earlier);
  }
}

// Whatever allocation runs out, before, during or after the run, the export reports it (or the
// run fails) and leaves no file replaced, half written or left over, nor a folder it made. A
// record that gives up a sample for want of memory does not cost the file that sample.
TEST(MonitorExport, RunningOutOfMemoryLeavesTheFolderAsItWas) {
  RecordingFrontend frontend;
  SimModel model;
  for (const char* name : {"A", "B"}) {
    AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, name, {{"x"}}, {});
  }
  const auto expected_csv = [](const std::string& block) {
    return "time," + block + ".x\r\n0,1\r\n0.5,-2\r\n1,3\r\n";
  };
  TempDir dir;
  const std::string earlier = dir.File("earlier");
  fs::create_directories(earlier);
  for (const char* name : {"A.csv", "A.svg", "B.csv", "B.svg", "notes.txt"}) {
    std::ofstream(dir.File(std::string("earlier/") + name)) << "old " << name;
  }
  const auto before = FolderContents(earlier);
  for (const std::string& folder : {earlier, dir.File("fresh")}) {
    const auto old = FolderContents(folder);
    const auto restore = [&] {
      fs::remove_all(folder);
      if (folder != earlier) return;
      fs::create_directories(folder);
      for (const auto& [name, text] : old) std::ofstream(folder + "/" + name) << text;
    };
    long n = 0;
    for (;; ++n) {
      Status exported;
      bool written = false;
      bool run_failed = false;
      FailAllocation(n);
      // An allocation that fails outside the export fails the command, which then commits
      // nothing.
      try {
        MonitorExport out(model, folder);
        exported = out.Start();
        try {
          for (const auto& block : model.components) {
            StepMonitor(dynamic_cast<Tarn_output_monitor&>(*block), {0, 0.5, 1}, {{1, -2, 3}});
          }
        } catch (const std::bad_alloc&) {
          run_failed = true;
        }
        if (!run_failed) {
          exported = out.Commit();
          written = exported.ok();
        }
      } catch (const std::bad_alloc&) {
        run_failed = true;
      }
      const bool failed = AllocationFailed();
      FailAllocation(-1);
      if (written) {
        const auto after = FolderContents(folder);
        EXPECT_EQ(after.at("A.csv"), expected_csv("A")) << n;
        EXPECT_EQ(after.at("B.csv"), expected_csv("B")) << n;
        EXPECT_EQ(after.at("B.svg"),
                  MonitorSvg(dynamic_cast<Tarn_output_monitor&>(*model.components[1])));
        EXPECT_EQ(after.size(), old.empty() ? 4u : old.size());
        if (!failed) break;
        restore();
        continue;
      }
      ASSERT_TRUE(failed) << exported.message();
      if (!run_failed) {
        EXPECT_EQ(exported.message(), kOutOfMemoryMessage) << n;
      }
      ASSERT_EQ(FolderContents(folder), old) << folder << " allocation " << n;
      ASSERT_EQ(fs::exists(folder), folder == earlier) << n;
    }
    EXPECT_GT(n, 10);
  }
  EXPECT_EQ(FolderContents(earlier).at("notes.txt"), before.at("notes.txt"));
}

}  // namespace
}  // namespace tarn::testing
