#include "cli/stderr_frontend.h"

#include <gtest/gtest.h>

#include "sim/result_file.h"
#include "support/scoped_env.h"

namespace tarn::testing {
namespace {

// The batch runner prints its messages one to a line and cancels questions and dialogs
// without printing them.
TEST(StderrFrontend, PrintsMessagesAndCancelsQuestionsSilently) {
  StderrFrontend frontend(false, false);
  ::testing::internal::CaptureStderr();
  frontend.ShowMessage("仿真初始化失败");
  const bool ok = frontend.AskOkCancel("确定？");
  const Answer all = frontend.AskOkCancelAll("覆盖？", "全部");
  const Answer save = frontend.AskYesNoCancel("保存？");
  const bool yes = frontend.AskYesNo("删除？", true);
  const bool edited = frontend.EditSimSettings({}).has_value();
  const bool chosen =
      frontend.AskSavePath({"文本文件(*.txt)|*.txt||", "txt", "", true}).has_value();
  frontend.OpenInAssociatedApp("/nonexistent/result.txt");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "仿真初始化失败\n");
  EXPECT_FALSE(ok);
  EXPECT_EQ(all, Answer::Cancel);
  EXPECT_EQ(save, Answer::Cancel);
  EXPECT_FALSE(yes);
  EXPECT_FALSE(edited);
  EXPECT_FALSE(chosen);
}

// Without an opener the note is one line, whatever the file's name holds.
TEST(StderrFrontend, NoOpenerIsOneLineForAnyName) {
  const ScopedEnv path("PATH", "");
  StderrFrontend frontend(true, false);
  ::testing::internal::CaptureStderr();
  frontend.OpenInAssociatedApp("/tmp/a\nb\r.txt");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), NoOpenerMessage("/tmp/a b .txt") + "\n");
}

}  // namespace
}  // namespace tarn::testing
