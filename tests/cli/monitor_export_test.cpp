#include "cli/monitor_export.h"

#include <gtest/gtest.h>

#include "core/component_type.h"
#include "core/tarn_output_monitor.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

TEST(MonitorCsv, QuotesWhereNeededAndWritesExactNumbers) {
  RecordingFrontend frontend;
  Tarn_output_monitor monitor;
  for (const char* name : {"a", "b", "c"}) monitor.AddInput(frontend, name, 1001, 0);
  monitor.inputs[0].source = "Sine.y";
  monitor.inputs[1].source = "A,\"B\".y";
  monitor.times = {0, 0.1, 0.30000000000000004};
  monitor.curves = {{1, 2, 3}, {-0.5, 1e-300, 1.0 / 3}, {0, 0, 0}};
  EXPECT_EQ(MonitorCsv(monitor),
            "time,Sine.y,\"A,\"\"B\"\".y\",\r\n"
            "0,1,-0.5,0\r\n"
            "0.1,2,1e-300,0\r\n"
            "0.30000000000000004,3,0.3333333333333333,0\r\n");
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
  first.times = {0, 1};
  first.curves = {{0, 1}};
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

}  // namespace
}  // namespace tarn::testing
