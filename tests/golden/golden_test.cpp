#include <gtest/gtest.h>

#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

const std::string kGolden = TARN_FIXTURES "/golden";

// Drops the lines that carry the time of writing: the file's CreateTime, the result file's
// stamp between its two rules.
std::string WithoutTimes(const std::string& text) {
  std::string kept;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + at, end - at);
    if (line.find("CreateTime=") == std::string_view::npos && !line.starts_with(" * 2")) {
      kept.append(line);
    }
    at = end;
  }
  return kept;
}

// A model of every built-in kind and a block of the bundled library, its saved file, result
// file and monitor pictures and data, as a build before any rearrangement made them: whatever
// moves inside, these bytes stay.
TEST(Golden, EveryKindSavesRunsAndDrawsByteForByteAsBefore) {
  TempDir dir;
  const auto result = RunProcess(
      {TARN_RUN, "--monitor-dir", "monitors", "--save-as", "saved.msm", kGolden + "/model.msm"},
      dir.path().string());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(WithoutTimes(ReadFile(dir.File("saved.msm"))),
            WithoutTimes(ReadFile(kGolden + "/model.msm")));
  const std::string written = ReadFile(dir.File("golden_result.txt"));
  EXPECT_EQ(WithoutTimes(written), WithoutTimes(ReadFile(kGolden + "/golden_result.txt")));
  EXPECT_EQ(written.size(), ReadFile(kGolden + "/golden_result.txt").size());
  for (const char* file : {"Curves.csv", "Curves.svg"}) {
    EXPECT_EQ(ReadFile(dir.File(std::string("monitors/") + file)), ReadFile(kGolden + "/" + file))
        << file;
  }
}

}  // namespace
}  // namespace tarn::testing
