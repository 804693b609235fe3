/*
 * Runs models with continuous states, sampled states and modes under the available solvers and
 * compares the monitored rows with exact solutions. Small test kinds each supply one trait a
 * solver has to respect, such as a derivative, a sample time, a mode or an edge, and get the same
 * two ports from one helper. A test wires them to built-in blocks, picks a solver through the
 * settings, runs, and reads the monitor, the messages or the engine's statistics. Many tests
 * repeat one model under several solvers, so whatever a run leaves behind in a block or the
 * frontend must be reset or harmless to the next.
 */
#include <cmath>
#include <limits>
#include <memory>

#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

// dx/dt = u, y = x: the smallest kind with a continuous state, and no feedthrough.
class StateIntegrator : public TarnComponent {
 public:
  std::size_t ContinuousStateCount() const override { return 1; }
  void InitialStates(double* x) const override { x[0] = x0; }
  int Derivatives(double, const double*, const double* u, double* dx) const override {
    dx[0] = u[0];
    return 1;
  }
  int Outputs(double, const double* x, const double*, const double*, double* y) const override {
    y[0] = x[0];
    return 1;
  }
  // The output depends on x alone, so it can be computed before the input is known. This is what
  // lets the block break an algebraic loop.
  bool DirectFeedthrough(std::size_t) const override { return false; }
  double x0 = 0.0;
};

// y = xd, xd = u at every sample: a unit delay at its sample time.
class SampledDelay : public TarnComponent {
 public:
  std::size_t DiscreteStateCount() const override { return 1; }
  double SampleTime() const override { return sample; }
  int Update(double, double* xd, const double* u) override {
    xd[0] = u[0];
    return 1;
  }
  int Outputs(double, const double*, const double* xd, const double*, double* y) const override {
    // The output is taken from the stored sample and not from u, so at a sample time it still
    // shows the input of the sample before.
    y[0] = xd[0];
    return 1;
  }
  bool DirectFeedthrough(std::size_t) const override { return false; }
  double sample = 0.0;
};

// y = the mode, which takes the input at every accepted point: each Accept is logged.
class Latch : public TarnComponent {
 public:
  struct Seen {
    double time;
    bool at_output;
    double input;
  };
  bool KeepsMode() const override { return true; }
  int Accept(double time, bool at_output, const double* u) override {
    // at_output tells the output times from the points a solver accepts in between.
    seen.push_back({time, at_output, u[0]});
    mode = u[0];
    return 1;
  }
  int Step(double, double, double*, double* y) override {
    y[0] = mode;
    return 1;
  }
  std::vector<Seen> seen;
  double mode = 0.0;
};

// 0 before `at`, `height` from it on: one edge.
class Edge : public TarnComponent {
 public:
  int Step(double time, double, double*, double* y) override {
    y[0] = time >= at ? height : 0.0;
    return 1;
  }
  double NextBreakpoint(double time) const override {
    // The comparison is strict to match the >= in Step. At 0.35 itself the output already has its
    // new height and the edge is no longer announced, so a solver standing on it is not sent to
    // the same point again.
    return time < at ? at : std::numeric_limits<double>::infinity();
  }
  double at = 0.0;
  double height = 1.0;
};

std::string Joined(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& message : messages) text += message + "\n";
  return text;
}

// Gives a test kind one input u, which reads 0 when nothing is connected, and one output y. The
// returned reference stays usable because the model takes over the same object.
template <class Kind>
Kind& AddStateBlock(SimModel& model, Frontend& frontend, const std::string& name) {
  auto block = std::make_unique<Kind>();
  block->type = 0;
  block->DefineName(name);
  block->AddInput(nullptr, frontend, "u", kVariableDouble, 0.0);
  block->AddOutput(nullptr, frontend, "y", kVariableDouble);
  Kind& kind = *block;
  model.AddComponent(std::move(block));
  return kind;
}

SimSettings Settings(Solver solver, double start, double end, double step) {
  SimSettings settings;
  settings.start_time = start;
  settings.end_time = end;
  settings.step_time = step;
  settings.solver = solver;
  // Tight tolerances keep the variable-step solvers well inside the 1e-7 asked of them below; the
  // edge test loosens them on purpose.
  settings.rtol = 1e-10;
  settings.atol = 1e-12;
  return settings;
}

class SolverTest : public SimFixture {
 protected:
  // The name M is fixed, so a test that needs a second monitor adds it itself under another name.
  Tarn_output_monitor& Monitor(const std::string& source) {
    auto& monitor = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"in"}}, {});
    Connect(model, source, "M.in");
    return monitor;
  }
  // x' = cos t from 0, monitored: sin t.
  Tarn_output_monitor& IntegralOfCosine() {
    AddBlock(model, frontend, kTypeCosine, "Cos", {}, {"y"});
    AddStateBlock<StateIntegrator>(model, frontend, "I");
    Connect(model, "Cos.y", "I.u");
    return Monitor("I.y");
  }
  // model_monitor must be set first, since the error is read from its last row, at t = 1 up to
  // rounding. The default max_step of 1 is longer than the output steps used here and so limits
  // nothing. A failed run is reported with EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  double ErrorAtEnd(Solver solver, double step, double max_step = 1.0) {
    SimSettings settings = Settings(solver, 0, 1, step);
    settings.max_step = max_step;
    EXPECT_EQ(RunModel(settings), RunOutcome::Complete) << Joined(frontend.messages);
    const auto& record = model_monitor->record;
    return std::abs(record.Value(0, record.size() - 1) - std::sin(1.0));
  }
  Tarn_output_monitor* model_monitor = nullptr;
};

struct RowCase {
  double start, end, step;
  std::size_t rows;
  double last_listed;   // the last time under list, accumulated
  double last_counted;  // under the other solvers, start + k step
};

class SolverRows : public SimFixture,
                   public ::testing::WithParamInterface<std::tuple<Solver, RowCase>> {};

TEST_P(SolverRows, EveryOutputTimeOnceAndTheLastOneThatRoundingPassesTheEnd) {
  const auto& [solver, c] = GetParam();
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  AddStateBlock<StateIntegrator>(model, frontend, "I");
  Connect(model, "Clock.t", "I.u");
  auto& monitor = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"t"}}, {});
  Connect(model, "Clock.t", "M.t");

  EXPECT_EQ(RunModel(Settings(solver, c.start, c.end, c.step)), RunOutcome::Complete)
      << Joined(frontend.messages);
  ASSERT_EQ(monitor.record.size(), c.rows);
  EXPECT_EQ(frontend.step_times.size(), c.rows);
  // With no rows, c.rows - 1 below would wrap around to the largest std::size_t.
  if (c.rows == 0) return;
  EXPECT_EQ(monitor.record.Time(0), c.start);
  // Adding 0.1 seven times to 1 gives 1.7000000000000006, and 1 + 7 * 0.1 gives
  // 1.7000000000000002. Both lie above 1.7 through rounding alone, and both still count as the
  // eighth row.
  EXPECT_EQ(monitor.record.Time(c.rows - 1),
            solver == Solver::kList ? c.last_listed : c.last_counted);
}

INSTANTIATE_TEST_SUITE_P(
    Solvers, SolverRows,
    ::testing::Combine(::testing::ValuesIn(kSolvers),
                       ::testing::Values(RowCase{0, 3, 0.1, 31, 3.0000000000000013, 3.0},
                                         RowCase{0, 1, 0.1, 11, 0.9999999999999999, 1.0},
                                         RowCase{0, 1e-3, 1e-4, 11, 0.0010000000000000002, 0.001},
                                         RowCase{1, 1.7, 0.1, 8, 1.7000000000000006,
                                                 1.7000000000000002},
                                         RowCase{0, 3, 0.01, 301, 2.99999999999998, 3.0},
                                         RowCase{2, 2, -0.5, 1, 2, 2}, RowCase{5, 0, -1, 0, 0, 0})),
    [](const auto& info) {
      // The row cases vary fastest, so with seven of them index 9 is case 2 of the second solver.
      // The 7 below must follow the number of RowCase entries: with an eighth, cases 0 and 7 of
      // one solver would share a name, and test names must be unique.
      return std::string(SolverName(std::get<0>(info.param))) + "_case" +
             std::to_string(info.index % 7);
    });

TEST_F(SolverTest, TheIntegralOfTheCosineIsTheSineWithinEachSolversOrder) {
  model_monitor = &IntegralOfCosine();
  // First order: the error halves with the step.
  for (const Solver solver : {Solver::kList, Solver::kEuler}) {
    const double coarse = ErrorAtEnd(solver, 0.01), fine = ErrorAtEnd(solver, 0.005);
    EXPECT_LT(coarse, 0.01) << SolverName(solver);
    EXPECT_NEAR(coarse / fine, 2.0, 0.1) << SolverName(solver);
  }
  // Fourth order, over three step sizes.
  const double e1 = ErrorAtEnd(Solver::kRk4, 0.1), e2 = ErrorAtEnd(Solver::kRk4, 0.05),
               e3 = ErrorAtEnd(Solver::kRk4, 0.025);
  // Halving the step divides a fourth-order error by 2^4 = 16.
  EXPECT_NEAR(e1 / e2, 16.0, 1.0);
  EXPECT_NEAR(e2 / e3, 16.0, 1.0);
  // The maximum step splits the output step evenly: rk4 at 0.1 limited to 0.05 is rk4 at 0.05.
  EXPECT_NEAR(ErrorAtEnd(Solver::kRk4, 0.1, 0.05), e2, 1e-12);
  // Ten output intervals, each split in two, make 20 steps, and the four evaluations of rk4 in
  // each make 80.
  EXPECT_EQ(engine.stats.accepted, 20);
  EXPECT_EQ(engine.stats.rhs_evaluations, 80);
  EXPECT_DOUBLE_EQ(engine.stats.min_step, 0.05);
  for (const Solver solver : {Solver::kDopri45, Solver::kBdf}) {
    EXPECT_LT(ErrorAtEnd(solver, 0.1), 1e-7) << SolverName(solver);
    EXPECT_GT(engine.stats.accepted, 0);
    // Only a lower bound, as the exact numbers depend on how the solver chooses its steps.
    EXPECT_GT(engine.stats.rhs_evaluations, engine.stats.accepted);
  }
}

TEST_F(SolverTest, UnderListTheRowAtTShowsTheStateAtT) {
  AddBlock(model, frontend, kTypeConstant, "C", {}, {"y"});
  auto& integrator = AddStateBlock<StateIntegrator>(model, frontend, "I");
  integrator.x0 = 1.0;
  Connect(model, "C.y", "I.u");
  auto& monitor = Monitor("I.y");
  // C becomes the slope 2, which a first-order step integrates without error.
  for (auto& block : model.components) {
    if (block->name() == "C") block->SetSettings({2.0});
  }
  ASSERT_EQ(RunModel(Settings(Solver::kList, 0, 1, 0.25)), RunOutcome::Complete);
  ASSERT_EQ(monitor.record.size(), 5u);
  // The rows are 1, 1.5, 2, 2.5 and 3, all exact in binary, so they can be compared without a
  // tolerance. Row 0 is x0 itself: the state is recorded before it moves on, otherwise the rows
  // would begin at 1.5.
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(monitor.record.Value(0, k), 1.0 + 0.5 * k);
}

TEST_F(SolverTest, AnAlgebraicLoopIsRefusedBeforeTheFirstStepUnlessAStateBreaksIt) {
  AddBlock(model, frontend, kTypeSum, "S1", {{"u1", 1}, {"u2"}}, {"y"});
  AddBlock(model, frontend, kTypeSum, "S2", {{"u1"}, {"u2"}}, {"y"});
  Connect(model, "S1.y", "S2.u1");
  // Now S1 = 1 + S2 and S2 = S1, which no pair of values satisfies at one time. This line must be
  // connected last, because pop_back removes it further down.
  Connect(model, "S2.y", "S1.u2");
  EXPECT_EQ(RunModel(Settings(Solver::kRk4, 0, 1, 0.1)), RunOutcome::InitFailed);
  EXPECT_EQ(frontend.messages,
            (std::vector<std::string>{
                "存在代数环：S1、S2。请在环路中加入积分器、单位延迟或其他无直通的模块",
                "仿真初始化失败"}));
  EXPECT_EQ(engine.steps_done, 0);
  // The list order runs it with its one-step delay, as ever.
  frontend.messages.clear();
  EXPECT_EQ(RunModel(Settings(Solver::kList, 0, 1, 0.1)), RunOutcome::Complete);
  EXPECT_TRUE(frontend.messages.empty());

  // An integrator between S2 and S1 breaks the loop.
  model.connections.pop_back();
  AddStateBlock<StateIntegrator>(model, frontend, "I");
  Connect(model, "S2.y", "I.u");
  // The direct line from S2.y had to go first. The first line to an input wins, so S1.u2 would
  // otherwise still read S2 and the loop would remain.
  Connect(model, "I.y", "S1.u2");
  EXPECT_EQ(RunModel(Settings(Solver::kRk4, 0, 1, 0.1)), RunOutcome::Complete)
      << Joined(frontend.messages);
}

TEST_F(SolverTest, BlocksReadTheirSourcesOfTheSameTimeAndThemselvesOfTheLastOutputTime) {
  // Dropped reader first: under list it lags a step behind the clock; a solver orders it.
  AddBlock(model, frontend, kTypeSum, "Late", {{"u1"}}, {"y"});
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  Connect(model, "Clock.t", "Late.u1");
  // A counter reading its own output: y = y(previous output time) + 1, under every solver.
  AddBlock(model, frontend, kTypeSum, "Count", {{"u1", 1}, {"u2"}}, {"y"});
  // A block that reads itself is not refused as an algebraic loop, unlike S1 and S2 in the test
  // before. It sees its output of the previous output time, so row k holds k + 1.
  Connect(model, "Count.y", "Count.u2");
  auto& monitor =
      AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"late"}, {"count"}}, {});
  Connect(model, "Late.y", "M.late");
  Connect(model, "Count.y", "M.count");
  for (const Solver solver : kSolvers) {
    ASSERT_EQ(RunModel(Settings(solver, 0, 0.4, 0.1)), RunOutcome::Complete) << SolverName(solver);
    ASSERT_EQ(monitor.record.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
      const double now = monitor.record.Time(k);
      // Up to rounding, list gives 0, 0, 0.1, 0.2, 0.3 and the other solvers give 0, 0.1, 0.2,
      // 0.3, 0.4.
      const double expected =
          solver == Solver::kList ? (k == 0 ? 0 : monitor.record.Time(k - 1)) : now;
      EXPECT_EQ(monitor.record.Value(0, k), expected) << SolverName(solver) << " k=" << k;
      EXPECT_EQ(monitor.record.Value(1, k), static_cast<double>(k + 1)) << SolverName(solver);
    }
  }
}

TEST_F(SolverTest, ASampledBlockUpdatesAtItsSampleTimesAndHoldsBetween) {
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  auto& delay = AddStateBlock<SampledDelay>(model, frontend, "D");
  delay.sample = 0.2;
  Connect(model, "Clock.t", "D.u");
  auto& monitor = Monitor("D.y");
  for (const Solver solver : kSolvers) {
    ASSERT_EQ(RunModel(Settings(solver, 0, 1, 0.1)), RunOutcome::Complete) << SolverName(solver);
    ASSERT_EQ(monitor.record.size(), 11u);
    for (std::size_t k = 0; k < 11; ++k) {
      // Updated at 0, 0.2, 0.4, ...: the output is the clock of the sample before.
      const std::size_t sample = k / 2 * 2;
      const double expected = sample == 0 ? 0.0 : monitor.record.Time(sample - 2);
      EXPECT_NEAR(monitor.record.Value(0, k), expected, 1e-12) << SolverName(solver) << k;
    }
  }
  // 0.15 / 0.1 is 1.5, so samples would fall between output times. The run is refused at
  // initialisation rather than rounding the sample time.
  delay.sample = 0.15;
  frontend.messages.clear();
  EXPECT_EQ(RunModel(Settings(Solver::kRk4, 0, 1, 0.1)), RunOutcome::InitFailed);
  EXPECT_EQ(frontend.messages.front(), "模块D的采样时间0.15不是输出步长0.1的整数倍");
}

TEST_F(SolverTest, AStateThatBlowsUpStopsTheRunNamingTheBlock) {
  // x' = x^2 from 1 reaches infinity at t = 1.
  AddStateBlock<StateIntegrator>(model, frontend, "I").x0 = 1.0;
  AddBlock(model, frontend, kTypeProduct, "P", {{"a"}, {"b"}}, {"y"});
  Connect(model, "I.y", "P.a");
  Connect(model, "I.y", "P.b");
  // P multiplies x by itself and feeds it back as the derivative. The loop is allowed because the
  // integrator has no direct feedthrough.
  Connect(model, "P.y", "I.u");
  for (const Solver solver : {Solver::kList, Solver::kEuler, Solver::kRk4}) {
    frontend.messages.clear();
    // Fixed steps do not notice the pole. They walk past t = 1 while the state roughly squares
    // itself at each step, until it overflows. The time of that depends on the method, so only the
    // text around it is checked.
    EXPECT_EQ(RunModel(Settings(solver, 0, 3, 0.01)), RunOutcome::RunFailed);
    ASSERT_EQ(frontend.messages.size(), 2u) << SolverName(solver);
    EXPECT_TRUE(frontend.messages[0].starts_with("模块I的状态在t=")) << frontend.messages[0];
    EXPECT_TRUE(frontend.messages[0].ends_with("处变为非有限值")) << frontend.messages[0];
  }
  for (const Solver solver : {Solver::kDopri45, Solver::kBdf}) {
    frontend.messages.clear();
    EXPECT_EQ(RunModel(Settings(solver, 0, 3, 0.01)), RunOutcome::RunFailed);
    ASSERT_EQ(frontend.messages.size(), 2u) << SolverName(solver);
    // A variable-step solver shortens its steps towards the pole and gives up there, so its
    // message names a time just below 1, or one that prints as 1.
    EXPECT_TRUE(frontend.messages[0].starts_with("求解器在t=0.99") ||
                frontend.messages[0].starts_with("求解器在t=1处"))
        << frontend.messages[0];
  }
}

TEST_F(SolverTest, RefusesToleranceAndMaximumStepsThatAreNotPositiveFiniteNumbers) {
  model_monitor = &IntegralOfCosine();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double rtol, atol, max_step;
    const char* message;
  };
  // One field is wrong in each case, and the message repeats its value. NaN has its own case
  // because it compares false with everything, so a test for values <= 0 alone would let it
  // through.
  for (const Case& c : {Case{0, 1e-9, 1, "相对误差限必须是正的有限数，0不可用"},
                        Case{1e-6, -1, 1, "绝对误差限必须是正的有限数，-1不可用"},
                        Case{nan, 1e-9, 1, "相对误差限必须是正的有限数，nan不可用"},
                        Case{1e-6, 1e-9, 0, "最大步长必须是正的有限数，0不可用"}}) {
    SimSettings settings = Settings(Solver::kDopri45, 0, 1, 0.1);
    settings.rtol = c.rtol;
    settings.atol = c.atol;
    settings.max_step = c.max_step;
    frontend.messages.clear();
    EXPECT_EQ(RunModel(settings), RunOutcome::InitFailed);
    EXPECT_EQ(frontend.messages, (std::vector<std::string>{c.message, "仿真初始化失败"}));
  }
}

}  // namespace
}  // namespace tarn::testing

namespace tarn::testing {
namespace {

TEST_F(SolverTest, AModeMovesOnAtAcceptedPointsOnlyFromWhatTheModelReadsThere) {
  // sin t into a latch: at every output time the row shows the latch taken there.
  IntegralOfCosine();
  auto& latch = AddStateBlock<Latch>(model, frontend, "L");
  Connect(model, "I.y", "L.u");
  auto& monitor = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "ML", {{"in"}}, {});
  Connect(model, "L.y", "ML.in");
  for (const Solver solver : kSolvers) {
    // Latch does not reset itself between runs, so the log is cleared here. Its mode stays from
    // the solver before, and row 0 is right only because Accept comes ahead of the first row.
    latch.seen.clear();
    ASSERT_EQ(RunModel(Settings(solver, 0, 2, 0.5)), RunOutcome::Complete) << SolverName(solver);
    ASSERT_EQ(monitor.record.size(), 5u);
    std::size_t outputs = 0;
    for (std::size_t i = 0; i < latch.seen.size(); ++i) {
      const auto& seen = latch.seen[i];
      if (i > 0) {
        // Strictly later, so a point is accepted once, and an attempt that a solver rejects must
        // not reach Accept.
        EXPECT_GT(seen.time, latch.seen[i - 1].time) << SolverName(solver);
      }
      if (!seen.at_output) continue;
      EXPECT_EQ(seen.time, monitor.record.Time(outputs));
      // The mode is taken before the row is recorded. The other way round, the row would show the
      // input of the point accepted before it.
      EXPECT_EQ(monitor.record.Value(0, outputs), seen.input);
      ++outputs;
    }
    // Without this count, a missing Accept at the last output time would go unnoticed.
    EXPECT_EQ(outputs, 5u) << SolverName(solver);
    // A variable-step solver's internal steps are accepted points too.
    if (IsVariableStep(solver)) {
      EXPECT_NEAR(monitor.record.Value(0, 4), std::sin(2.0), 1e-6) << SolverName(solver);
      EXPECT_GT(latch.seen.size(), 5u) << SolverName(solver);
    }
  }
}

TEST_F(SolverTest, AVariableStepSolverStepsOntoEdgesInsteadOfAcross) {
  // The integral of an edge at 0.35 (inside an interval) and of one at 0.5 (an output time) is
  // exact: each stretch between edges is a constant.
  auto& inner = AddStateBlock<Edge>(model, frontend, "E1");
  inner.at = 0.35;
  auto& on_output = AddStateBlock<Edge>(model, frontend, "E2");
  on_output.at = 0.5;
  on_output.height = 2.0;
  auto& sum = AddBlock(model, frontend, kTypeSum, "S", {{"a"}, {"b"}}, {"y"});
  (void)sum;
  Connect(model, "E1.y", "S.a");
  Connect(model, "E2.y", "S.b");
  AddStateBlock<StateIntegrator>(model, frontend, "I");
  Connect(model, "S.y", "I.u");
  auto& monitor = Monitor("I.y");
  for (const Solver solver : {Solver::kDopri45, Solver::kBdf}) {
    SimSettings settings = Settings(solver, 0, 1, 0.1);
    // These tolerances are far looser than the 1e-12 demanded below, so the match has to come from
    // stopping at the edges and not from small steps.
    settings.rtol = 1e-6;
    settings.atol = 1e-9;
    ASSERT_EQ(RunModel(settings), RunOutcome::Complete) << Joined(frontend.messages);
    ASSERT_EQ(monitor.record.size(), 11u);
    for (std::size_t k = 0; k < 11; ++k) {
      const double t = monitor.record.Time(k);
      // At 0.4, just past the inner edge, this is 0.05, and at 1 it is 0.65 + 2 * 0.5 = 1.65.
      const double exact = std::max(0.0, t - 0.35) + 2.0 * std::max(0.0, t - 0.5);
      EXPECT_NEAR(monitor.record.Value(0, k), exact, 1e-12) << SolverName(solver) << " t=" << t;
    }
    // A step across an edge would show a large error estimate and be retried. With a constant
    // derivative on each stretch there is nothing to reject.
    EXPECT_EQ(engine.stats.rejected, 0) << SolverName(solver);
  }
}

}  // namespace
}  // namespace tarn::testing
