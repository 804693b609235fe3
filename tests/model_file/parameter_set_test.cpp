/*
 * Checks how a dotted name such as "A.b.c" is resolved to a block's input or setting, and how a
 * value given for it is converted, checked and applied. FindParameter is called directly on blocks
 * with ambiguous names; SetParameter runs against the built-in kinds, a kind defined here, a
 * state-space block and a user library's block. SetParameter works through a CommandHistory, so
 * the tests read the undo count or undo the change as well as looking at the block. Refusals are
 * compared by their whole message, so a change of wording must be made here too.
 */
#include "model_file/parameter_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "kinds/kinds.h"
#include "kinds/tarn_linear.h"
#include "model/command_history.h"
#include "model/component_type.h"
#include "model_file/model_reader.h"
#include "model_file/setting_text.h"
#include "support/kind_samples.h"
#include "support/model_builder.h"
#include "support/saved_text.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

// Blocks whose names and variables hold dots, so that one name has several readings.
class ParameterNameTest : public ::testing::Test {
 protected:
  // "A.b.c" splits into "A" + "b.c" and into "A.b" + "c", and both exist, so only the search order
  // decides. "B" has no inputs, for the case of a block that exists but lacks the variable.
  ParameterNameTest() {
    AddBlock(model, frontend, kTypeSum, "A", {{"b.c"}}, {"y"});
    AddBlock(model, frontend, kTypeSum, "A.b", {{"c"}, {"d"}}, {"y"});
    AddBlock(model, frontend, kTypeSum, "B", {}, {"y"});
  }
  RecordingFrontend frontend;
  SimModel model;
};

TEST_F(ParameterNameTest, TriesTheShortestBlockNameFirst) {
  struct Case {
    std::string name;
    std::string block;
    std::size_t input;
  };
  // For "A.b.d" the first split asks "A" for "b.d", which it lacks, so the search goes on to "A.b"
  // and finds "d", its second input, at index 1.
  const std::vector<Case> cases = {
      {"A.b.c", "A", 0},  // input "b.c" of "A" before input "c" of "A.b"
      {"A.b.d", "A.b", 1},
      {"A.b.c.x", "", 0},  // no reading names a variable
  };
  for (const Case& c : cases) {
    Parameter parameter;
    const Status found = FindParameter(model, c.name, parameter);
    // An empty block name marks a case that must fail. It skips the checks below, which would read
    // through a block pointer that no lookup has filled in.
    if (c.block.empty()) {
      EXPECT_FALSE(found) << c.name;
      continue;
    }
    ASSERT_TRUE(found) << c.name << ": " << found.message();
    EXPECT_EQ(parameter.block->name(), c.block) << c.name;
    EXPECT_TRUE(parameter.is_input) << c.name;
    EXPECT_EQ(parameter.index, c.input) << c.name;
  }
}

TEST_F(ParameterNameTest, SaysWhichPartOfAnUnknownNameIsWrong) {
  // The first three names have no dot, nothing before it or nothing after it. When no block
  // matches, the message names the longest reading, "C.x" for "C.x.y". When blocks match but lack
  // the variable it names the shortest, "A" for "A.b.c.x", although "A.b" exists too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "参数名应为“组件名.输入名”或“组件名.设定名”：plain"},
      {".b", "参数名应为“组件名.输入名”或“组件名.设定名”：.b"},
      {"A.b.", "参数名应为“组件名.输入名”或“组件名.设定名”：A.b."},
      {"C.x.y", "未知的参数“C.x.y”：模型中没有组件“C.x”"},
      {"A.b.c.x", "未知的参数“A.b.c.x”：组件“A”没有这个输入或设定"},
      {"B.a", "未知的参数“B.a”：组件“B”没有这个输入或设定"},
  };
  for (const auto& [name, message] : cases) {
    Parameter parameter;
    const Status found = FindParameter(model, name, parameter);
    EXPECT_FALSE(found) << name;
    EXPECT_EQ(found.message(), message) << name;
  }
}

// Every setting of every built-in kind, set by its name as a script gives it (the value itself,
// and its text as tarn-run --set gives it), arrives and is saved and loaded as it was set.
TEST(SetParameter, ReachesEveryKindsEverySettingByName) {
  RecordingFrontend frontend;
  TempDir dir;
  WriteOtherDataFile(dir.path().string());
  for (const bool as_text : {false, true}) {
    SCOPED_TRACE(as_text ? "text" : "value");
    SimModel model;
    model.folder = dir.path().string();
    CommandHistory history;
    // Each block is named after its kind's id, so "id.setting" addresses a setting and the same id
    // finds the block again in the loaded model.
    for (const KindDescription* kind : Kinds()) AddBlockOfKind(model, frontend, *kind, kind->id);
    for (const KindDescription* kind : Kinds()) {
      for (std::size_t i = 0; i < kind->settings.size(); ++i) {
        const SettingDescription& setting = kind->settings[i];
        const std::string name = kind->id + "." + setting.name;
        const SettingValue value = OtherValue(setting);
        // If the test value equalled the default, the later comparison would pass even when
        // SetParameter did nothing.
        ASSERT_NE(value, setting.default_value) << name;
        const ParameterValue given =
            as_text ? ParameterValue(FormatSetting(setting.type, value)) : value;
        const Status set = SetParameter(model, history, frontend, name, given);
        ASSERT_TRUE(set) << name << ": " << set.message();
        // Settings() is read by the index of the kind's description, so a block must list its
        // settings in the same order as its kind does.
        EXPECT_EQ(model.FindComponent(kind->id)->Settings()[i].value, value) << name;
      }
    }
    const std::string text = SavedText(model, {});
    SimModel loaded;
    SimSettings settings;
    ASSERT_EQ(LoadModelText(frontend, text, loaded, settings), 1);
    for (const KindDescription* kind : Kinds()) {
      const std::vector<Setting> read = loaded.FindComponent(kind->id)->Settings();
      for (std::size_t i = 0; i < kind->settings.size(); ++i) {
        EXPECT_EQ(read[i].value, OtherValue(kind->settings[i])) << kind->id << "." << read[i].name;
      }
    }
    // Saving the loaded model must give the same text again, which also catches differences
    // outside the settings compared above.
    EXPECT_EQ(SavedText(loaded, settings), text);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(frontend.messages.empty()) << frontend.messages.front();
  }
}

// Serves as "no limit" for the kind below: a setting added without a minimum or maximum gets minus
// or plus infinity.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A kind with a setting of every type, each with limits where its type has them.
class EveryType : public TarnComponent {
 public:
  // The description is built once and then stays put. Settings() hands out pointers to its
  // elements and the test subtracts such pointers, so it must remain one object whose vector does
  // not change after the first call.
  static const KindDescription& Kind() {
    static const KindDescription kind = [] {
      KindDescription k;
      k.id = "EveryType";
      auto add = [&](const char* name, SettingType type, SettingValue value, const char* label,
                     double minimum = -kInf, double maximum = kInf) {
        SettingDescription setting;
        setting.name = name;
        setting.type = type;
        setting.default_value = std::move(value);
        setting.label = label;
        setting.minimum = minimum;
        setting.maximum = maximum;
        k.settings.push_back(std::move(setting));
      };
      add("gain", SettingType::kNumber, 0.0, "增益", 0, 10);
      add("count", SettingType::kInteger, 1.0, "个数", 1);
      add("on", SettingType::kFlag, false, "开");
      add("mode", SettingType::kChoice, std::string("slow"), "模式");
      // The helper takes no choices, so they are put on the setting added last. This line has to
      // stay directly after the one that adds "mode".
      k.settings.back().choices = {{"slow", "慢"}, {"fast", "快"}};
      add("points", SettingType::kNumberList, std::vector<double>{}, "点", 0);
      add("title", SettingType::kText, std::string(), "标题");
      add("file", SettingType::kPath, std::string(), "文件");
      add("gains", SettingType::kMatrix, Matrix{}, "增益", -kInf, 10);
      return k;
    }();
    return kind;
  }
  // Values are matched to their descriptions by position alone: values_[i] belongs to
  // Kind().settings[i], starting from the defaults.
  EveryType() : values_(DefaultSettings(Kind())) {}
  std::vector<Setting> Settings() const override {
    std::vector<Setting> settings;
    for (std::size_t i = 0; i < values_.size(); ++i) {
      settings.push_back({Kind().settings[i].name, values_[i], &Kind().settings[i]});
    }
    return settings;
  }
  // The whole list is replaced at once, so the caller must pass a value for each setting, in the
  // description's order.
  void SetSettings(const std::vector<SettingValue>& values) override { values_ = values; }

 private:
  std::vector<SettingValue> values_;
};

// A script's value of the setting's own type, or text in its form, fits; anything else, and a
// value beyond a limit, is refused with a message naming it, and nothing changes.
TEST(SetParameter, TakesEachTypesOwnValuesAndRefusesOthers) {
  using Numbers = std::vector<double>;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string setting;
    ParameterValue value;
    std::optional<SettingValue> set;  // nothing: refused with `message`
    std::string message;
  };
  // Messages with this prefix are for values that have the right type but break a rule: a limit, a
  // whole number, a choice. The others are for values that cannot be turned into the setting's
  // type at all.
  const std::string unfit = "的值不合适：";
  // Some values are converted on the way: the number 1 sets a flag to true, 2 becomes the list [2]
  // or a 1×1 matrix, and an empty list becomes an empty matrix. Limits hold for each element, so
  // [1, -1] fails the minimum 0 of "points". Numeric text may start with a space, but a doubled
  // space between list items is refused.
  const Case cases[] = {
      {"gain", 2.5, 2.5, ""},
      {"gain", std::string(" 1e-1"), 0.1, ""},
      {"gain", std::string("x"), std::nullopt, "的值不是数值：x"},
      {"gain", true, std::nullopt, "的值不是数值：true"},
      {"gain", Numbers{1}, std::nullopt, "的值不是数值：[1]"},
      {"gain", 10.5, std::nullopt, unfit + "“增益”（gain）不能大于 10"},
      {"gain", std::string("-1"), std::nullopt, unfit + "“增益”（gain）不能小于 0"},
      {"gain", nan, std::nullopt, unfit + "“增益”（gain）不能是 NaN"},
      {"count", 3.0, 3.0, ""},
      {"count", std::string("4"), 4.0, ""},
      {"count", 1.5, std::nullopt, unfit + "“个数”（count）应为整数"},
      {"count", std::string("2.5"), std::nullopt, unfit + "“个数”（count）应为整数"},
      {"count", kInf, std::nullopt, unfit + "“个数”（count）应为整数"},
      {"count", 0.0, std::nullopt, unfit + "“个数”（count）不能小于 1"},
      {"on", true, true, ""},
      {"on", std::string("true"), true, ""},
      {"on", std::string("0"), false, ""},  // as the file reads it
      {"on", 1.0, true, ""},
      {"on", 0.0, false, ""},
      {"on", std::string("maybe"), std::nullopt, "的值不是开关值（true 或 false）：maybe"},
      {"on", Numbers{}, std::nullopt, "的值不是开关值（true 或 false）：[]"},
      {"mode", std::string("fast"), std::string("fast"), ""},
      {"mode", std::string("medium"), std::nullopt,
       unfit + "“模式”（mode）应为其中之一：slow、fast"},
      {"mode", 1.0, std::nullopt, "的值不是文本：1"},
      {"points", Numbers{0.5, 2}, Numbers{0.5, 2}, ""},
      {"points", Numbers{}, Numbers{}, ""},
      {"points", std::string("1 2.5"), Numbers{1, 2.5}, ""},
      {"points", std::string(""), Numbers{}, ""},
      {"points", 2.0, Numbers{2}, ""},
      {"points", Numbers{1, -1}, std::nullopt, unfit + "“点”（points）不能小于 0"},
      {"points", std::string("1  2"), std::nullopt, "的值不是以空格分隔的实数：1  2"},
      {"points", true, std::nullopt, "的值不是以空格分隔的实数：true"},
      {"title", std::string(" 标题 "), std::string(" 标题 "), ""},
      {"title", 1.0, std::nullopt, "的值不是文本：1"},
      {"file", Numbers{1, 2.5}, std::nullopt, "的值不是文本：[1, 2.5]"},
      {"file", false, std::nullopt, "的值不是文本：false"},
      {"file", Matrix{1, 1, {2}}, std::nullopt, "的值不是文本：[[2]]"},
      {"gains", Matrix{2, 1, {1, -2}}, Matrix{2, 1, {1, -2}}, ""},
      {"gains", std::string("1 2; 3 4"), Matrix{2, 2, {1, 2, 3, 4}}, ""},
      {"gains", std::string(""), Matrix{}, ""},
      {"gains", 2.0, Matrix{1, 1, {2}}, ""},
      {"gains", Numbers{}, Matrix{}, ""},
      // A row or a column?
      {"gains", Numbers{1, 2}, std::nullopt,
       "的值不是矩阵（同行的数以空格分隔，行与行以“; ”分隔，各行一样长）：[1, 2]"},
      {"gains", std::string("1 2; 3"), std::nullopt,
       "的值不是矩阵（同行的数以空格分隔，行与行以“; ”分隔，各行一样长）：1 2; 3"},
      {"gains", Matrix{1, 2, {1, 11}}, std::nullopt, unfit + "“增益”（gains）不能大于 10"},
      {"gain", Matrix{1, 1, {2}}, std::nullopt, "的值不是数值：[[2]]"},
  };
  RecordingFrontend frontend;
  for (const Case& c : cases) {
    // A new model and history for each case keep the block at its defaults and the undo count at
    // zero, which the checks after a refusal rely on.
    SimModel model;
    CommandHistory history;
    auto block = std::make_unique<EveryType>();
    block->DefineName("T");
    model.AddComponent(std::move(block));
    const TarnComponent& added = *model.components[0];
    const std::string name = "T." + c.setting;
    // FindSetting points into the static description, so subtracting the start of its vector gives
    // the index that Settings() uses too.
    const std::size_t index =
        FindSetting(EveryType::Kind(), c.setting) - EveryType::Kind().settings.data();
    // The case number is a pointer difference, which works only because c is a reference into the
    // array and not a copy.
    SCOPED_TRACE(name + ", case " + std::to_string(&c - cases));
    const Status set = SetParameter(model, history, frontend, name, c.value);
    if (c.set) {
      ASSERT_TRUE(set) << set.message();
      const SettingValue now = added.Settings()[index].value;
      EXPECT_EQ(now, *c.set);
      // Setting the value a block has changes nothing, and records nothing.
      EXPECT_EQ(history.undo_count(), now != EveryType::Kind().settings[index].default_value);
    } else {
      EXPECT_EQ(set.message(), "参数“" + name + "”" + c.message);
      EXPECT_EQ(added.Properties().settings, DefaultSettings(EveryType::Kind()));
      EXPECT_EQ(history.undo_count(), 0u);
    }
  }
}

// As tarn-run --set and the Python module set one value at a time, matrices that come to fit
// together bring the ports they call for, within the command of that value.
TEST(SetParameter, MatricesThatFitTogetherBringTheirPorts) {
  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  const TarnComponent& block = AddBlockOfKind(model, frontend, kStateSpaceKind, "P");
  AddBlock(model, frontend, kTypeConstant, "K", {}, {"y"});
  Connect(model, "K.y", "P.u1");
  // Reads the ports afresh at each call, through a reference to the block that must stay valid
  // across the commands and undos below.
  const auto inputs = [&] {
    std::vector<std::string> names;
    for (const ComVariable& v : block.inputs()) names.push_back(v.name);
    return names;
  };
  // A 1×2 D asks for two inputs, but the 1×1 B still asks for one. The setting is accepted and the
  // ports wait until the matrices agree.
  ASSERT_TRUE(SetParameter(model, history, frontend, "P.D", std::string("0 0")));
  EXPECT_EQ(inputs(), std::vector<std::string>{"u1"});  // B is still 1×1
  // B is now 1×2 like D, so "u2" appears within this command, and the existing connection to "u1"
  // is kept.
  ASSERT_TRUE(SetParameter(model, history, frontend, "P.B", std::string("1 2")));
  EXPECT_EQ(inputs(), (std::vector<std::string>{"u1", "u2"}));
  EXPECT_EQ(model.connections.size(), 1u);
  ASSERT_TRUE(SetParameter(model, history, frontend, "P.B", Matrix{}));
  ASSERT_TRUE(SetParameter(model, history, frontend, "P.D", Matrix{}));
  EXPECT_TRUE(inputs().empty());
  EXPECT_TRUE(model.connections.empty());
  // Two undos take back exactly the two commands that emptied B and D. The ports and the
  // connection to "P.u1" can return only if their removal was recorded inside those commands.
  history.Undo();
  history.Undo();
  EXPECT_EQ(inputs(), (std::vector<std::string>{"u1", "u2"}));
  ASSERT_EQ(model.connections.size(), 1u);
  EXPECT_EQ(model.connections[0].inport, "P.u1");
  EXPECT_TRUE(frontend.messages.empty()) << frontend.messages.front();
}

// A user library's block takes a parameter of any name but its inputs', changed in place or
// added at the end, as text; each is one step of the history, and undoing it brings back the
// block's parameters as they were. Another block's input or setting by the same name still
// comes first.
TEST(SetParameter, AddsAndChangesTheParametersOfAUserBlock) {
  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  auto& user = AddBlock(model, frontend, 1, "U", {{"u"}}, {"y"}, "lib.so");
  user.parameters = {{"m", "1"}};
  // "U.k.x" could also mean a new parameter "k.x" of "U". This block's input "x" has to win over
  // that reading.
  AddBlock(model, frontend, kTypeSum, "U.k", {{"x"}}, {"y"});
  using Parameters = std::vector<BlockParameter>;
  struct Case {
    std::string name;
    ParameterValue value;
    Parameters after;
    std::string message;  // of a refusal, which changes nothing
  };
  // Text is stored as given, spaces included, so " 3 " stays " 3 ", while numbers are written out:
  // 1e-7 becomes "1e-07". Only numbers and text are taken; flags and lists are refused.
  const Case cases[] = {
      {"U.m", 2.5, {{"m", "2.5"}}, ""},
      {"U.m", std::string(" 3 "), {{"m", " 3 "}}, ""},
      {"U.c", std::string("fast"), {{"m", "1"}, {"c", "fast"}}, ""},
      {"U.a.b", 1e-7, {{"m", "1"}, {"a.b", "1e-07"}}, ""},
      {"U.u", 4.0, {{"m", "1"}}, ""},    // the input's default value
      {"U.k.x", 4.0, {{"m", "1"}}, ""},  // the input of block "U.k"
      {"U.m", true, {{"m", "1"}}, "参数“U.m”的值不是数值或文本：true"},
      {"U.m", std::vector<double>{1, 2}, {{"m", "1"}}, "参数“U.m”的值不是数值或文本：[1, 2]"},
      {"U.", 1.0, {{"m", "1"}}, "参数名应为“组件名.输入名”或“组件名.设定名”：U."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing lets the undo count below cover this case alone. The parameters are already back to
    // m = 1, because a case that changes them is undone before the next begins.
    history.Clear();
    const Status set = SetParameter(model, history, frontend, c.name, c.value);
    EXPECT_EQ(set.message(), c.message);
    EXPECT_EQ(user.parameters, c.after);
    // Cases that set an input leave the parameters alone and so are not undone here. Their new
    // default values therefore survive until the checks after the loop.
    if (user.parameters != Parameters{{"m", "1"}}) {
      ASSERT_EQ(history.undo_count(), 1u);
      history.Undo();
      EXPECT_EQ(user.parameters, (Parameters{{"m", "1"}}));
    }
  }
  EXPECT_EQ(user.inputs()[0].default_value, 4.0);
  EXPECT_EQ(model.components[1]->inputs()[0].default_value, 4.0);
}

}  // namespace
}  // namespace tarn::testing
