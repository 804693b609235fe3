#include "cli/monitor_export.h"

#include <gtest/gtest.h>

#include "core/tarn_output_monitor.h"
#include "support/recording_frontend.h"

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

}  // namespace
}  // namespace tarn::testing
