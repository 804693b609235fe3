/*
 * Runs small simulations whose filer block writes its inputs to a text file, then compares the
 * file's bytes, the messages and the list of opened files with what is expected. BuildModel sets
 * up the usual three-input model, and RunModel or RunHooked runs it. With RunHooked, HookFrontend
 * lets a test look at the file or its lock in the middle of a run. Runs append, so a test that
 * repeats one on the same path removes the file first unless it tests appending. Cases needing a
 * second process or a resource limit go through RunInChild, which brings back a string.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "kinds/tarn_output_filer.h"
#include "kinds/tarn_sources.h"
#include "model/component_type.h"
#include "sim/result_file.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

// Lets a test act while a run is going on.
class HookFrontend : public RecordingFrontend {
 public:
  // The hook runs before the base class handles the step, so steps_reported still counts from 0
  // there. The base class's answer is returned, so a hook cannot end the run, while
  // stop_after_steps keeps working.
  bool OnRunStep(double time) override {
    if (on_step) on_step(steps_reported);  // the number of the step about to be computed
    return RecordingFrontend::OnRunStep(time);
  }
  // The hook comes first here too, so it sees the file as it is at the moment the run reports its
  // end.
  void OnRunEnd() override {
    if (on_end) on_end();
    RecordingFrontend::OnRunEnd();
  }
  void OpenInAssociatedApp(const std::string& path) override {
    if (on_open) on_open(path);
    RecordingFrontend::OpenInAssociatedApp(path);
  }

  // An empty hook is skipped. Tests capture locals by reference in these, so those locals must
  // live until the run returns.
  std::function<void(long)> on_step;
  std::function<void()> on_end;
  std::function<void(const std::string&)> on_open;
};

// Joins the outcome and messages into one string that fits through RunInChild's pipe. The parent
// builds its expected value with the same function, so the number behind an outcome does not
// matter.
std::string Describe(RunOutcome outcome, const Strings& messages) {
  std::string text = "outcome " + std::to_string(static_cast<int>(outcome));
  for (const auto& message : messages) text += " | " + message;
  return text;
}

// Runs `body` in a forked copy of this process and returns what it returned.
std::string RunInChild(const std::function<std::string()>& body) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "no pipe";
  // The child gets a copy of the whole test, with its model, engine and open descriptors. What
  // body changes in memory stays in the child; the parent sees its string and any files it
  // touched.
  const pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(pipe_ends[0]);
    const std::string report = body();
    // A write to a pipe may take fewer bytes than asked, so the loop goes on from where the last
    // one ended.
    for (std::size_t done = 0; done < report.size();) {
      const ssize_t n = write(pipe_ends[1], report.data() + done, report.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<std::size_t>(n);
    }
    // _exit skips destructors, exit handlers and stream flushing. With a plain return or exit, the
    // child could write out buffers inherited from the parent or go on running the remaining
    // tests.
    _exit(0);
  }
  // The parent must close its own write end, or the read loop below would wait for an end of file
  // that cannot come.
  close(pipe_ends[1]);
  std::string report;
  char chunk[4096];
  // Reads to the end before waiting for the child: a report larger than the pipe's capacity would
  // block the child in write while the parent sat in waitpid.
  for (ssize_t n; (n = read(pipe_ends[0], chunk, sizeof chunk)) > 0;) {
    report.append(chunk, static_cast<std::size_t>(n));
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A crash or a failed write is added to the report, so it shows up as a mismatch with the
  // expected text.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " | child failed";
  return report;
}

// Whether this process could take the lock a run takes on the file.
bool Unlocked(const std::string& path) {
  // A flock lock belongs to the open file description, not to the process. This fresh open
  // therefore conflicts with a lock held by a run in this very process. A file that cannot be
  // opened counts as locked.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // LOCK_NB makes a held lock fail at once instead of waiting. If the lock is taken, the close
  // below releases it, so the probe leaves nothing behind.
  const bool unlocked = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return unlocked;
}

class FilerTest : public SimFixture {
 protected:
  // A clock and a constant 2.5 feed input "a"; input "b" is unconnected with default -1.25.
  Tarn_output_filer& BuildModel() {
    AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
    auto& k = AddBlock<Tarn_source_const>(model, frontend, kTypeConstant, "K", {}, {"v"});
    k.value = 2.5;
    // Input "b" sits between the two connected ones, so its empty title and its default value show
    // up in the middle of the lines.
    auto& filer = AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, "F",
                                              {{"a"}, {"b", -1.25}, {"c"}}, {});
    filer.file_name = file;
    Connect(model, "Clock.t", "F.a");
    Connect(model, "K.v", "F.c");
    return filer;
  }

  // Replaces the header's date line, which depends on the clock.
  static std::string MaskDate(const std::string& text) {
    // The pattern fixes the number of digits and the spacing, so a date line of another form stays
    // unmasked and fails the comparison.
    static const std::regex date(R"( \* \d{4}, \d{2}, \d{2}, \d{2} : \d{2} :\d{2}\r\n)");
    return std::regex_replace(text, date, " * DATE\r\n");
  }

  // Hands the run hooks in place of the fixture's frontend, so the messages and opened files of
  // such a run are found in hooks. The blocks themselves were still added with frontend.
  RunOutcome RunHooked(const SimSettings& settings) {
    return RunSimulation(engine, settings, RunContext{hooks, app_dir});
  }

  // Must stay declared before file, whose initializer uses it.
  TempDir dir;
  std::string file = dir.File("out.txt");
  HookFrontend hooks;
};

// Matches text that has passed through MaskDate, not the raw file.
constexpr const char* kHeader =
    "\r\n/*-----------------------------------*\r\n * DATE\r\n"
    " *-----------------------------------*/\r\n";
// What BuildModel's block writes.
constexpr const char* kTitles = "sim_time\tClock.t\t\tK.v\t\r\n";
// Holds for BuildModel's block in runs with whole-number times: the time column and the clock's
// column are equal, and the other two are constant. Row(2) starts with "2.000000\t2.000000\t".
std::string Row(int time) {
  const std::string t = std::to_string(time) + ".000000\t";
  return t + t + "-1.250000\t2.500000\t\r\n";
}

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
    // Without this, each combination would be appended after the one before.
    std::filesystem::remove(file);
    filer.with_time = c.with_time;
    filer.with_title = c.with_title;
    // Start 0, end 0.5, step 0.5: two rows, at 0 and 0.5.
    ASSERT_EQ(RunModel({0, 0.5, 0.5}), RunOutcome::Complete);
    EXPECT_EQ(MaskDate(ReadFile(file)), kHeader + c.body) << c.with_time << c.with_title;
  }
  EXPECT_TRUE(frontend.messages.empty());
  // The file is shown once per run, and there are four runs.
  EXPECT_EQ(frontend.opened_files, Strings(4, file));
}

TEST_F(FilerTest, ControlCharactersInTitlesBecomeSpaces) {
  // Block and variable names come from the model file; none may start a row or column.
  auto& k = AddBlock<Tarn_source_const>(model, frontend, kTypeConstant,
                                        "x\n;touch pwned;#\r\x01\x1f", {}, {"v\tw\x7f"});
  k.value = 1;
  auto& filer =
      AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, "F", {{"a"}, {"b"}}, {});
  filer.file_name = file;
  Connect(model, k.OutputReference(0), "F.a");
  ASSERT_EQ(RunModel({0, 0, 1}), RunOutcome::Complete);
  // The line feed gives the one space after x; the carriage return, 0x01 and 0x1F give the three
  // before the dot. The tab and DEL in the variable name give one each. Tabs that separate columns
  // remain, including the one for the unconnected "b".
  EXPECT_EQ(MaskDate(ReadFile(file)), std::string(kHeader) +
                                          "sim_time\tx ;touch pwned;#   .v w \t\t\r\n"
                                          "0.000000\t1.000000\t0.000000\t\r\n");
  // Bytes of other scripts and printable punctuation stay as they are.
  k.DefineName("\xe6\xba\x90\"<>&,");
  // The connection refers to its source by name, so it has to be set again after the block is
  // renamed.
  model.connections[0].outport = k.OutputReference(0);
  std::filesystem::remove(file);
  ASSERT_EQ(RunModel({0, 0, 1}), RunOutcome::Complete);
  EXPECT_NE(ReadFile(file).find("sim_time\t\xe6\xba\x90\"<>&,.v w \t\t\r\n"), std::string::npos);
}

// Names are read as UTF-8: a C0 control, DEL or a C1 control becomes one space; the bytes of
// other characters, and bytes that are no UTF-8 at all, stay as they are.
TEST_F(FilerTest, TitlesReplaceControlCharactersDecodedAsUtf8) {
  const struct {
    const char* name;
    const char* title;
  } cases[] = {
      {"中文", "中文"},
      {"a\tb", "a b"},
      {"a\r\nb", "a  b"},
      {"\x7f", " "},
      {"\xc2\x85", " "},
      {"x\xc2\x80y\xc2\x9fz", "x y z"},
      {"\xc2\xa0", "\xc2\xa0"},              // U+00A0, the first character after C1
      {"\xe4\xb8\x80\xe4\xb8\x9f", "一丟"},  // continuation bytes 0x80 and 0x9F
      {"\x85\x9f", "\x85\x9f"},              // lone continuation bytes
      {"\xc2", "\xc2"},                      // a sequence cut by the end of the name
      {"\xc2\x01", "\xc2 "},
      {"\xe4\xc2\x85", "\xe4 "},         // a cut sequence, then a C1 control
      {"\xe0\x82\x85", "\xe0\x82\x85"},  // U+0085 in too many bytes: no UTF-8
  };
  auto& k = AddBlock<Tarn_source_const>(model, frontend, kTypeConstant, "K", {}, {"v"});
  auto& filer = AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, "F", {{"a"}}, {});
  filer.file_name = file;
  Connect(model, k.OutputReference(0), "F.a");
  for (const auto& c : cases) {
    k.DefineName(c.name);
    model.connections[0].outport = k.OutputReference(0);
    std::filesystem::remove(file);
    ASSERT_EQ(RunModel({0, 0, 1}), RunOutcome::Complete) << c.title;
    const std::string text = ReadFile(file);
    const std::size_t row = text.find("sim_time\t");
    ASSERT_NE(row, std::string::npos);
    // Cuts out the title line up to its first line end. A line break let through from a name such
    // as "a\r\nb" would end it early and fail the comparison.
    EXPECT_EQ(text.substr(row, text.find("\r\n", row) - row),
              std::string("sim_time\t") + c.title + ".v\t")
        << c.title;
  }
}

TEST_F(FilerTest, EachRunAppendsANewHeader) {
  BuildModel();
  ASSERT_EQ(RunModel({0, 0, 1}), RunOutcome::Complete);
  // Starts at 1 so that the second run's row differs from the first's.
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
  // Four line ends in the header, counting the blank line it starts with, one after the titles,
  // and one for each of the 301 rows.
  EXPECT_EQ(lines, 4u + 1u + 301u);
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // no bare line feed
  const std::string last = "3.000000\t3.000000\t-1.250000\t2.500000\t\r\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST_F(FilerTest, FileThatCannotBeOpenedStopsTheRunAndIsNotShown) {
  auto& filer = BuildModel();
  filer.file_name = dir.File("missing/folder/out.txt");
  EXPECT_EQ(RunModel(), RunOutcome::RunFailed);
  // The block's own message comes first, then the general one for the run.
  EXPECT_EQ(frontend.messages, (Strings{"创建文件失败", "仿真运行失败"}));
  EXPECT_TRUE(frontend.opened_files.empty());
}

TEST_F(FilerTest, RunFailingAtInitWritesNothing) {
  BuildModel();
  // A sine block without an output is refused at Init. The file must not even exist afterwards, so
  // initializing a filer may not create it.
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

TEST_F(FilerTest, EveryComputedRowIsInTheFileWhenTheRunEnds) {
  struct Case {
    const char* what;
    SimSettings settings;
    long stop_after_steps;
    bool failing_block;
    int rows;
    RunOutcome outcome;
  };
  // A stop_after_steps of -1 sets no stop. The failing case has to be last, since the block it
  // adds stays in the model.
  const Case cases[] = {
      {"complete", {0, 4, 1}, -1, false, 5, RunOutcome::Complete},
      {"stopped", {0, 100, 1}, 3, false, 3, RunOutcome::Complete},
      // Fails at its first step, after the filer has written the step's line.
      {"failed", {0, 100, 1}, -1, true, 1, RunOutcome::RunFailed},
  };
  auto& filer = BuildModel();
  std::string at_end;
  // Reads the name when the run ends, not when the hook is set, so it follows the change of file
  // in each case.
  hooks.on_end = [&] { at_end = ReadFile(filer.file_name); };
  for (const auto& c : cases) {
    filer.file_name = dir.File(std::string(c.what) + ".txt");
    if (c.failing_block) AddBlock(model, frontend, kTypeSum, "Empty", {}, {"y"});
    hooks.stop_after_steps = c.stop_after_steps;
    // The frontend is shared by the cases, so its count has to start again for the stop after 3
    // steps to fall in the right place.
    hooks.steps_reported = 0;
    at_end.clear();
    ASSERT_EQ(RunHooked(c.settings), c.outcome) << c.what;
    std::string expected = std::string(kHeader) + kTitles;
    for (int i = 0; i < c.rows; ++i) expected += Row(i);
    EXPECT_EQ(MaskDate(at_end), expected) << c.what;
    // Nothing may be written after the end is reported, and the lock must be gone once the run has
    // returned.
    EXPECT_EQ(ReadFile(filer.file_name), at_end) << c.what;
    EXPECT_TRUE(Unlocked(filer.file_name)) << c.what;
  }
}

TEST_F(FilerTest, RowsReachTheFileWithinAFlushPeriodWhileTheRunGoesOn) {
  BuildModel();
  std::string seen;
  hooks.on_step = [&](long step) {
    // Step 0's row is waiting in the buffer; step 1's comes once a flush period has passed
    // since the file was opened, on the writer's own clock.
    if (step == 1) {
      // The file was opened before this moment, so waiting a full period from here is sure to
      // exceed the period since opening. Row 1 then takes the buffered row 0 to the file with it.
      const std::int64_t after_row_0 = ResultFile::Now();
      while (ResultFile::Now() - after_row_0 <= ResultFile::kFlushPeriodNs) {
        std::this_thread::yield();
      }
    }
    // Read before step 2 is computed, so rows 0 and 1 are expected and row 2 is not.
    if (step == 2) seen = ReadFile(file);
  };
  ASSERT_EQ(RunHooked({0, 3, 1}), RunOutcome::Complete);
  EXPECT_EQ(MaskDate(seen), kHeader + (kTitles + Row(0)) + Row(1));
}

TEST_F(FilerTest, BlocksNamingOneFileShareItAndKeepTheirOrder) {
  auto& clock = AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  auto& k = AddBlock<Tarn_source_const>(model, frontend, kTypeConstant, "K", {}, {"v"});
  k.value = 2.5;
  auto& first = AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, "F", {{"a"}}, {});
  auto& second = AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, "G", {{"a"}}, {});
  Connect(model, clock.OutputReference(0), "F.a");
  Connect(model, k.OutputReference(0), "G.a");
  // The link is made before its target exists and outlasts the removals below, so in the third
  // round a filer reaches the file through a link.
  std::filesystem::create_symlink(file, dir.File("link.txt"));
  const std::string other_names[] = {file, dir.File("./out.txt"), dir.File("link.txt")};
  for (const auto& other_name : other_names) {
    std::filesystem::remove(file);
    first.file_name = file;
    second.file_name = other_name;
    hooks.opened_files.clear();
    ASSERT_EQ(RunHooked({0, 1, 1}), RunOutcome::Complete) << other_name;
    // A block writes its header and titles along with its first row, so G's header stands between
    // the two rows of time 0. After that the rows alternate, F before G.
    EXPECT_EQ(MaskDate(ReadFile(file)), kHeader + std::string("sim_time\tClock.t\t\r\n") +
                                            "0.000000\t0.000000\t\r\n" + kHeader +
                                            "sim_time\tK.v\t\r\n" + "0.000000\t2.500000\t\r\n" +
                                            "1.000000\t1.000000\t\r\n" + "1.000000\t2.500000\t\r\n")
        << other_name;
    // Sharing does not merge the display: each block shows the file under the name it was given.
    EXPECT_EQ(hooks.opened_files, (Strings{file, other_name}));
  }
  EXPECT_TRUE(hooks.messages.empty());
}

TEST_F(FilerTest, RunOfAnotherProcessFailsWhileThisRunHoldsTheFile) {
  BuildModel();
  std::string other_run;
  hooks.on_step = [&](long step) {
    if (step != 1) return;
    // At step 1 this run holds the lock and has row 0 buffered. The child inherits the descriptor,
    // but its own run opens the file anew and so meets the lock. Its exit does not release the
    // lock, because the parent still has the description open.
    other_run = RunInChild([&] {
      RecordingFrontend other_frontend;
      SimModel other_model;
      SimDatabase other_database;
      // The inherited engine is in the middle of a step, so the child builds a model and an engine
      // of its own.
      SimEngine other_engine(other_model, other_database);
      auto& filer = AddBlock<Tarn_output_filer>(other_model, other_frontend, kTypeFileOutput, "G",
                                                {{"a"}}, {});
      filer.file_name = file;
      const auto outcome = RunSimulation(other_engine, {0, 1, 1}, RunContext{other_frontend, ""});
      return Describe(outcome, other_frontend.messages) + " | shown " +
             std::to_string(other_frontend.opened_files.size());
    });
  };
  bool unlocked_when_shown = false;
  // The lock must be released before the file is shown. The flag starts out false, so a file that
  // is not shown at all fails the test too.
  hooks.on_open = [&](const std::string& path) { unlocked_when_shown = Unlocked(path); };
  ASSERT_EQ(RunHooked({0, 2, 1}), RunOutcome::Complete);
  EXPECT_EQ(other_run, Describe(RunOutcome::RunFailed,
                                {"结果文件正被另一次仿真使用：" + file, "仿真运行失败"}) +
                           " | shown 0");
  // The failed run leaves no header, and the row buffered at the fork appears once.
  EXPECT_EQ(MaskDate(ReadFile(file)), kHeader + (kTitles + Row(0)) + Row(1) + Row(2));
  EXPECT_TRUE(unlocked_when_shown);
  EXPECT_TRUE(hooks.messages.empty());
}

TEST_F(FilerTest, FullDiskStopsTheRunWithTheSystemsReason) {
  auto& filer = BuildModel();
  // A device that opens normally but refuses every write with ENOSPC.
  filer.file_name = "/dev/full";
  // Found when the run ends, or when the buffer fills long before it.
  const struct {
    double end;
    std::int64_t most_steps;
  } cases[] = {{0, 1}, {1e6, 10000}};
  for (const auto [end, most_steps] : cases) {
    hooks.messages.clear();
    EXPECT_EQ(RunHooked({0, end, 1}), RunOutcome::RunFailed) << end;
    EXPECT_EQ(hooks.messages,
              (Strings{std::string("写入结果文件失败：/dev/full\n") + std::strerror(ENOSPC),
                       "仿真运行失败"}))
        << end;
    // The long run would take a million steps, so this bound shows that the error stops it on the
    // way and not at its end.
    EXPECT_LE(engine.steps_done, most_steps) << end;
  }
  EXPECT_TRUE(hooks.opened_files.empty());
}

TEST_F(FilerTest, SizeLimitKeepsTheCompleteLinesWrittenBefore) {
  auto& filer = BuildModel();
  const SimSettings settings{0, 3000, 1};  // about 140 kB, written in several pieces
  filer.file_name = dir.File("reference.txt");
  // A run without the limit gives the full text to compare with. It leaves no messages in
  // frontend, so the child's report holds just its own.
  ASSERT_EQ(RunModel(settings), RunOutcome::Complete);
  const std::string reference = MaskDate(ReadFile(filer.file_name));
  filer.file_name = file;
  constexpr rlim_t kLimit = 100000;
  // In a child because the limit applies to the whole process, and a lowered hard limit cannot be
  // raised again without privileges.
  const std::string report = RunInChild([&] {
    // By default this signal kills the process at the limit. Ignored, it lets the write fail with
    // EFBIG, which the run can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLimit, kLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
    return Describe(RunModel(settings), frontend.messages);
  });
  EXPECT_EQ(report,
            Describe(RunOutcome::RunFailed,
                     {"写入结果文件失败：" + file + "\n" + std::strerror(EFBIG), "仿真运行失败"}));
  const std::string raw = ReadFile(file);
  // Masking changes the length, so raw is kept for sizes measured against the limit, and text for
  // positions in the reference.
  const std::string text = MaskDate(raw);
  ASSERT_LE(raw.size(), kLimit);
  EXPECT_EQ(text, reference.substr(0, text.size()));
  // The limit may cut a row in the middle; the part written must not remain in the file.
  ASSERT_TRUE(text.ends_with("\r\n"));
  // Only the line the limit cut is missing.
  const std::size_t next_end = reference.find("\r\n", text.size());
  ASSERT_NE(next_end, std::string::npos);
  // Adds the length of the next reference line to the file's size: with it, the file would pass
  // the limit. Rows here have four-digit times and take 45 bytes, so the file must hold at least
  // 99956 bytes.
  EXPECT_GT(raw.size() + next_end + 2 - text.size(), kLimit);
}

TEST_F(FilerTest, BlockWithoutInputsWritesTheTimeOnly) {
  auto& filer = AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, "F", {}, {});
  filer.file_name = file;
  filer.with_title = 0;
  // One row at time 0: with no inputs, the time and its tab are all that stands before the line
  // end.
  ASSERT_EQ(RunModel({0, 0, 1}), RunOutcome::Complete);
  EXPECT_EQ(MaskDate(ReadFile(file)), std::string(kHeader) + "0.000000\t\r\n");
}

}  // namespace
}  // namespace tarn::testing
