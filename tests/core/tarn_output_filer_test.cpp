/*
 * Runs small simulation models whose file-output block writes to a temporary folder, then compares
 * the text on disk character by character. Most tests call BuildModel to wire a clock and a
 * constant into the block, run the model through the fixture and read the file back. The date line
 * changes from run to run, so MaskDate replaces it before whole contents are compared. The
 * fixture's model, frontend and file path are shared within a test, and runs append, so a test
 * that wants a fresh file removes the old one first.
 */
#include <regex>

#include "core/component_type.h"
#include "core/tarn_output_filer.h"
#include "core/tarn_sources.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

class FilerTest : public SimFixture {
 protected:
  // A clock and a constant 2.5 feed input "a"; input "b" is unconnected with default -1.25.
  Tarn_output_filer& BuildModel() {
    AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
    auto& k = AddBlock<Tarn_source_const>(model, frontend, kTypeConstant, "K", {}, {"v"});
    k.value = 2.5;
    // The order of the inputs is the order of the columns. The unconnected "b" sits between two
    // connected inputs, so its empty title and its default value have to hold the middle column.
    auto& filer = AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, "F",
                                              {{"a"}, {"b", -1.25}, {"c"}}, {});
    filer.file_name = file;
    Connect(model, "Clock.t", "F.a");
    Connect(model, "K.v", "F.c");
    return filer;
  }

  // Replaces the header's date line, which depends on the clock.
  static std::string MaskDate(const std::string& text) {
    // Follows the written layout exactly, including the missing space after the last colon. A date
    // line in another layout stays unmasked and the comparison fails.
    static const std::regex date(R"( \* \d{4}, \d{2}, \d{2}, \d{2} : \d{2} :\d{2}\r\n)");
    return std::regex_replace(text, date, " * DATE\r\n");
  }

  // Must stay declared before the path below, whose initializer calls it; members are initialized
  // in declaration order.
  TempDir dir;
  std::string file = dir.File("out.txt");
};

// A plain character pointer: adding it to a std::string works, but adding a literal needs the
// std::string(kHeader) conversion used further down.
constexpr const char* kHeader =
    "\r\n/*-----------------------------------*\r\n * DATE\r\n"
    " *-----------------------------------*/\r\n";

TEST_F(FilerTest, WritesHeaderTitlesAndValuesForEachFlagCombination) {
  struct Case {
    bool with_time, with_title;
    std::string body;
  };
  const Case cases[] = {
      {true, true,
       "sim_time\tClock.t\t\tK.v\t\r\n"
       "0.000000\t0.000000\t-1.250000\t2.500000\t\r\n"
       "0.500000\t0.500000\t-1.250000\t2.500000\t\r\n"},
      {false, true,
       "Clock.t\t\tK.v\t\r\n"
       "0.000000\t-1.250000\t2.500000\t\r\n"
       "0.500000\t-1.250000\t2.500000\t\r\n"},
      {true, false,
       "0.000000\t0.000000\t-1.250000\t2.500000\t\r\n"
       "0.500000\t0.500000\t-1.250000\t2.500000\t\r\n"},
      {false, false,
       "0.000000\t-1.250000\t2.500000\t\r\n"
       "0.500000\t-1.250000\t2.500000\t\r\n"},
  };
  auto& filer = BuildModel();
  for (const auto& c : cases) {
    // Runs append to an existing file, so without this the second case would also find the first
    // case's output.
    std::filesystem::remove(file);
    filer.with_time = c.with_time;
    filer.with_title = c.with_title;
    ASSERT_EQ(RunModel({0, 0.5, 0.5}), RunOutcome::Complete);
    EXPECT_EQ(MaskDate(ReadFile(file)), kHeader + c.body) << c.with_time << c.with_title;
  }
  EXPECT_TRUE(frontend.messages.empty());
  // One entry per completed run: the list keeps growing over the four cases, although the file is
  // removed between them.
  EXPECT_EQ(frontend.opened_files, Strings(4, file));
}

TEST_F(FilerTest, EachRunAppendsANewHeader) {
  BuildModel();
  ASSERT_EQ(RunModel({0, 0, 1}), RunOutcome::Complete);
  ASSERT_EQ(RunModel({1, 1, 1}), RunOutcome::Complete);
  const std::string run1 =
      "sim_time\tClock.t\t\tK.v\t\r\n0.000000\t0.000000\t-1.250000\t2.500000\t\r\n";
  const std::string run2 =
      "sim_time\tClock.t\t\tK.v\t\r\n1.000000\t1.000000\t-1.250000\t2.500000\t\r\n";
  EXPECT_EQ(MaskDate(ReadFile(file)), kHeader + run1 + kHeader + run2);
}

TEST_F(FilerTest, DefaultRunWritesThreeHundredAndOneLines) {
  BuildModel();
  ASSERT_EQ(RunModel(), RunOutcome::Complete);
  const std::string text = ReadFile(file);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  // Four header lines (the leading empty one counts), one title line, and the steps from 0 to 3 s:
  // 300 intervals give 301 lines.
  EXPECT_EQ(lines, 4u + 1u + 301u);
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // no bare line feed
  const std::string last = "3.000000\t3.000000\t-1.250000\t2.500000\t\r\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST_F(FilerTest, FileThatCannotBeOpenedStopsTheRunAndIsNotShown) {
  auto& filer = BuildModel();
  filer.file_name = dir.File("missing/folder/out.txt");
  EXPECT_EQ(RunModel(), RunOutcome::RunFailed);
  // The order matters: the block reports its own failure first, then the run reports that it
  // stopped.
  EXPECT_EQ(frontend.messages, (Strings{"创建文件失败", "仿真运行失败"}));
  EXPECT_TRUE(frontend.opened_files.empty());
}

TEST_F(FilerTest, RunFailingAtInitWritesNothing) {
  BuildModel();
  AddBlock(model, frontend, kTypeSine, "NoOutput", {}, {});
  EXPECT_EQ(RunModel(), RunOutcome::InitFailed);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(FilerTest, LinesOfCompletedStepsAreInTheFileWhenALaterStepFails) {
  BuildModel();
  // Fails at its first step, after the filer has written the step's line.
  AddBlock(model, frontend, kTypeSum, "Empty", {}, {"y"});
  EXPECT_EQ(RunModel(), RunOutcome::RunFailed);
  EXPECT_EQ(MaskDate(ReadFile(file)), std::string(kHeader) + "sim_time\tClock.t\t\tK.v\t\r\n" +
                                          "0.000000\t0.000000\t-1.250000\t2.500000\t\r\n");
}

TEST_F(FilerTest, BlockWithoutInputsWritesTheTimeOnly) {
  auto& filer = AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, "F", {}, {});
  filer.file_name = file;
  filer.with_title = 0;
  ASSERT_EQ(RunModel({0, 0, 1}), RunOutcome::Complete);
  EXPECT_EQ(MaskDate(ReadFile(file)), std::string(kHeader) + "0.000000\t\r\n");
}

}  // namespace
}  // namespace tarn::testing
