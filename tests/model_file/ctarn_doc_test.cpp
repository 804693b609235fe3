#include "model_file/ctarn_doc.h"

#include <filesystem>

#include <sys/stat.h>

#include "kinds/tarn_data_file.h"
#include "kinds/tarn_output_filer.h"
#include "model/component_type.h"
#include "model/model_commands.h"
#include "model_file/model_writer.h"
#include "model_file/run_consent.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

class DocTest : public ::testing::Test {
 protected:
  DocTest() {
    doc.on_model_replaced = [this] { ++repaints; };
    doc.on_file_recorded = [this](const std::string& path) { recorded.push_back(path); };
  }
  // Adds a clock as the user does: an edit, so the model is then modified.
  void AddClock(const std::string& name = "Clock") {
    SimModel scratch;
    AddBlock(scratch, frontend, kTypeClock, name, {}, {"t"});
    std::vector<std::unique_ptr<TarnComponent>> blocks;
    blocks.push_back(scratch.TakeComponent(0));
    AddBlocks(model, history, std::move(blocks));
  }
  // Any edit will do; the end time is one the tests never check.
  void Edit() {
    SimSettings changed = settings;
    changed.end_time += 1;
    SetSimSettings(settings, history, changed);
  }
  // A model file with one block named `name` and the given end time.
  std::string OtherFile(const std::string& name, double end) {
    SimModel other;
    AddBlock(other, frontend, kTypeConstant, name, {}, {"y"});
    const std::string path = dir.File(name + ".msm");
    EXPECT_EQ(SaveModelFile(other, {0, end, 0.5}, path), 1);
    return path;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& block : model.components) names.push_back(block->name());
    return names;
  }

  TempDir dir;
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  CommandHistory history;
  // Declared after the members it is given, since members are initialised in the order of
  // declaration.
  CtarnDoc doc{model, settings, history, frontend};
  int repaints = 0;
  Strings recorded;
};

TEST_F(DocTest, SaveAndNewDoNothingWithoutBlocksButSaveAsDoes) {
  doc.OnFileSave();
  doc.OnFileNew();
  EXPECT_TRUE(frontend.questions.empty() && frontend.file_requests.empty());
  frontend.path_answers = {dir.File("empty.msm")};
  doc.OnFileSaveAs();
  EXPECT_TRUE(std::filesystem::exists(dir.File("empty.msm")));
  EXPECT_EQ(doc.model_path, dir.File("empty.msm"));
}

TEST_F(DocTest, SaveAsksForAFileOnceAndRecordsIt) {
  AddClock();
  Edit();
  // Three saves, two dialogs: the first is cancelled, the second yields a.msm, and the third finds
  // a path already set. Only the two that wrote a file are recorded.
  frontend.path_answers = {std::nullopt, dir.File("a.msm")};
  doc.OnFileSave();  // cancelled
  EXPECT_TRUE(doc.model_path.empty());
  EXPECT_TRUE(doc.IsModified());
  doc.OnFileSave();
  doc.OnFileSave();  // no dialog now
  EXPECT_EQ(frontend.file_requests.size(), 2u);
  EXPECT_EQ(frontend.file_requests[0].filter, "多学科模型(*.msm)|*.msm||");
  EXPECT_EQ(frontend.file_requests[0].default_ext, "msm");
  EXPECT_TRUE(frontend.file_requests[0].overwrite_prompt);
  EXPECT_EQ(doc.model_path, dir.File("a.msm"));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(recorded, Strings(2, dir.File("a.msm")));
  EXPECT_TRUE(frontend.messages.empty());
}

TEST_F(DocTest, NewFollowsTheAnswer) {
  settings = {1, 2, 0.5};
  AddClock();
  // Cancel stops at the question. Yes goes on to the save dialog, and cancelling that must also
  // keep the model.
  frontend.yes_no_cancel_answers = {Answer::Cancel, Answer::Yes};
  frontend.path_answers = {std::nullopt};
  doc.OnFileNew();  // cancel
  doc.OnFileNew();  // yes, then cancel in the save dialog: kept
  EXPECT_EQ(Names(), Strings{"Clock"});

  doc.model_path = dir.File("current.msm");
  frontend.yes_no_cancel_answers = {Answer::Yes};
  doc.OnFileNew();  // saves to the current file without a dialog
  EXPECT_TRUE(std::filesystem::exists(dir.File("current.msm")));
  EXPECT_TRUE(model.components.empty());
  EXPECT_TRUE(doc.model_path.empty());
  EXPECT_EQ(settings, (SimSettings{1, 2, 0.5}));
  // The one request is the cancelled dialog from above; saving to current.msm added none.
  EXPECT_EQ(frontend.file_requests.size(), 1u);
  EXPECT_EQ(frontend.questions, Strings(3, "是否保存当前模型？"));
  EXPECT_TRUE(frontend.messages.empty());
  EXPECT_EQ(repaints, 1);

  AddClock();
  frontend.yes_no_cancel_answers = {Answer::No};
  doc.OnFileNew();
  EXPECT_TRUE(model.components.empty());
}

TEST_F(DocTest, OpenReplacesTheModelOnlyWhenTheFileWasRead) {
  const std::string other = OtherFile("Other", 9);
  AddClock();
  doc.model_path = "old.msm";
  // No, then Cancel in the open dialog: nothing is lost.
  frontend.yes_no_cancel_answers = {Answer::No, Answer::No};
  // garbage.msm is made a directory below, so it exists but cannot be read as a file. The two
  // opens each use one answer from both queues.
  frontend.path_answers = {std::nullopt, dir.File("garbage.msm")};
  doc.OnFileOpen();
  EXPECT_EQ(Names(), Strings{"Clock"});
  // An unreadable file: its message, and the model as it was.
  std::filesystem::create_directory(dir.File("garbage.msm"));
  doc.OnFileOpen();
  EXPECT_EQ(Names(), Strings{"Clock"});
  EXPECT_EQ(doc.model_path, "old.msm");
  ASSERT_EQ(frontend.messages.size(), 1u);
  // rfind with position 0 matches only at the start, so this tests for a prefix and leaves the
  // reason open.
  EXPECT_EQ(frontend.messages[0].rfind("加载模型文件失败\n", 0), 0u);

  // Yes with no file and Cancel in the save dialog: no open dialog follows.
  doc.model_path.clear();
  frontend.messages.clear();
  frontend.file_requests.clear();
  frontend.yes_no_cancel_answers = {Answer::Yes};
  frontend.path_answers = {std::nullopt};
  doc.OnFileOpen();
  EXPECT_EQ(frontend.file_requests.size(), 1u);
  EXPECT_EQ(Names(), Strings{"Clock"});

  // Yes, saved, confirmed; then the file is read.
  frontend.yes_no_cancel_answers = {Answer::Yes};
  // The first path answers the save dialog, the second the open dialog, which pins their order.
  frontend.path_answers = {dir.File("mine.msm"), other};
  Edit();
  doc.OnFileOpen();
  EXPECT_EQ(frontend.messages, Strings{"模型保存完毕"});
  EXPECT_TRUE(std::filesystem::exists(dir.File("mine.msm")));
  EXPECT_EQ(Names(), Strings{"Other"});
  EXPECT_EQ(settings.end_time, 9);
  EXPECT_EQ(doc.model_path, other);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(recorded, (Strings{dir.File("mine.msm"), other}));
}

TEST_F(DocTest, FailedSaveStopsTheCommand) {
  AddClock();
  const std::string bad = dir.File("missing/folder/x.msm");
  doc.model_path = bad;
  frontend.yes_no_cancel_answers = {Answer::Yes, Answer::Yes};
  doc.OnFileNew();
  // This answer must stay unused: the failed save ends the command before the open dialog.
  frontend.path_answers = {OtherFile("Other", 9)};
  doc.OnFileOpen();
  EXPECT_EQ(frontend.messages,
            Strings(2, "保存模型文件失败\n" + bad + "\nNo such file or directory"));
  EXPECT_EQ(Names(), Strings{"Clock"});
  EXPECT_EQ(frontend.file_requests.size(), 0u);
}

TEST_F(DocTest, OpenPathAsksFirstAndCloseAsksOnlyWhenChanged) {
  const std::string other = OtherFile("Other", 4);
  AddClock();
  frontend.yes_no_cancel_answers = {Answer::Cancel, Answer::No};
  EXPECT_FALSE(doc.OpenPath(other));
  EXPECT_TRUE(doc.OpenPath(other));
  EXPECT_EQ(Names(), Strings{"Other"});

  EXPECT_TRUE(doc.CanClose());  // just loaded: no question
  EXPECT_EQ(frontend.questions.size(), 2u);
  Edit();
  // Cancel forbids closing. No allows it without saving, so the document is still modified and the
  // third call asks again.
  frontend.yes_no_cancel_answers = {Answer::Cancel, Answer::No, Answer::Yes};
  EXPECT_FALSE(doc.CanClose());
  EXPECT_TRUE(doc.CanClose());
  EXPECT_TRUE(doc.CanClose());  // Yes: saved to the file it came from
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(frontend.file_requests.empty());
}

// A saved model with a library loaded by its own path and a result file named `result_file`.
class RunConsentTest : public DocTest {
 protected:
  // library_type becomes the type of the block. The tests use 0 with a library given by path and 1
  // with the bundled tarn_blocks.so. The model goes into a subfolder so that a result file can lie
  // beside it or outside.
  std::string ModelWith(const std::string& library, const std::string& result_file,
                        std::int32_t library_type = 0) {
    SimModel other;
    auto& lib = AddBlock(other, frontend, library_type, "Lib", {{"u"}}, {"y"});
    lib.dll_path = library;
    lib.function_name = "f";
    auto& filer = AddBlock<Tarn_output_filer>(other, frontend, kTypeFileOutput, "Out", {{"a"}}, {});
    filer.file_name = result_file;
    std::filesystem::create_directories(dir.File("models"));
    const std::string path = dir.File("models/m.msm");
    EXPECT_EQ(SaveModelFile(other, {}, path), 1);
    return path;
  }
  // Index 1 because ModelWith adds the library block first; a wrong type would throw
  // std::bad_cast.
  Tarn_output_filer& Filer() { return dynamic_cast<Tarn_output_filer&>(*model.components[1]); }
};

TEST_F(RunConsentTest, AFileNamingCodeOrFilesElsewhereAsksOnceUntilClosed) {
  const std::string outside = dir.File("elsewhere.txt");
  ASSERT_TRUE(doc.OpenPath(ModelWith("/usr/lib/libx.so", outside)));
  const std::string question =
      "此模型将加载以下动态链接库或写入以下文件：\n/usr/lib/libx.so\n" + outside + "\n是否继续？";
  frontend.yes_no_answers = {false};
  EXPECT_FALSE(doc.ConfirmRun());
  // A refusal is not remembered, a consent is: three calls give two questions.
  frontend.yes_no_answers = {true};
  EXPECT_TRUE(doc.ConfirmRun());
  EXPECT_TRUE(doc.ConfirmRun());
  EXPECT_EQ(frontend.questions, (Strings{question, question}));

  // Opening the file again is a new document: it asks again.
  frontend.questions.clear();
  // Answers the question whether to save the current model, which OpenPath asks before it replaces
  // the blocks.
  frontend.yes_no_cancel_answers = {Answer::No};
  ASSERT_TRUE(doc.OpenPath(ModelWith("/usr/lib/libx.so", outside)));
  frontend.questions.clear();
  // No answer is queued here, and the frontend then answers no.
  EXPECT_FALSE(doc.ConfirmRun());
  EXPECT_EQ(frontend.questions, (Strings{question}));
}

TEST_F(RunConsentTest, WhatStaysInsideOrWhatTheUserTypedNeverAsks) {
  // A bundled library and a result file beside the model.
  ASSERT_TRUE(doc.OpenPath(ModelWith("tarn_blocks.so", dir.File("models/out.txt"), 1)));
  EXPECT_TRUE(doc.ConfirmRun());
  // A file the user typed into the dialog after opening.
  Filer().file_name = dir.File("chosen.txt");
  doc.ConsentToTyped(EntriesOf(Filer(), ""));
  EXPECT_TRUE(doc.ConfirmRun());
  EXPECT_TRUE(frontend.questions.empty());

  // A document begun with New, and a library typed into it.
  frontend.yes_no_cancel_answers = {Answer::No};
  doc.OnFileNew();
  frontend.questions.clear();
  auto& lib = AddBlock(model, frontend, 0, "Lib", {}, {"y"});
  lib.dll_path = "/usr/lib/libx.so";
  doc.ConsentToTyped(EntriesOf(lib, ""));
  EXPECT_TRUE(doc.ConfirmRun());
  EXPECT_TRUE(frontend.questions.empty());
}

// A data file is read from the model's folder by a relative name, wherever the current folder
// is; one outside it asks, in a question that says files are read, until agreed to or typed.
TEST_F(RunConsentTest, DataFilesBeyondTheModelsFolderAsk) {
  ASSERT_TRUE(doc.OpenPath(ModelWith("tarn_blocks.so", dir.File("models/out.txt"), 1)));
  EXPECT_EQ(model.folder, dir.File("models"));
  auto& data = AddBlock<Tarn_source_data_file>(model, frontend, kTypeDataFile, "D", {}, {"y"});
  data.path = "in.csv";
  EXPECT_TRUE(doc.ConfirmRun());
  data.path = "../in.csv";
  frontend.yes_no_answers = {false};
  EXPECT_FALSE(doc.ConfirmRun());
  EXPECT_EQ(frontend.questions, Strings{"此模型将加载以下动态链接库、读取或写入以下文件：\n" +
                                        dir.File("in.csv") + "\n是否继续？"});
  data.path = dir.File("typed.csv");
  doc.ConsentToTyped(EntriesOf(data, model.folder));
  EXPECT_TRUE(doc.ConfirmRun());
  EXPECT_EQ(frontend.questions.size(), 1u);
}

// Whatever put an entry into the model (a paste, a drop, a file), what nobody agreed to asks,
// and an answer covers exactly what it listed.
TEST_F(RunConsentTest, EveryEntryNotAgreedToAsksHoweverItCame) {
  ASSERT_TRUE(doc.OpenPath(ModelWith("/usr/lib/liba.so", dir.File("models/out.txt"))));
  frontend.yes_no_answers = {true};
  EXPECT_TRUE(doc.ConfirmRun());
  auto& pasted = AddBlock(model, frontend, 0, "B", {}, {"y"});
  pasted.dll_path = "/usr/lib/libb.so";
  Filer().file_name = dir.File("elsewhere.txt");
  frontend.yes_no_answers = {false};
  EXPECT_FALSE(doc.ConfirmRun());
  frontend.yes_no_answers = {true};
  EXPECT_TRUE(doc.ConfirmRun());
  EXPECT_TRUE(doc.ConfirmRun());
  const std::string second = "此模型将加载以下动态链接库或写入以下文件：\n" +
                             dir.File("elsewhere.txt") + "\n/usr/lib/libb.so\n是否继续？";
  ASSERT_EQ(frontend.questions.size(), 3u);
  EXPECT_EQ(frontend.questions[1], second);
  EXPECT_EQ(frontend.questions[2], second);

  // A model not saved yet has the current folder as its folder: a type-0 library always asks,
  // a result file only outside the current folder.
  frontend.yes_no_cancel_answers = {Answer::No};
  doc.OnFileNew();
  frontend.questions.clear();
  auto& filer = AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, "Out", {{"a"}}, {});
  filer.file_name = "beside.txt";
  EXPECT_TRUE(doc.ConfirmRun());
  filer.file_name = dir.File("elsewhere.txt");
  auto& lib = AddBlock(model, frontend, 0, "Lib", {}, {"y"});
  lib.dll_path = "libx.so";
  frontend.yes_no_answers = {false};
  EXPECT_FALSE(doc.ConfirmRun());
  EXPECT_EQ(frontend.questions, Strings{"此模型将加载以下动态链接库或写入以下文件：\n" +
                                        dir.File("elsewhere.txt") + "\nlibx.so\n是否继续？"});
}

// Inside the folder, a hidden file or folder, a link, an executable or a special file still asks.
TEST_F(RunConsentTest, HiddenExecutableLinkedOrSpecialFilesInsideTheFolderAsk) {
  std::filesystem::create_directories(dir.File("models/sub"));
  std::filesystem::create_directories(dir.File("models/.config"));
  std::filesystem::create_directories(dir.File("models/folder"));
  WriteTextFile(dir.File("models/.bashrc"), "# shell\n");
  WriteTextFile(dir.File("models/plain.txt"), "1\n");
  WriteTextFile(dir.File("models/run.sh"), "#!/bin/sh\n");
  std::filesystem::permissions(dir.File("models/run.sh"), std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  std::filesystem::create_symlink("plain.txt", dir.File("models/link.txt"));
  ASSERT_EQ(mkfifo(dir.File("models/pipe").c_str(), 0600), 0);
  struct Case {
    std::string file;
    bool asks;
  };
  const std::vector<Case> cases = {
      {"plain.txt", false},  {"sub/new.txt", false}, {"./sub/../new.txt", false},
      {".bashrc", true},     {".profile", true},     {".config/tarn.txt", true},
      {"sub/.hidden", true}, {"run.sh", true},       {"link.txt", true},
      {"pipe", true},        {"folder", true},
  };
  for (const Case& c : cases) {
    const std::string path = ModelWith("tarn_blocks.so", dir.File("models/" + c.file), 1);
    frontend.yes_no_cancel_answers = {Answer::No};
    ASSERT_TRUE(doc.OpenPath(path));
    frontend.questions.clear();
    frontend.yes_no_answers = {false};
    EXPECT_EQ(doc.ConfirmRun(), !c.asks) << c.file;
    EXPECT_EQ(frontend.questions.size(), c.asks ? 1u : 0u) << c.file;
  }
}

TEST_F(RunConsentTest, ALinkBesideTheModelToAFileElsewhereCountsAsElsewhere) {
  const std::string path = ModelWith("tarn_blocks.so", dir.File("models/link.txt"), 1);
  // The link is made after the save and before the open. Its target does not exist, but the path
  // is resolved all the same, and the question must name target.txt.
  std::filesystem::create_symlink(dir.File("target.txt"), dir.File("models/link.txt"));
  ASSERT_TRUE(doc.OpenPath(path));
  EXPECT_FALSE(doc.ConfirmRun());
  ASSERT_EQ(frontend.questions.size(), 1u);
  EXPECT_NE(frontend.questions[0].find(dir.File("target.txt")), std::string::npos);
}

}  // namespace
}  // namespace tarn::testing
