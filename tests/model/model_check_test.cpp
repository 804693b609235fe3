/*
 * Checks what the model checker reports about block order and loops, and that sorting by signal
 * flow removes only the delays it can remove. Tables of small graphs give the expected finding
 * texts, and each graph is built from block names and port references, checked, sorted in place
 * and checked again, with undo and redo in between. A second table compares list order, where a
 * block runs at its place in the list, with the solvers, which find their own order and reject
 * algebraic loops. Large and random models cover scale and malformed lines, and a last test runs a
 * simulation to show that sorting changes the computed values as intended.
 */
#include "model/model_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"
#include "model/model_sort.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

// Both ends are "block.port" references, an output and then an input. Neither has to exist, so a
// case can also describe lines that lead nowhere.
struct LineSpec {
  std::string from, to;
};

// Blocks are sums with inputs a, b and output y, except "M…" (a monitor with inputs a, b = 1.5
// and c), "F…" (a file output without inputs) and "I…" (an integrator with input a and output
// y).
void Build(SimModel& model, Frontend& frontend, const Strings& blocks,
           const std::vector<LineSpec>& lines) {
  // The list order matters: a block's place here is the number in brackets in the findings and its
  // turn in a list-order run. The first letter picks the kind, so a sum must not be given a name
  // starting with I, M or F.
  for (const auto& name : blocks) {
    if (name[0] == 'I') {
      AddBlock(model, frontend, kTypeIntegrator, name, {{"a"}}, {"y"});
    } else if (name[0] == 'M') {
      AddBlock(model, frontend, kTypeMonitor, name, {{"a"}, {"b", 1.5}, {"c"}}, {});
    } else if (name[0] == 'F') {
      AddBlock(model, frontend, kTypeFileOutput, name, {}, {});
    } else {
      AddBlock(model, frontend, kTypeSum, name, {{"a"}, {"b"}}, {"y"});
    }
  }
  // Lines follow once all blocks are in, so a line may point either way through the list. Its
  // place in the specs is the line index that findings report.
  for (const auto& line : lines) Connect(model, line.from, line.to);
}

// Kind and text are joined so that one comparison checks both, along with the order and number of
// the findings.
Strings Texts(const std::vector<Finding>& findings) {
  Strings texts;
  for (const auto& finding : findings) {
    texts.push_back(std::string(FindingKindName(finding.kind)) + ": " + finding.text);
  }
  return texts;
}

Strings Names(const SimModel& model) {
  Strings names;
  for (const auto& block : model.components) names.push_back(block->name());
  return names;
}

// The delayed inputs inside loops, by reference: what sorting must keep.
std::set<std::string> LoopDelays(const SimModel& model) {
  // A set of input names, not line indexes, so results taken before and after a sort compare
  // directly.
  std::set<std::string> delays;
  const auto delayed = DelayedLines(model);
  for (const auto& finding : CheckModel(model)) {
    // Plain delays are left out, since they are the ones sorting has to remove.
    if (finding.kind != FindingKind::Loop && finding.kind != FindingKind::State) continue;
    for (const std::size_t line : finding.lines) {
      if (delayed[line]) delays.insert(model.connections[line].inport);
    }
  }
  return delays;
}

// One graph with its findings in the order reported. An empty sorted list also means that the sort
// must return false and record no undo step.
struct GraphCase {
  const char* what;
  Strings blocks;
  std::vector<LineSpec> lines;
  Strings findings;
  Strings sorted;  // empty: the order stays
};

// In list order an input is a step late when its source stands at the same place as the reader or
// later. In the loop listed A(0), C(1), B(2), the line A→B goes 0→2 and is on time, while B→C goes
// 2→1 and C→A goes 1→0, hence two delayed inputs. Sorting does not reorder blocks within a loop to
// save a delay; it moves S ahead of the loop it feeds but leaves A and B as they stood. Where two
// lines reach one input, the first listed counts and the later one gets a note.
const GraphCase kGraphCases[] = {
    {"empty model", {}, {}, {}, {}},
    {"chain listed in reverse",
     {"C", "B", "A"},
     {{"A.y", "B.a"}, {"B.y", "C.a"}},
     {"delay: 模块C(0)的输入a读取B.y上一步的值：B(1)在C(0)之后运行",
      "delay: 模块B(1)的输入a读取A.y上一步的值：A(2)在B(1)之后运行"},
     {"A", "B", "C"}},
    {"chain with unrelated blocks between, which keep their order",
     {"C", "X", "B", "Y", "A"},
     {{"A.y", "B.a"}, {"B.y", "C.a"}},
     {"delay: 模块C(0)的输入a读取B.y上一步的值：B(2)在C(0)之后运行",
      "delay: 模块B(2)的输入a读取A.y上一步的值：A(4)在B(2)之后运行"},
     {"X", "Y", "A", "B", "C"}},
    {"two-block loop",
     {"A", "B"},
     {{"A.y", "B.a"}, {"B.y", "A.a"}},
     {"loop: 环路：A(0)、B(1)；延迟一步发生在模块A(0)的输入a"},
     {}},
    {"self-loop",
     {"A"},
     {{"A.y", "A.a"}},
     {"state: 模块A(0)的输入a读取自身输出A.y上一步的值（状态）"},
     {}},
    {"loop interleaved with an unrelated block",
     {"L1", "X", "L2"},
     {{"L1.y", "L2.a"}, {"L2.y", "L1.a"}},
     {"loop: 环路：L1(0)、L2(2)；延迟一步发生在模块L1(0)的输入a"},
     {}},
    {"two loops sharing a block",
     {"A", "B", "C"},
     {{"A.y", "B.a"}, {"B.y", "A.a"}, {"B.y", "C.a"}, {"C.y", "B.b"}},
     {"loop: 环路：A(0)、B(1)、C(2)；延迟一步发生在模块A(0)的输入a、模块B(1)的输入b"},
     {}},
    {"a block feeding a loop from a later place",
     {"A", "B", "S"},
     {{"A.y", "B.a"}, {"B.y", "A.a"}, {"S.y", "A.b"}},
     {"loop: 环路：A(0)、B(1)；延迟一步发生在模块A(0)的输入a",
      "delay: 模块A(0)的输入b读取S.y上一步的值：S(2)在A(0)之后运行"},
     {"S", "A", "B"}},
    {"three-block loop listed A, C, B",
     {"A", "C", "B"},
     {{"A.y", "B.a"}, {"B.y", "C.a"}, {"C.y", "A.a"}},
     {"loop: 环路：A(0)、C(1)、B(2)；延迟一步发生在模块A(0)的输入a、模块C(1)的输入a"},
     {}},
    {"a self-loop inside a larger loop is one of its delays",
     {"A", "B"},
     {{"A.y", "B.a"}, {"B.y", "A.a"}, {"B.y", "B.b"}},
     {"loop: 环路：A(0)、B(1)；延迟一步发生在模块A(0)的输入a、模块B(1)的输入b"},
     {}},
    {"notes and errors",
     {"A", "M", "F"},
     {{"A.y", "Z.q"}, {"A.y", "M.a"}, {"Q.y", "M.a"}, {"Nope.y", "M.c"}, {"A.y", "A.q"}},
     {"note: 连线Q.y→M.a不起作用", "note: 模块M(1)的输入b没有连线，记录默认值1.5",
      "error: 连线Nope.y→M.c的源不存在，读取0", "note: 模块F(2)没有输入",
      "note: 连线A.y→Z.q不起作用", "note: 连线A.y→A.q不起作用"},
     {}},
    {"a duplicate line does not count for the graph",
     {"A", "B"},
     {{"A.y", "B.a"}, {"B.y", "B.a"}},
     {"note: 连线B.y→B.a不起作用"},
     {}},
};

// A fresh fixture is made for each row, so the history starts empty and unmodified.
class GraphTable : public ::testing::TestWithParam<GraphCase> {
 protected:
  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
};

TEST_P(GraphTable, FindingsAndSignalFlowOrder) {
  const GraphCase& c = GetParam();
  Build(model, frontend, c.blocks, c.lines);
  EXPECT_EQ(Texts(CheckModel(model)), c.findings);

  // Taken now because the sort rearranges the model in place.
  const auto loops_before = LoopDelays(model);
  const std::size_t line_count = model.connections.size();
  const bool sorted = SortBySignalFlow(model, history);
  // A sort that moves nothing must leave no trace: it returns false, adds no undo step and does
  // not mark the model as modified.
  EXPECT_EQ(sorted, !c.sorted.empty());
  EXPECT_EQ(history.undo_count(), sorted ? 1u : 0u);
  EXPECT_EQ(history.IsModified(), sorted);
  EXPECT_EQ(Names(model), c.sorted.empty() ? c.blocks : c.sorted);
  EXPECT_EQ(model.connections.size(), line_count);
  // No avoidable delay is left, the loops keep theirs, and sorting again changes nothing.
  for (const auto& finding : CheckModel(model)) EXPECT_NE(finding.kind, FindingKind::Delay);
  EXPECT_EQ(LoopDelays(model), loops_before);
  EXPECT_FALSE(SortBySignalFlow(model, history));
  // The second sort must not add a step of its own, so the count stays at what the first one left.
  EXPECT_EQ(history.undo_count(), sorted ? 1u : 0u);

  // The finding texts contain block places, so comparing them after the undo also shows that the
  // check follows the restored order.
  if (sorted) {
    history.Undo();
    EXPECT_EQ(Names(model), c.blocks);
    EXPECT_EQ(Texts(CheckModel(model)), c.findings);
    history.Redo();
    EXPECT_EQ(Names(model), c.sorted);
  }
}

// Rows are named by index because test names may hold only letters, digits and underscores, and
// the descriptions contain spaces. case3 is the fourth row.
INSTANTIATE_TEST_SUITE_P(Graphs, GraphTable, ::testing::ValuesIn(kGraphCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ModelCheck, FindingsNameTheirBlocksAndLines) {
  RecordingFrontend frontend;
  SimModel model;
  Build(model, frontend, {"A", "B", "S"}, {{"A.y", "B.a"}, {"B.y", "A.a"}, {"S.y", "A.b"}});
  const auto findings = CheckModel(model);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].blocks, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(findings[0].lines, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(findings[1].blocks, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(findings[1].lines, (std::vector<std::size_t>{2}));
  // A→B runs from place 0 to 1 and is on time; B→A (1 to 0) and S→A (2 to 0) read the previous
  // step. The loop's own delay is flagged as well as the avoidable one.
  EXPECT_EQ(DelayedLines(model), (std::vector<std::uint8_t>{0, 1, 1}));
}

TEST(ModelCheck, LargeLoopNamesTenBlocksAndTheCount) {
  RecordingFrontend frontend;
  SimModel model;
  Strings names;
  std::vector<LineSpec> lines;
  for (int i = 0; i < 12; ++i) names.push_back("S" + std::to_string(i));
  // The modulo closes the ring: S11 feeds S0. That is the only line running backwards through the
  // list, so the text names one delayed input.
  for (int i = 0; i < 12; ++i) lines.push_back({names[i] + ".y", names[(i + 1) % 12] + ".a"});
  Build(model, frontend, names, lines);
  // The two adjacent literals form one string, so exactly one finding is expected: ten names, then
  // the total of 12.
  EXPECT_EQ(
      Texts(CheckModel(model)),
      Strings{"loop: 环路：S0(0)、S1(1)、S2(2)、S3(3)、S4(4)、S5(5)、S6(6)、S7(7)、S8(8)、S9(9)"
              "…等12个模块；延迟一步发生在模块S0(0)的输入a"});
}

// A chain as long as the largest models, listed backwards: the depth-first search must not
// recurse per block.
TEST(ModelCheck, LongReversedChainAndManyLoops) {
  constexpr std::size_t kBlocks = 100000;
  SimModel model;
  std::vector<std::unique_ptr<TarnComponent>> blocks;
  RecordingFrontend frontend;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    auto block = CreateBlock(kTypeSum);
    block->DefineName("S" + std::to_string(i));
    // The ports are added with a null model because the block does not belong to one yet; the
    // finished blocks are handed over together below.
    block->AddInput(nullptr, frontend, "a", kVariableDouble, 0);
    block->AddInput(nullptr, frontend, "b", kVariableDouble, 0);
    block->AddOutput(nullptr, frontend, "y", kVariableDouble);
    blocks.push_back(std::move(block));
  }
  model.AddComponents(std::move(blocks));
  // S(i+1) feeds S(i): one delay per block; every thousandth block also feeds itself.
  for (std::size_t i = 0; i + 1 < kBlocks; ++i) {
    ConnLine line;
    line.outport = "S" + std::to_string(i + 1) + ".y";
    line.inport = "S" + std::to_string(i) + ".a";
    model.connections.push_back(line);
    if (i % 1000 == 0) {
      line.outport = "S" + std::to_string(i) + ".y";
      line.inport = "S" + std::to_string(i) + ".b";
      model.connections.push_back(line);
    }
  }
  const auto findings = CheckModel(model);
  const auto count = [&](FindingKind kind) {
    return std::count_if(findings.begin(), findings.end(),
                         [&](const Finding& f) { return f.kind == kind; });
  };
  // std::count_if returns a signed count, so the unsigned block count is cast to match.
  EXPECT_EQ(count(FindingKind::Delay), static_cast<std::ptrdiff_t>(kBlocks - 1));
  EXPECT_EQ(count(FindingKind::State), 100);
  CommandHistory history;
  ASSERT_TRUE(SortBySignalFlow(model, history));
  // Each block depends on the one listed after it, so the sort has to reverse the whole list.
  EXPECT_EQ(model.components.front()->name(), "S" + std::to_string(kBlocks - 1));
  EXPECT_EQ(model.components.back()->name(), "S0");
  const auto after = CheckModel(model);
  // Only the self-loops remain, since no order can make a block run before itself.
  EXPECT_EQ(after.size(), 100u);
}

// Random models with duplicate lines, lines to missing blocks and inputs and many loops: sorting
// keeps every block and line, leaves no avoidable delay, keeps the loops' delays, and is
// idempotent.
TEST(ModelCheck, RandomModelsSortSafely) {
  // The seed is fixed so that a failing round comes up again on the next run.
  std::mt19937 random(17);
  for (int round = 0; round < 30; ++round) {
    RecordingFrontend frontend;
    SimModel model;
    // At least one block, because the picks below take a remainder by the number of names.
    const int n = 1 + static_cast<int>(random() % 60);
    Strings names;
    for (int i = 0; i < n; ++i) names.push_back("B" + std::to_string(i));
    std::vector<LineSpec> lines;
    // From 0 to 3n lines for 2n real inputs, so dense rounds are bound to have several lines at
    // one input.
    const int m = static_cast<int>(random() % (3 * n + 1));
    for (int k = 0; k < m; ++k) {
      const auto pick = [&] { return names[random() % names.size()]; };
      // About one source in ten names a block that is never added, and about one target in ten an
      // input no block has. The two picks are independent, so a block may also feed itself.
      const std::string from = random() % 10 == 0 ? "Gone.y" : pick() + ".y";
      const std::string to = pick() + (random() % 10 == 0 ? ".q" : random() % 2 ? ".a" : ".b");
      lines.push_back({from, to});
    }
    Build(model, frontend, names, lines);
    std::vector<const TarnComponent*> before;
    for (const auto& block : model.components) before.push_back(block.get());
    const auto loops_before = LoopDelays(model);
    CommandHistory history;
    // The result is ignored here: a random model may already be in order, in which case false is
    // correct.
    SortBySignalFlow(model, history);
    std::vector<const TarnComponent*> after;
    for (const auto& block : model.components) after.push_back(block.get());
    // Comparing sorted addresses ignores the new order but requires the very same block objects,
    // none lost, copied or doubled.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(model.connections.size(), lines.size());
    for (const auto& finding : CheckModel(model)) EXPECT_NE(finding.kind, FindingKind::Delay);
    EXPECT_EQ(LoopDelays(model), loops_before);
    EXPECT_FALSE(SortBySignalFlow(model, history));
  }
}

// by_list holds the findings when blocks run in list order, by_solver those under each of the
// other solvers. The order holds places in the block list, so {1, 0} runs the second block first.
struct SolverCase {
  const char* what;
  Strings blocks;
  std::vector<LineSpec> lines;
  Strings by_list;
  Strings by_solver;
  // The solver's run order; empty for an algebraic loop.
  std::vector<std::size_t> order;
};

// This text names the blocks without their places, unlike the loop findings.
const std::string kAlgebraicAB =
    "error: 存在代数环：A、B。请在环路中加入积分器、单位延迟或其他无直通的模块";

// An integrator's output does not need its input of the same moment, so a line into one puts no
// condition on the order. In the loop of four, only I1 before B and I2 before A remain, which {1,
// 2, 3, 0} satisfies. A loop of sums alone has no such break and is an error, even when it lies
// inside a larger loop that an integrator closes. A block reading itself is reported as a state
// instead and still gets an order.
const SolverCase kSolverCases[] = {
    {"two sums feeding each other",
     {"A", "B"},
     {{"A.y", "B.a"}, {"B.y", "A.a"}},
     {"loop: 环路：A(0)、B(1)；延迟一步发生在模块A(0)的输入a"},
     {kAlgebraicAB},
     {}},
    {"an integrator in the loop",
     {"A", "I"},
     {{"A.y", "I.a"}, {"I.y", "A.a"}},
     {"loop: 环路：A(0)、I(1)；延迟一步发生在模块A(0)的输入a"},
     {"loop: 环路：A(0)、I(1)；无直通的模块：I(1)"},
     {1, 0}},
    {"a chain listed in reverse has no delay under a solver",
     {"C", "B", "A"},
     {{"A.y", "B.a"}, {"B.y", "C.a"}},
     {"delay: 模块C(0)的输入a读取B.y上一步的值：B(1)在C(0)之后运行",
      "delay: 模块B(1)的输入a读取A.y上一步的值：A(2)在B(1)之后运行"},
     {},
     {2, 1, 0}},
    {"a block reading itself is a state under every solver",
     {"A"},
     {{"A.y", "A.a"}},
     {"state: 模块A(0)的输入a读取自身输出A.y上一步的值（状态）"},
     {"state: 模块A(0)的输入a读取自身输出A.y上一步的值（状态）"},
     {0}},
    {"an algebraic loop inside a loop that an integrator closes is the error alone",
     {"A", "B", "I"},
     {{"A.y", "B.a"}, {"B.y", "A.a"}, {"B.y", "I.a"}, {"I.y", "B.b"}},
     {"loop: 环路：A(0)、B(1)、I(2)；延迟一步发生在模块A(0)的输入a、模块B(1)的输入b"},
     {kAlgebraicAB},
     {}},
    {"a source placed after the loop it feeds",
     {"A", "B", "S"},
     {{"A.y", "B.a"}, {"B.y", "A.a"}, {"S.y", "A.b"}},
     {"loop: 环路：A(0)、B(1)；延迟一步发生在模块A(0)的输入a",
      "delay: 模块A(0)的输入b读取S.y上一步的值：S(2)在A(0)之后运行"},
     {kAlgebraicAB},
     {}},
    {"two integrators break a loop of four",
     {"A", "I1", "B", "I2"},
     {{"A.y", "I1.a"}, {"I1.y", "B.a"}, {"B.y", "I2.a"}, {"I2.y", "A.a"}},
     {"loop: 环路：A(0)、I1(1)、B(2)、I2(3)；延迟一步发生在模块A(0)的输入a"},
     {"loop: 环路：A(0)、I1(1)、B(2)、I2(3)；无直通的模块：I1(1)、I2(3)"},
     {1, 2, 3, 0}},
};

class SolverTable : public ::testing::TestWithParam<SolverCase> {};

TEST_P(SolverTable, AlgebraicLoopsAreErrorsAndNothingIsDelayed) {
  const SolverCase& c = GetParam();
  RecordingFrontend frontend;
  SimModel model;
  Build(model, frontend, c.blocks, c.lines);
  EXPECT_EQ(Texts(CheckModel(model, Solver::kList)), c.by_list);
  for (const Solver solver : kSolvers) {
    // List order has its own expectation, checked just above; the remaining solvers must all
    // agree.
    if (solver == Solver::kList) continue;
    EXPECT_EQ(Texts(CheckModel(model, solver)), c.by_solver) << SolverName(solver);
  }
  // The flow takes no solver because the order follows from the graph alone.
  const SolverFlow flow = SolverSignalFlow(model);
  EXPECT_EQ(flow.order, c.order);
  // Exactly one of the two is filled: either there is a run order or there are loops that prevent
  // one.
  EXPECT_EQ(flow.algebraic_loops.empty(), !c.order.empty());
}

INSTANTIATE_TEST_SUITE_P(Solvers, SolverTable, ::testing::ValuesIn(kSolverCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The error names the loop's blocks and the lines that close it, not a line that only feeds
// an integrator, and fails a headless check.
TEST(ModelCheck, AnAlgebraicLoopNamesItsBlocksAndLines) {
  RecordingFrontend frontend;
  SimModel model;
  Build(model, frontend, {"S", "A", "I", "B"},
        {{"S.y", "A.b"}, {"A.y", "B.a"}, {"A.y", "I.a"}, {"B.y", "A.a"}, {"I.y", "B.b"}});
  const auto findings = CheckModel(model, Solver::kRk4);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].kind, FindingKind::Error);
  EXPECT_TRUE(FailsCheck(findings[0].kind));
  EXPECT_EQ(findings[0].blocks, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(findings[0].lines, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(findings[0].text, AlgebraicLoopMessage(model, {1, 3}));
}

class SortedRunTest : public SimFixture {};

// A chain of sums dropped right to left lags one step per block; sorted, it computes exactly
// what the chain dropped left to right does.
TEST_F(SortedRunTest, SortedReversedChainRunsAsTheForwardChain) {
  // Both models get the same blocks and lines and differ only in list order, so any difference in
  // the recorded values comes from the run order.
  const auto build = [&](SimModel& target, bool reversed) {
    Strings names = {"Clock", "S1", "S2", "S3", "S4", "M"};
    if (reversed) std::reverse(names.begin(), names.end());
    for (const auto& name : names) {
      if (name == "Clock") {
        AddBlock(target, frontend, kTypeClock, name, {}, {"t"});
      } else if (name == "M") {
        AddBlock(target, frontend, kTypeMonitor, name, {{"in"}}, {});
      } else {
        // Input b is left unconnected and keeps its default, so each sum adds 0.25 to what it
        // receives.
        AddBlock(target, frontend, kTypeSum, name, {{"a"}, {"b", 0.25}}, {"y"});
      }
    }
    Connect(target, "Clock.t", "S1.a");
    for (int i = 1; i < 4; ++i) {
      Connect(target, "S" + std::to_string(i) + ".y", "S" + std::to_string(i + 1) + ".a");
    }
    Connect(target, "S4.y", "M.in");
  };
  // Each call uses its own database and engine, then returns what the first monitor recorded at
  // its input 0, one value per step.
  const auto record = [&](SimModel& target) {
    SimDatabase db;
    SimEngine run_engine(target, db);
    EXPECT_EQ(RunSimulation(run_engine, {0, 1, 0.1}, RunContext{frontend, app_dir}),
              RunOutcome::Complete);
    for (const auto& block : target.components) {
      if (auto* monitor = dynamic_cast<Tarn_output_monitor*>(block.get())) {
        std::vector<double> values;
        for (std::size_t k = 0; k < monitor->record.size(); ++k) {
          values.push_back(monitor->record.Value(0, k));
        }
        return values;
      }
    }
    // Without a monitor the result is empty, which the size check below would catch.
    return std::vector<double>{};
  };
  SimModel forward, backward;
  build(forward, false);
  build(backward, true);
  const auto expected = record(forward);
  // Time 0 to 1 in steps of 0.1 records both ends, hence 11 values.
  ASSERT_EQ(expected.size(), 11u);
  EXPECT_EQ(expected[0], 1.0);  // 0 + 4 × 0.25 in the first step
  // Shows that the delay is visible in the values; otherwise the equality after sorting would
  // prove nothing.
  EXPECT_NE(record(backward), expected);
  CommandHistory history;
  ASSERT_TRUE(SortBySignalFlow(backward, history));
  // A single chain has only one order without delays, so the sorted list must match the forward
  // one exactly.
  EXPECT_EQ(Names(backward), Names(forward));
  // The same block objects have already run once, so this also requires a new run to start without
  // values left from the last.
  EXPECT_EQ(record(backward), expected);
}

}  // namespace
}  // namespace tarn::testing
