/*
 * Checks when a modified model is copied to the recovery folder, when the copy is removed, and
 * which leftover copies a later start offers. A Session stands for one running program; when it
 * goes out of scope without a Discard its copy stays behind, as after a crash, and the next
 * Session on the same folder plays the next start. The sessions of a test share its fake clock,
 * while the age of files is judged by the times on disk. Other tests place links, foreign owners
 * and loosened permissions in the folder, and one forks a real process that aborts during a run.
 */
#include "model_file/recovery_keeper.h"

#include "model/model_commands.h"

#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/component_type.h"
#include "model_file/model_writer.h"
#include "sim/sim_database.h"
#include "sim/sim_engine.h"
#include "sim/sim_run.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
constexpr const char* kQuestion = "检测到未保存的模型，是否恢复？";

// One tarn process: its model, document and recovery keeper, on a fake clock.
struct Session {
  // The clock is read through the pointer at each call, so moving the fixture's time moves it for
  // each session built on it, and that variable must outlive them. Copies fall due after 2
  // minutes.
  Session(const std::string& folder, std::chrono::steady_clock::time_point* now)
      : keeper(
            doc, model, settings, frontend, folder, [now] { return *now; }, 2min) {
    // Ties the document to the keeper: a clean save or close discards the copy. The lambda holds
    // this, so a Session must not be moved or copied.
    doc.on_clean = [this] { keeper.Discard(); };
  }
  // The order of these members matters: doc refers to the four above it and keeper to doc, so each
  // must be built after what it uses and destroyed before it.
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  CommandHistory history;
  CtarnDoc doc{model, settings, history, frontend};
  RecoveryKeeper keeper;
};

class RecoveryTest : public ::testing::Test {
 protected:
  std::string Folder() const { return dir.File("recovery"); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    // With an error code a folder that does not exist yet gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), ec)) {
      // Lock files lie in the same folder and are not counted. The order of entries is
      // unspecified, so the tests compare whole lists only where a single file is expected.
      if (entry.path().extension() == ".recovery") names.push_back(entry.path().string());
    }
    return names;
  }
  // Adds a block as the user does: one command, so the model is then modified.
  static void AddAsEdit(Session& session, std::int32_t type, const std::string& name) {
    // AddBlock takes no history, so the block is built in a scratch model, taken out, and added to
    // the session's model by a command that its history records.
    SimModel scratch;
    AddBlock(scratch, session.frontend, type, name, {}, {"y"});
    std::vector<std::unique_ptr<TarnComponent>> blocks;
    blocks.push_back(scratch.TakeComponent(0));
    AddBlocks(session.model, session.history, std::move(blocks));
  }
  void Edit(Session& session, const std::string& name) { AddAsEdit(session, kTypeConstant, name); }

  // A named model with unsaved changes copied once; the session keeps running.
  void KeepNamed(Session& session, const std::string& name) {
    // The edit has to come first, since an unchanged document is not copied. The path is only
    // assigned: no m.msm is written to disk here.
    Edit(session, name);
    session.doc.model_path = dir.File("m.msm");
    session.keeper.BeforeRun();
  }

  TempDir dir;
  std::chrono::steady_clock::time_point now{};
};

namespace fs = std::filesystem;

// Someone else's uid for chown, which only root may give away.
constexpr uid_t kOtherUser = 12345;
// This is a macro because GTEST_SKIP returns from the function it stands in. Inside a helper
// function it would leave only the helper and the test would go on.
#define SKIP_UNLESS_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root"

TEST_F(RecoveryTest, CopiesAreTheUsersAloneInAFolderOnlyTheUserEnters) {
  const auto private_file = fs::perms::owner_read | fs::perms::owner_write;
  Session session(Folder(), &now);
  KeepNamed(session, "A");
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(fs::status(Folder()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(session.keeper.current_file()).permissions(), private_file);
  // A folder of the user's that others may enter is closed to them; a rewritten copy stays 0600.
  fs::permissions(Folder(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                fs::perms::others_exec);
  Edit(session, "B");
  session.keeper.BeforeRun();
  EXPECT_EQ(fs::status(Folder()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(session.keeper.current_file()).permissions(), private_file);
  EXPECT_TRUE(session.frontend.messages.empty());
}

TEST_F(RecoveryTest, LinksInTheFolderAreNeverFollowed) {
  std::string file;
  {
    // This session only finds out which file name the keeper picks. The links below are laid at
    // that name, and a later session is expected to pick it again.
    Session first(Folder(), &now);
    KeepNamed(first, "A");
    file = first.keeper.current_file();
    first.keeper.Discard();
  }
  // An empty name would make the size subtraction below wrap around.
  ASSERT_FALSE(file.empty());
  const std::string lock = file.substr(0, file.size() - std::string(".recovery").size()) + ".lock";
  const std::string victim = dir.File("victim.txt");
  WriteTextFile(victim, "precious");

  // A link at the recovery file is replaced by the copy.
  fs::create_symlink(victim, file);
  {
    Session second(Folder(), &now);
    KeepNamed(second, "B");
    EXPECT_EQ(second.keeper.current_file(), file);
    // symlink_status looks at the path itself. Plain status would follow a link to the victim,
    // also a regular file, and the check would pass wrongly.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_NE(ReadFile(file).find("name=\"B\""), std::string::npos);
    second.keeper.Discard();
  }
  // One at its lock file makes nothing where it points; the copy goes beside it.
  const std::string never_made = dir.File("never_made");
  // The link's target does not exist, so a lock file created through it would show up as
  // never_made.
  fs::create_symlink(never_made, lock);
  {
    Session third(Folder(), &now);
    KeepNamed(third, "C");
    EXPECT_NE(third.keeper.current_file(), file);
    EXPECT_EQ(Files(), Strings{third.keeper.current_file()});
    third.keeper.Discard();
  }
  EXPECT_FALSE(fs::exists(never_made));
  // A link at a recovery path is not read at a start either.
  fs::remove(lock);
  fs::create_symlink(dir.File("m.msm.recovery"), file);
  WriteTextFile(dir.File("m.msm.recovery"), "tarn-recovery \n<root/>");
  Session fourth(Folder(), &now);
  EXPECT_FALSE(fourth.keeper.OfferRecovery());
  EXPECT_TRUE(fourth.frontend.questions.empty());
  // The victim must have kept its text through all the sessions above.
  EXPECT_EQ(ReadFile(victim), "precious");
}

TEST_F(RecoveryTest, AFolderOfAnotherUserIsNeitherWrittenNorRead) {
  SKIP_UNLESS_ROOT();
  {
    Session crashed(Folder(), &now);
    KeepNamed(crashed, "A");
  }
  ASSERT_EQ(Files().size(), 1u);
  const auto before = ReadFile(Files()[0]);
  // Root can still read and write the folder after this, so only a check of its owner can make the
  // keeper refuse it.
  ASSERT_EQ(chown(Folder().c_str(), kOtherUser, kOtherUser), 0);
  const std::string refused = "无法使用恢复文件夹：" + Folder() + "\n它不属于当前用户";

  Session session(Folder(), &now);
  EXPECT_FALSE(session.keeper.OfferRecovery());
  EXPECT_TRUE(session.frontend.questions.empty());
  KeepNamed(session, "B");
  session.keeper.Tick();
  // The offer, the copy before a run and the tick each meet the refused folder, yet the user is
  // told only once.
  EXPECT_EQ(session.frontend.messages, Strings{refused});
  EXPECT_EQ(session.keeper.current_file(), "");
  EXPECT_EQ(Files().size(), 1u);
  EXPECT_EQ(ReadFile(Files()[0]), before);
}

TEST_F(RecoveryTest, ACopyOwnedByAnotherUserIsNeverOffered) {
  SKIP_UNLESS_ROOT();
  {
    Session crashed(Folder(), &now);
    KeepNamed(crashed, "A");
  }
  ASSERT_EQ(Files().size(), 1u);
  const std::string file = Files()[0];
  ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
  Session session(Folder(), &now);
  EXPECT_FALSE(session.keeper.OfferRecovery());
  EXPECT_TRUE(session.frontend.questions.empty());
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(RecoveryTest, AFileWithoutTheHeaderGoesAfterAWeek) {
  fs::create_directories(Folder());
  fs::permissions(Folder(), fs::perms::owner_all);
  // File ages are set against the file system's own clock, because the fixture's fake time has no
  // relation to times on disk. Six and eight days lie on either side of the week.
  const auto now_on_disk = fs::file_time_type::clock::now();
  struct Case {
    const char* name;
    std::chrono::hours age;
    bool kept;
  };
  const Case cases[] = {
      {"fresh.recovery", std::chrono::hours(0), true},
      {"six_days.recovery", std::chrono::hours(6 * 24), true},
      {"eight_days.recovery", std::chrono::hours(8 * 24), false},
  };
  for (const Case& c : cases) {
    WriteTextFile(dir.File("recovery/" + std::string(c.name)), "<root/>");
    fs::last_write_time(dir.File("recovery/" + std::string(c.name)), now_on_disk - c.age);
  }
  Session session(Folder(), &now);
  EXPECT_FALSE(session.keeper.OfferRecovery());
  EXPECT_TRUE(session.frontend.questions.empty());
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(dir.File("recovery/" + std::string(c.name))), c.kept) << c.name;
  }
}

TEST_F(RecoveryTest, UnsavedChangesAreCopiedEveryIntervalAndBeforeRunsUntilSaved) {
  Session session(Folder(), &now);
  session.keeper.Tick();
  Edit(session, "A");
  // At 119 seconds nothing is due yet; one second more makes exactly 2 minutes, and that already
  // counts as due.
  now += 119s;
  session.keeper.Tick();
  EXPECT_TRUE(Files().empty());
  now += 1s;
  session.keeper.Tick();
  ASSERT_EQ(Files().size(), 1u);
  const std::string file = session.keeper.current_file();
  EXPECT_EQ(Files(), Strings{file});
  const auto first = ReadFile(file);

  // Before a run the copy is taken at once.
  Edit(session, "B");
  session.keeper.BeforeRun();
  EXPECT_NE(ReadFile(file), first);

  // A clean save removes it; an unchanged document is never copied.
  session.frontend.path_answers = {dir.File("m.msm")};
  session.doc.OnFileSaveAs();
  EXPECT_TRUE(Files().empty());
  // Ten minutes is well past the interval, so only the unmodified state can hold the copy back.
  now += 10min;
  session.keeper.Tick();
  session.keeper.BeforeRun();
  EXPECT_TRUE(Files().empty());

  // The named model gets a file of its own; a clean close removes it.
  Edit(session, "C");
  session.keeper.BeforeRun();
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_NE(session.keeper.current_file(), file);
  // Answering no to saving still counts as a clean close: the changes are given up on purpose, so
  // the copy goes too.
  session.frontend.yes_no_cancel_answers = {Answer::No};
  EXPECT_TRUE(session.doc.CanClose());
  EXPECT_TRUE(Files().empty());
}

TEST_F(RecoveryTest, ALaterStartOffersWhatWasLeftAndOnlyThat) {
  const std::string saved = dir.File("m.msm");
  {
    Session first(Folder(), &now);
    Edit(first, "Kept");
    // The model is written without going through the document, which therefore stays modified and
    // still gets its copy.
    ASSERT_EQ(SaveModelFile(first.model, first.settings, saved), 1);
    first.doc.model_path = saved;
    first.keeper.BeforeRun();

    // While its tarn runs, the file is not offered to another.
    Session other(Folder(), &now);
    EXPECT_FALSE(other.keeper.OfferRecovery());
    EXPECT_TRUE(other.frontend.questions.empty());
    // The first session ends without a clean close, as a crash would.
  }
  // Newer than its model: offered; "否" deletes it.
  std::filesystem::last_write_time(saved, std::filesystem::last_write_time(saved) - 1h);
  {
    Session second(Folder(), &now);
    // No answer is queued, which the frontend takes as no, so the question is asked but nothing is
    // recovered.
    EXPECT_FALSE(second.keeper.OfferRecovery());
    EXPECT_EQ(second.frontend.questions, Strings{kQuestion});
    EXPECT_TRUE(Files().empty());
  }
  // "是" recovers it with its path, marked modified; the recovering tarn now keeps the file.
  {
    Session first(Folder(), &now);
    Edit(first, "Again");
    first.doc.model_path = saved;
    first.keeper.BeforeRun();
  }
  // The model file was not written again, so this puts it two hours behind the time it was saved.
  std::filesystem::last_write_time(saved, std::filesystem::last_write_time(saved) - 1h);
  Session third(Folder(), &now);
  third.frontend.yes_no_answers = {true};
  ASSERT_TRUE(third.keeper.OfferRecovery());
  EXPECT_EQ(third.doc.model_path, saved);
  EXPECT_TRUE(third.doc.IsModified());
  ASSERT_EQ(third.model.components.size(), 1u);
  EXPECT_EQ(third.model.components[0]->name(), "Again");
  EXPECT_EQ(Files(), Strings{third.keeper.current_file()});
  Session fourth(Folder(), &now);
  EXPECT_FALSE(fourth.keeper.OfferRecovery());
  EXPECT_TRUE(fourth.frontend.questions.empty());
}

TEST_F(RecoveryTest, ACopyOlderThanItsModelIsDroppedAndAnUnnamedOneIsOffered) {
  const std::string saved = dir.File("m.msm");
  {
    Session named(Folder(), &now);
    Edit(named, "Old");
    named.doc.model_path = saved;
    named.keeper.BeforeRun();
    // Both sessions live at the same time, so each needs a file of its own and two copies are left
    // behind.
    Session unnamed(Folder(), &now);
    Edit(unnamed, "Draft");
    unnamed.keeper.BeforeRun();
  }
  ASSERT_EQ(Files().size(), 2u);
  // The model was saved after its copy was taken.
  {
    SimModel later;
    ASSERT_EQ(SaveModelFile(later, {}, saved), 1);
    // An hour ahead of the disk's clock makes the model newer than its copy without waiting.
    std::filesystem::last_write_time(saved, std::filesystem::file_time_type::clock::now() + 1h);
  }
  Session start(Folder(), &now);
  start.frontend.yes_no_answers = {true};
  ASSERT_TRUE(start.keeper.OfferRecovery());
  // One question for two leftover files shows that the outdated copy was dropped without asking.
  EXPECT_EQ(start.frontend.questions, Strings{kQuestion});
  EXPECT_EQ(start.doc.model_path, "");
  EXPECT_EQ(start.model.components.at(0)->name(), "Draft");
  EXPECT_EQ(Files(), Strings{start.keeper.current_file()});
}

TEST_F(RecoveryTest, AModelOfAProcessThatAbortsInARunIsRecoveredByTheNext) {
  const std::string path = dir.File("crash.msm");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child works on its own copies of the fixture and clock; only the folder on disk is
    // shared with the parent.
    Session session(Folder(), &now);
    AddAsEdit(session, 0, "Crash");
    auto& block = *session.model.components.back();
    block.dll_path = TARN_ABORT_BLOCK;
    block.function_name = "abort_at_third_step";
    session.doc.model_path = path;
    // The copy must be on disk before the run starts, since the abort leaves no chance to write
    // one afterwards.
    session.keeper.BeforeRun();
    SimDatabase database;
    SimEngine engine(session.model, database);
    RunSimulation(engine, session.settings, RunContext{session.frontend, ""});
    // Reached only if the run returns. _exit keeps the child from going on with the rest of the
    // test and from running destructors such as the TempDir's, and its status 0 makes the parent's
    // signal check fail.
    _exit(0);
  }
  int status = 0;
  // Waiting makes sure the child has ended, and no longer holds its file, before the next session
  // looks for leftovers.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);

  Session next(Folder(), &now);
  next.frontend.yes_no_answers = {true};
  ASSERT_TRUE(next.keeper.OfferRecovery());
  EXPECT_EQ(next.frontend.questions, Strings{kQuestion});
  // crash.msm was never written, so there is no model file to compare ages with; the copy is
  // offered all the same and brings its path along.
  EXPECT_EQ(next.doc.model_path, path);
  EXPECT_TRUE(next.doc.IsModified());
  ASSERT_EQ(next.model.components.size(), 1u);
  EXPECT_EQ(next.model.components[0]->dll_path, TARN_ABORT_BLOCK);
}

}  // namespace
}  // namespace tarn::testing
