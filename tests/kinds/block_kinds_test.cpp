/*
 * Builds small models from the built-in block kinds, runs them and compares what a monitor
 * recorded with results worked out by hand. The fixture holds one model and one recording
 * frontend, and the loops over cases reuse both, so a case has to clear what the one before it
 * left. Other tests compare the messages of refused runs, feed prepared answers to the settings
 * dialog, and check the port limits the factory gives a fresh block.
 */
#include <cmath>
#include <functional>
#include <limits>

#include "kinds/tarn_math.h"
#include "kinds/tarn_output_filer.h"
#include "kinds/tarn_output_monitor.h"
#include "kinds/tarn_sources.h"
#include "model/component_type.h"
#include "model/model_commands.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

class BlockKinds : public SimFixture {
 protected:
  // Feeds output "y" of `block` into a monitor and returns what it recorded.
  std::vector<double> Record(const std::string& block, const SimSettings& settings) {
    // The monitor gets the fixed name M and the run starts right here, so call this once for each
    // model, after its other blocks and connections are in place.
    auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"in"}}, {});
    Connect(model, block + ".y", "M.in");
    EXPECT_EQ(RunModel(settings), RunOutcome::Complete);
    // Without a curve the result is an empty vector, so the caller's comparison fails with a
    // readable difference and curve 0 is not touched.
    return m.record.curve_count() == 0 ? std::vector<double>{} : m.Curve(0);
  }
};

// One run of a single block. The settings give start, end and step, so {0, 1, 0.5} needs three
// expected values, for t = 0, 0.5 and 1.
struct KindCase {
  const char* label;
  std::int32_t type;
  // These inputs stay unconnected, so the block computes with the default written beside the name.
  std::vector<InputSpec> inputs;
  // May be null, which leaves the block as the factory made it.
  std::function<void(TarnComponent&)> setup;
  SimSettings settings;
  std::vector<double> expected;
};

TEST_F(BlockKinds, ComputeTheirFormulas) {
  const double pi = std::acos(-1.0);
  const std::vector<KindCase> cases = {
      {"clock", kTypeClock, {}, nullptr, {0, 1, 0.5}, {0, 0.5, 1}},
      {"default sine", kTypeSine, {}, nullptr, {0, 0, 1}, {0}},
      {"sine",
       kTypeSine,
       {},
       [](TarnComponent& b) {
         auto& s = dynamic_cast<Tarn_source_sin&>(b);
         s.A = 2, s.B = 3, s.C = 0.5;
       },
       {0, 1, 1},
       {2 * std::sin(0.5), 2 * std::sin(3.5)}},
      {"default cosine", kTypeCosine, {}, nullptr, {0, 0, 1}, {1}},
      {"cosine",
       kTypeCosine,
       {},
       [&](TarnComponent& b) { dynamic_cast<Tarn_source_cos&>(b).C = pi; },
       {0, 0, 1},
       {std::cos(pi)}},
      {"default constant", kTypeConstant, {}, nullptr, {0, 1, 1}, {1, 1}},
      {"default step", kTypeStep, {}, nullptr, {0, 1, 0.5}, {1, 1, 1}},
      {"step",
       kTypeStep,
       {},
       [](TarnComponent& b) {
         auto& s = dynamic_cast<Tarn_source_step&>(b);
         s.T = 1, s.A = 2, s.B = 5;
       },
       {0, 1, 0.5},
       {2, 2, 5}},
      {"step before zero", kTypeStep, {}, nullptr, {-1, 0, 1}, {0, 1}},
      {"sum", kTypeSum, {{"a", 3}}, nullptr, {0, 0, 1}, {3}},
      {"product", kTypeProduct, {{"a", 2}, {"b", 0.5}}, nullptr, {0, 0, 1}, {1}},
      // An unconnected minus-named input adds its default unnegated.
      {"sum minus default", kTypeSum, {{"a", 5}, {"-b", 3}}, nullptr, {0, 0, 1}, {8}},
      // The reciprocal's Init turns the default 0 into 1 and keeps any other.
      {"reciprocal default", kTypeReciprocal, {{"x", 0}}, nullptr, {0, 0, 1}, {1}},
      {"reciprocal default -0", kTypeReciprocal, {{"x", -0.0}}, nullptr, {0, 0, 1}, {1}},
      {"reciprocal default 4", kTypeReciprocal, {{"x", 4}}, nullptr, {0, 0, 1}, {0.25}},
      {"reciprocal default -0.5", kTypeReciprocal, {{"x", -0.5}}, nullptr, {0, 0, 1}, {-2}},
  };
  for (const auto& c : cases) {
    // Each case names its block B and its monitor M, so the previous pair has to go first.
    model.Clear();
    auto& block = AddBlock(model, frontend, c.type, "B", c.inputs, {"y"});
    if (c.setup) c.setup(block);
    // Doubles are compared exactly. That works for the sine because the expected values use the
    // same formula, A sin(B t + C), and not rounded decimals.
    EXPECT_EQ(Record("B", c.settings), c.expected) << c.label;
    EXPECT_TRUE(frontend.messages.empty()) << c.label;
  }
}

TEST_F(BlockKinds, SumSubtractsConnectedMinusInputs) {
  auto& five = AddBlock<Tarn_source_const>(model, frontend, kTypeConstant, "Five", {}, {"v"});
  auto& three = AddBlock<Tarn_source_const>(model, frontend, kTypeConstant, "Three", {}, {"v"});
  five.value = 5;
  three.value = 3;
  AddBlock(model, frontend, kTypeSum, "B", {{"a"}, {"-b"}}, {"y"});
  Connect(model, "Five.v", "B.a");
  // The minus sign belongs to the port's name, so the path has to spell it as well.
  Connect(model, "Three.v", "B.-b");
  // Only the sum gives the minus sign a meaning.
  AddBlock(model, frontend, kTypeProduct, "P", {{"-b"}}, {"y"});
  Connect(model, "Three.v", "P.-b");
  // This monitor has to be connected before Record is called: both monitors fill during that one
  // run.
  auto& mp = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "MP", {{"in"}}, {});
  Connect(model, "P.y", "MP.in");
  // 5 - 3 = 2 from the sum, while the product passes the 3 through with its sign unchanged.
  EXPECT_EQ(Record("B", {0, 0, 1}), (std::vector<double>{2}));
  EXPECT_EQ(mp.Curve(0), (std::vector<double>{3}));
}

TEST_F(BlockKinds, ReciprocalOfZeroIsInfinite) {
  AddBlock(model, frontend, kTypeConstant, "Zero", {}, {"v"});
  // The constant was the first block added, hence component 0.
  dynamic_cast<Tarn_source_const&>(*model.components[0]).value = 0;
  auto& r = AddBlock(model, frontend, kTypeReciprocal, "B", {{"x"}}, {"y"});
  Connect(model, "Zero.v", "B.x");
  const auto values = Record("B", {0, 0, 1});
  ASSERT_EQ(values.size(), 1u);
  // Division by zero follows IEEE arithmetic here: the run completes and records infinity, with no
  // refusal.
  EXPECT_EQ(values[0], std::numeric_limits<double>::infinity());
  // Init set the default to 1 even though the input is connected, but the division still used the
  // connected 0.
  EXPECT_EQ(r.inputs()[0].default_value, 1.0);
}

TEST_F(BlockKinds, InitRefusals) {
  struct Case {
    std::int32_t type;
    std::size_t inputs, outputs;
    // The complete list in order: a reason where the kind gives one, then the block that failed,
    // then the simulation as a whole.
    Strings messages;
  };
  const Case cases[] = {
      {kTypeSine, 0, 0, {"B初始化失败", "仿真初始化失败"}},
      {kTypeCosine, 0, 2, {"B初始化失败", "仿真初始化失败"}},
      {kTypeReciprocal,
       2,
       1,
       {"取倒数的函数只能有一个输入和一个输出", "B初始化失败", "仿真初始化失败"}},
      {kTypeReciprocal,
       1,
       0,
       {"取倒数的函数只能有一个输入和一个输出", "B初始化失败", "仿真初始化失败"}},
      {kTypeMonitor, 6, 0, {"曲线观察器的输入过多", "B初始化失败", "仿真初始化失败"}},
      {kTypeFileOutput, 1, 0, {"请指定输出文件名", "B初始化失败", "仿真初始化失败"}},
      // The sum and the product pass Init without inputs and stop at their first step.
      {kTypeSum, 0, 1, {"仿真运行失败"}},
      {kTypeProduct, 0, 1, {"仿真运行失败"}},
  };
  for (const auto& c : cases) {
    model.Clear();
    // Clearing the model leaves the frontend's messages alone, so they are emptied separately and
    // each case sees its own.
    frontend.messages.clear();
    auto& block = AddBlock(model, frontend, c.type, "B", {}, {});
    // Past the kinds' limits, as a hand-made model file might give.
    block.max_inputs = block.max_outputs = 100;
    for (std::size_t i = 0; i < c.inputs; ++i)
      block.AddInput(&model, frontend, "i" + std::to_string(i), 1001, 0);
    for (std::size_t j = 0; j < c.outputs; ++j)
      block.AddOutput(&model, frontend, "o" + std::to_string(j), 1001);
    // The outcome is not looked at; the messages tell a failed start from a failed first step.
    RunModel();
    EXPECT_EQ(frontend.messages, c.messages) << c.type;
  }
}

TEST_F(BlockKinds, EditPropertiesAppliesOkAndKeepsOnCancel) {
  auto& sine = AddBlock<Tarn_source_sin>(model, frontend, kTypeSine, "S", {}, {"y"});
  auto& cosine = AddBlock<Tarn_source_cos>(model, frontend, kTypeCosine, "C", {}, {"y"});
  auto& constant = AddBlock<Tarn_source_const>(model, frontend, kTypeConstant, "K", {}, {"y"});
  auto& step = AddBlock<Tarn_source_step>(model, frontend, kTypeStep, "T", {}, {"y"});
  auto& filer = AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, "F", {{"a"}}, {});

  CommandHistory history;
  const auto edit = [&](TarnComponent& block) { EditProperties(model, history, frontend, block); };
  using Values = std::vector<SettingValue>;
  // Answers are used up one for each dialog: nothing means cancel, a list means OK. The first edit
  // must therefore leave 1, 1, 0 and the second must store 4, 5, 6.
  frontend.settings_answers = {std::nullopt, Values{4.0, 5.0, 6.0}};
  edit(sine);
  EXPECT_EQ(std::tie(sine.A, sine.B, sine.C), std::make_tuple(1.0, 1.0, 0.0));
  edit(sine);
  EXPECT_EQ(std::tie(sine.A, sine.B, sine.C), std::make_tuple(4.0, 5.0, 6.0));
  // No answer is left for this edit; it is here for the request it records, the third one.
  edit(cosine);
  ASSERT_EQ(frontend.settings_requests.size(), 3u);
  EXPECT_EQ(frontend.settings_requests[0].kind, 101);
  EXPECT_EQ(frontend.settings_requests[2].kind, 102);
  // The dialog is handed the settings as the file names them, with their values.
  EXPECT_EQ(frontend.settings_requests[1].settings[0].name, "A");
  // The request keeps the value from before the answer was applied, so C is still 0 here and not
  // 6.
  EXPECT_EQ(std::get<double>(frontend.settings_requests[1].settings[2].value), 0.0);

  frontend.settings_answers = {std::nullopt, Values{2.5}};
  edit(constant);
  EXPECT_EQ(constant.value, 1.0);
  edit(constant);
  EXPECT_EQ(constant.value, 2.5);

  frontend.settings_answers = {Values{2.0, 3.0, 1.0}};  // A, B, T
  edit(step);
  // The answer came as A, B, T but the tie lists T first, so 2, 3, 1 reads back as 1, 2, 3.
  EXPECT_EQ(std::tie(step.T, step.A, step.B), std::make_tuple(1.0, 2.0, 3.0));

  // The order is file name, with_title, with_time. The two flags differ so that swapping them
  // would show.
  frontend.settings_answers = {Values{std::string("out.txt"), true, false}};
  edit(filer);
  EXPECT_EQ(frontend.settings_requests.back().settings[1].name, "with_title");
  EXPECT_EQ(filer.file_name, "out.txt");
  EXPECT_EQ(filer.with_time, 0);
  EXPECT_EQ(filer.with_title, 1);
  EXPECT_TRUE(frontend.messages.empty());
}

TEST_F(BlockKinds, FactoryGivesEachKindItsLimits) {
  struct Case {
    std::int32_t type;
    std::int32_t min_in, max_in, min_out, max_out;
  };
  // Types 0 and 55 belong to no kind. They still yield a block that keeps its type number, with 0
  // to 100 ports on either side.
  const Case cases[] = {
      {kTypeClock, 0, 0, 1, 1},     {kTypeSine, 0, 0, 1, 1},       {kTypeCosine, 0, 0, 1, 1},
      {kTypeConstant, 0, 0, 1, 1},  {kTypeStep, 0, 0, 1, 1},       {kTypeSum, 1, 100, 1, 1},
      {kTypeProduct, 1, 100, 1, 1}, {kTypeReciprocal, 1, 1, 1, 1}, {kTypeFileOutput, 1, 100, 0, 0},
      {kTypeMonitor, 1, 100, 0, 0}, {0, 0, 100, 0, 100},           {55, 0, 100, 0, 100},
  };
  for (const auto& c : cases) {
    const auto block = CreateBlock(c.type);
    EXPECT_EQ(block->type, c.type);
    EXPECT_EQ(
        std::tie(block->min_inputs, block->max_inputs, block->min_outputs, block->max_outputs),
        std::tie(c.min_in, c.max_in, c.min_out, c.max_out))
        << c.type;
    // A fresh block has its size but no ports and no name; giving it those is left to whoever adds
    // it to a model.
    EXPECT_EQ(block->rect(), (Rect{0, 0, 100, 120}));
    EXPECT_TRUE(block->inputs().empty() && block->outputs().empty() && block->name().empty());
  }
}

}  // namespace
}  // namespace tarn::testing
