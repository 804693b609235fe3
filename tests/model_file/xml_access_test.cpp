#include "model_file/xml_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

TEST(TextConversions, AcceptWhatFilesHold) {
  EXPECT_EQ(ParseInt32("-17"), -17);
  EXPECT_EQ(ParseInt32(" 42 "), 42);
  EXPECT_EQ(ParseInt32("+5"), 5);
  for (const char* bad : {"", "1.5", "12abc", "99999999999", "x"}) {
    EXPECT_FALSE(ParseInt32(bad)) << bad;
  }
  EXPECT_EQ(ParseReal("0.01"), 0.01);
  EXPECT_EQ(ParseReal("1e-07"), 1e-7);
  EXPECT_EQ(ParseReal("-2.5E3"), -2500);
  EXPECT_EQ(ParseReal("5e-324"), 5e-324);
  EXPECT_EQ(ParseReal("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseReal("-1e-400"), 0.0);
  EXPECT_EQ(ParseReal("-inf"), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*ParseReal("nan")));
  for (const char* bad : {"", "1,5", "abc", "1.0x", "--1"}) EXPECT_FALSE(ParseReal(bad)) << bad;
  for (const char* yes : {"true", "TRUE", "True", "-1", "1"}) EXPECT_EQ(ParseFlag(yes), true);
  for (const char* no : {"false", "FaLsE", "0"}) EXPECT_EQ(ParseFlag(no), false);
  EXPECT_FALSE(ParseFlag("yes"));
}

TEST(AtomicWrite, ReplacesWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir.File("model.msm");
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "first", error));
  ASSERT_TRUE(WriteFileAtomically(path, "second", error));
  EXPECT_EQ(ReadFile(path), "second");

  // A target that cannot be replaced keeps what it holds, and no temporary file stays behind.
  std::filesystem::create_directory(dir.File("folder"));
  EXPECT_FALSE(WriteFileAtomically(dir.File("folder"), "x", error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
  EXPECT_FALSE(WriteFileAtomically(dir.File("model.msm/inside"), "x", error));
  EXPECT_EQ(ReadFile(path), "second");
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);
}

}  // namespace
}  // namespace tarn::testing
