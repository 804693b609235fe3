#include "cli/monitor_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "cli/failing_allocation.h"
#include "core/component_type.h"
#include "core/sim_run.h"
#include "core/tarn_output_monitor.h"
#include "support/monitor_samples.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

TEST(MonitorCsv, QuotesWhereNeededAndWritesExactNumbers) {
  RecordingFrontend frontend;
  Tarn_output_monitor monitor;
  for (const char* name : {"a", "b", "c", "d"}) monitor.AddInput(frontend, name, 1001, 0);
  monitor.inputs[0].source = "Sine.y";
  monitor.inputs[1].source = "A,\"B\".y";
  // A line break inside a name must not start a row.
  monitor.inputs[3].source = "x\ny\t<&>.v";
  RecordSamples(monitor, {0, 0.1, 0.30000000000000004}, {{1, 2, 3}, {-0.5, 1e-300, 1.0 / 3}, {0, 0, 0}, {4, 5, 6}});
  EXPECT_EQ(MonitorCsv(monitor),
            "time,Sine.y,\"A,\"\"B\"\".y\",,\"x\ny\t<&>.v\"\r\n"
            "0,1,-0.5,0,4\r\n"
            "0.1,2,1e-300,0,5\r\n"
            "0.30000000000000004,3,0.3333333333333333,0,6\r\n");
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
  RecordSamples(first, {0, 1}, {{0, 1}});
  first.axis_top = 2;
  TempDir dir;
  std::string error;
  ASSERT_TRUE(ExportMonitors(model, dir.File("out"), error)) << error;
  EXPECT_EQ(ReadFile(dir.File("out/a_b.csv")), "time,\r\n0,0\r\n1,1\r\n");
  EXPECT_EQ(ReadFile(dir.File("out/a_b-2.csv")), "time,\r\n");
  const std::string with_data = ReadFile(dir.File("out/a_b.svg"));
  const std::string without = ReadFile(dir.File("out/a_b-2.svg"));
  EXPECT_EQ(with_data, MonitorSvg(first));
  EXPECT_NE(with_data.find("<polyline points=\"60.5,243.5 204.5,146.5\""), std::string::npos);
  EXPECT_NE(without.find(">没有仿真数据</text>"), std::string::npos);
  EXPECT_EQ(without.find("<polyline"), std::string::npos);
}

// Every file of a folder with its contents.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  }
  return files;
}

// Whatever allocation runs out, the export reports it and leaves no file replaced, half
// written or left over, nor a folder it made.
TEST(MonitorExport, RunningOutOfMemoryLeavesTheFolderAsItWas) {
  RecordingFrontend frontend;
  SimModel model;
  for (const char* name : {"A", "B"}) {
    auto& monitor = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, name, {{"x"}}, {});
    RecordSamples(monitor, {0, 0.5, 1}, {{1, -2, 3}});
    monitor.axis_top = 4;
    monitor.axis_bottom = -4;
  }
  TempDir dir;
  const std::string earlier = dir.File("earlier");
  std::filesystem::create_directories(earlier);
  for (const char* name : {"A.csv", "A.svg", "B.csv", "B.svg", "notes.txt"}) {
    std::ofstream(dir.File(std::string("earlier/") + name)) << "old " << name;
  }
  const auto before = FolderContents(earlier);
  for (const std::string& folder : {earlier, dir.File("fresh")}) {
    const auto old = FolderContents(folder);
    long n = 0;
    for (;; ++n) {
      std::string error;
      FailAllocation(n);
      const bool written = ExportMonitors(model, folder, error);
      const bool failed = AllocationFailed();
      FailAllocation(-1);
      if (!failed) {
        ASSERT_TRUE(written) << error;
        break;
      }
      ASSERT_FALSE(written) << folder << " allocation " << n;
      EXPECT_EQ(error, kOutOfMemoryMessage) << n;
      ASSERT_EQ(FolderContents(folder), old) << folder << " allocation " << n;
      ASSERT_EQ(std::filesystem::exists(folder), folder == earlier) << n;
    }
    EXPECT_GT(n, 10);
    const auto after = FolderContents(folder);
    EXPECT_EQ(after.at("A.csv"), "time,\r\n0,1\r\n0.5,-2\r\n1,3\r\n");
    EXPECT_EQ(after.at("B.svg"),
              MonitorSvg(dynamic_cast<Tarn_output_monitor&>(*model.components[1])));
    EXPECT_EQ(after.size(), old.empty() ? 4u : old.size());
  }
  EXPECT_EQ(FolderContents(earlier).at("notes.txt"), before.at("notes.txt"));
}

}  // namespace
}  // namespace tarn::testing
