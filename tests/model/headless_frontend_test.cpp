#include "model/headless_frontend.h"

#include <gtest/gtest.h>

#include "model/kind_description.h"
#include "model/tarn_component.h"

namespace tarn::testing {
namespace {

// The least a headless frontend writes: where its messages and questions go.
class NotingFrontend : public HeadlessFrontend {
 public:
  void ShowMessage(const std::string& text) override { texts.push_back("message: " + text); }
  std::vector<std::string> texts;

 protected:
  void Unanswered(const std::string& text) override { texts.push_back("question: " + text); }
};

// Nobody is there to answer: every question is cancelled, and the frontend still hears each
// one's text, in order with its messages.
TEST(HeadlessFrontend, CancelsEveryQuestionAndHearsItsText) {
  NotingFrontend frontend;
  Messages& messages = frontend;
  messages.ShowMessage("a");
  EXPECT_FALSE(messages.AskOkCancel("b"));
  EXPECT_EQ(messages.AskOkCancelAll("c", "全部"), Answer::Cancel);
  EXPECT_EQ(messages.AskYesNoCancel("d"), Answer::Cancel);
  EXPECT_FALSE(messages.AskYesNo("e", true));
  messages.SetStatusText("f");
  EXPECT_EQ(frontend.texts, (std::vector<std::string>{"message: a", "question: b", "question: c",
                                                      "question: d", "question: e"}));
}

// Dialogs and file dialogs answer as if cancelled, and a run goes on to its end.
TEST(HeadlessFrontend, CancelsEveryDialogAndNeverStopsARun) {
  NotingFrontend frontend;
  SettingsEditor& editor = frontend;
  EXPECT_FALSE(editor.EditSettings(KindDescription{}, {{"A", 1.0}}).has_value());
  EXPECT_FALSE(editor.EditSimSettings({}).has_value());
  TarnComponent block;
  EXPECT_FALSE(editor.EditComponentDefinition({"B", "b.so", "f", ""}, block).has_value());
  EXPECT_FALSE(editor.EditVariable({"输入变量", "u", "double", 0}).has_value());

  FilesAndWindows& files = frontend;
  EXPECT_FALSE(files.AskOpenPath({"模型文件(*.msm)|*.msm||", "", "", false}).has_value());
  EXPECT_FALSE(files.AskSavePath({"模型文件(*.msm)|*.msm||", "msm", "a", true}).has_value());
  files.OpenInAssociatedApp("/nonexistent/result.txt");

  RunProgress& progress = frontend;
  progress.OnRunStart({});
  EXPECT_TRUE(progress.OnRunStep(0.5));
  progress.OnRunEnd();
  EXPECT_TRUE(frontend.texts.empty());
}

}  // namespace
}  // namespace tarn::testing
