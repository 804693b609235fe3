/*
 * Pins down the text form of setting values from three sides: the formatter and parser against
 * tables of exact strings, the limit check against exact messages, and the registered kinds
 * through a save and a load of a whole model. Values are compared by SameValue and never by plain
 * ==, because signed zeros and NaN have to survive. Shown turns a value into text for failure
 * messages. The tests share only constants and helpers; each builds the models, descriptions and
 * frontend it needs, so their order does not matter.
 */
#include "model_file/setting_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

#include "kinds/block_factory.h"
#include "kinds/kinds.h"
#include "model_file/model_reader.h"
#include "model_file/model_writer.h"
#include "support/kind_samples.h"
#include "support/recording_frontend.h"
#include "support/saved_text.h"

namespace tarn::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// kNaN == kNaN is false, so rows that hold it have to go through SameValue.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using Numbers = std::vector<double>;

// Equal as the file stores them: -0 is not 0, NaN is NaN.
bool SameValue(const SettingValue& a, const SettingValue& b) {
  // This has to come first: std::get on b below throws std::bad_variant_access when b holds
  // another alternative than a.
  if (a.index() != b.index()) return false;
  if (const double* x = std::get_if<double>(&a)) return SameBits(*x, std::get<double>(b));
  const auto same_numbers = [](const Numbers& x, const Numbers& y) {
    // The size test guards std::equal, which takes no end for the second range and would read past
    // a shorter y.
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), SameBits);
  };
  if (const auto* x = std::get_if<Numbers>(&a)) return same_numbers(*x, std::get<Numbers>(b));
  if (const auto* x = std::get_if<Matrix>(&a)) {
    const Matrix& y = std::get<Matrix>(b);
    // The shape counts besides the numbers: a 1 by 4 and a 2 by 2 matrix may hold the same four
    // values and still differ.
    return x->rows == y.rows && x->columns == y.columns && same_numbers(x->values, y.values);
  }
  // Flags and texts get here, where == is exact enough; doubles and their containers have returned
  // above.
  return a == b;
}

// Picks the setting type from the alternative the value holds, since callers have no description
// at hand. Integers therefore print as numbers, and choices and paths as plain text, which is
// enough to tell two values apart in a failure message.
std::string Shown(const SettingValue& value) {
  return FormatSetting(std::holds_alternative<bool>(value)          ? SettingType::kFlag
                       : std::holds_alternative<std::string>(value) ? SettingType::kText
                       : std::holds_alternative<Numbers>(value)     ? SettingType::kNumberList
                       : std::holds_alternative<Matrix>(value)      ? SettingType::kMatrix
                                                                    : SettingType::kNumber,
                       value);
}

// Each row is checked in both directions: the value must format to exactly this text, and the text
// must parse back to the same value. A change of the written form therefore fails here even if the
// parser changes along with it.
TEST(SettingText, EveryTypesFormReadsBackExactly) {
  struct Case {
    SettingType type;
    SettingValue value;
    std::string text;
  };
  // The numbers include the edges of a double: 5e-324 is the smallest subnormal,
  // 2.2250738585072014e-308 the smallest normal and 1.7976931348623157e+308 the largest finite
  // value. An empty list and an empty matrix are both written as an empty text, so only the type
  // passed to the parser tells them apart. A matrix is given as rows, columns and values: 3 by 1
  // becomes "1; 2.5; -3", while 1 by 3 needs no semicolon.
  const Case cases[] = {
      {SettingType::kNumber, 0.1, "0.1"},
      {SettingType::kNumber, 1.0 / 3, "0.3333333333333333"},
      {SettingType::kNumber, 100.0, "100"},
      {SettingType::kNumber, -0.0, "-0"},
      {SettingType::kNumber, 5e-324, "5e-324"},
      {SettingType::kNumber, 2.2250738585072014e-308, "2.2250738585072014e-308"},
      {SettingType::kNumber, 1.7976931348623157e308, "1.7976931348623157e+308"},
      {SettingType::kNumber, 1e21, "1e+21"},
      {SettingType::kNumber, kInf, "inf"},
      {SettingType::kNumber, -kInf, "-inf"},
      {SettingType::kNumber, kNaN, "nan"},
      {SettingType::kInteger, 3.0, "3"},
      {SettingType::kInteger, -7.0, "-7"},
      {SettingType::kInteger, 1e21, "1e+21"},
      {SettingType::kFlag, true, "true"},
      {SettingType::kFlag, false, "false"},
      {SettingType::kNumberList, Numbers{1, 2.5, -3}, "1 2.5 -3"},
      {SettingType::kNumberList, Numbers{}, ""},
      {SettingType::kNumberList, Numbers{0.1}, "0.1"},
      {SettingType::kNumberList, Numbers{-0.0, kInf, kNaN, 5e-324}, "-0 inf nan 5e-324"},
      {SettingType::kMatrix, Matrix{}, ""},
      {SettingType::kMatrix, Matrix{1, 1, {0.1}}, "0.1"},
      {SettingType::kMatrix, Matrix{2, 2, {1, 0, 0, 1}}, "1 0; 0 1"},
      {SettingType::kMatrix, Matrix{1, 3, {-0.0, kInf, kNaN}}, "-0 inf nan"},
      {SettingType::kMatrix, Matrix{3, 1, {1, 2.5, -3}}, "1; 2.5; -3"},
      {SettingType::kChoice, std::string("fast"), "fast"},
      {SettingType::kText, std::string(""), ""},
      {SettingType::kText, std::string("  two  spaces, 中文 & <b> \"q\"\t"),
       "  two  spaces, 中文 & <b> \"q\"\t"},
      {SettingType::kPath, std::string("out dir/结果 1.txt"), "out dir/结果 1.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatSetting(c.type, c.value), c.text);
    const auto read = ParseSetting(c.type, c.text);
    // Has to be an ASSERT, because *read on an empty optional is undefined.
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(SameValue(*read, c.value)) << Shown(*read);
  }
}

// What the reader takes besides the written form (as "%lf" and the old flag reader took it), and
// what it refuses.
TEST(SettingText, ReadsTheLenientFormsAndRefusesTheRest) {
  struct Case {
    SettingType type;
    std::string text;
    std::optional<SettingValue> value;  // nothing: refused
  };
  // Single numbers and flags may have blanks around them; lists and matrices may not. Those take
  // exactly one space between numbers and exactly "; " between rows, so "1  2", "1;2" and "1;  2"
  // are refused. Values out of a double's range are kept as the nearest thing with their sign:
  // "1e400" gives infinity and "-1e-400" gives -0. An integer may be written in any number form as
  // long as it is whole: "1e3" is 1000, "1.5" is refused. A numeric flag is false for 0 and -0.0
  // and true for 2.5. A choice keeps its blanks, as its parser does not trim.
  const Case cases[] = {
      {SettingType::kNumber, " 1.5 ", 1.5},
      {SettingType::kNumber, "+2", 2.0},
      {SettingType::kNumber, "1e400", kInf},
      {SettingType::kNumber, "-1e-400", -0.0},
      {SettingType::kNumber, "INF", kInf},
      {SettingType::kNumber, "", std::nullopt},
      {SettingType::kNumber, "1,5", std::nullopt},
      {SettingType::kNumber, "1 2", std::nullopt},
      {SettingType::kNumber, "0x10", std::nullopt},
      {SettingType::kNumber, "+-1", std::nullopt},
      {SettingType::kInteger, "1e3", 1000.0},
      {SettingType::kInteger, "1.5", std::nullopt},
      {SettingType::kInteger, "inf", std::nullopt},
      {SettingType::kInteger, "nan", std::nullopt},
      {SettingType::kInteger, "", std::nullopt},
      {SettingType::kFlag, "TRUE", true},
      {SettingType::kFlag, " False ", false},
      {SettingType::kFlag, "1", true},
      {SettingType::kFlag, "0", false},
      {SettingType::kFlag, "-0.0", false},
      {SettingType::kFlag, "2.5", true},
      {SettingType::kFlag, "yes", std::nullopt},
      {SettingType::kFlag, "", std::nullopt},
      {SettingType::kFlag, "truee", std::nullopt},
      {SettingType::kNumberList, "1", Numbers{1}},
      {SettingType::kNumberList, "1  2", std::nullopt},
      {SettingType::kNumberList, " 1", std::nullopt},
      {SettingType::kNumberList, "1 ", std::nullopt},
      {SettingType::kNumberList, " ", std::nullopt},
      {SettingType::kNumberList, "1\t2", std::nullopt},
      {SettingType::kNumberList, "1 \t2", std::nullopt},
      {SettingType::kNumberList, "1\n", std::nullopt},
      {SettingType::kNumberList, "1,2", std::nullopt},
      {SettingType::kNumberList, "1 x", std::nullopt},
      {SettingType::kMatrix, "1 2; 3 4", Matrix{2, 2, {1, 2, 3, 4}}},
      {SettingType::kMatrix, "1e400; -1e-400", Matrix{2, 1, {kInf, -0.0}}},
      {SettingType::kMatrix, "1 2; 3", std::nullopt},
      {SettingType::kMatrix, "1;2", std::nullopt},
      {SettingType::kMatrix, "1 ;2", std::nullopt},
      {SettingType::kMatrix, "1;  2", std::nullopt},
      {SettingType::kMatrix, "1; ", std::nullopt},
      {SettingType::kMatrix, "; 1", std::nullopt},
      {SettingType::kMatrix, ";", std::nullopt},
      {SettingType::kMatrix, " ", std::nullopt},
      {SettingType::kMatrix, "1 2;; 3 4", std::nullopt},
      {SettingType::kMatrix, "1,2", std::nullopt},
      {SettingType::kMatrix, "[1 2]", std::nullopt},
      {SettingType::kChoice, " any ", std::string(" any ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("“" + c.text + "”");
    const auto read = ParseSetting(c.type, c.text);
    // Compares presence before values: once both sides agree, a filled read means that *c.value is
    // there to be compared too.
    ASSERT_EQ(read.has_value(), c.value.has_value());
    if (read) {
      EXPECT_TRUE(SameValue(*read, *c.value)) << Shown(*read);
    }
  }
}

TEST(SettingLimits, NameTheSettingAndTheLimit) {
  struct Case {
    SettingType type;
    double minimum;
    double maximum;
    SettingValue value;
    std::string message;  // empty: fits
  };
  const std::string k = "“增益”（k）";
  // Both bounds are inclusive, and an infinite bound excludes nothing: infinity passes 0 to inf
  // but fails -inf to 10. -0.0 passes a minimum of 0 because it compares equal to it, while
  // -1e-300 does not. NaN is refused as soon as one bound is finite, and for an integer even
  // without bounds. Lists and matrices are checked by element but give a single message: {-1, 11}
  // in 0 to 10 reports the minimum only. For an integer, 2.5 in 1 to 5 is refused for not being
  // whole although it lies between the bounds.
  const Case cases[] = {
      {SettingType::kNumber, 0, 10, 0.0, ""},
      {SettingType::kNumber, 0, 10, 10.0, ""},
      {SettingType::kNumber, 0, 10, -0.0, ""},
      {SettingType::kNumber, 0, 10, -1e-300, k + "不能小于 0"},
      {SettingType::kNumber, 0, 10, 10.5, k + "不能大于 10"},
      {SettingType::kNumber, 0.001, kInf, 0.0, k + "不能小于 0.001"},
      {SettingType::kNumber, -kInf, 1e-7, 1.0, k + "不能大于 1e-07"},
      {SettingType::kNumber, -kInf, 0.1, 1.0, k + "不能大于 0.1"},
      {SettingType::kNumber, -kInf, 10, kInf, k + "不能大于 10"},
      {SettingType::kNumber, 0, kInf, kInf, ""},
      {SettingType::kNumber, 0, kInf, kNaN, k + "不能是 NaN"},
      {SettingType::kNumber, -kInf, kInf, kNaN, ""},
      {SettingType::kNumber, -kInf, kInf, -kInf, ""},
      {SettingType::kInteger, -kInf, kInf, 3.0, ""},
      {SettingType::kInteger, -kInf, kInf, 1.5, k + "应为整数"},
      {SettingType::kInteger, 1, 5, 2.5, k + "应为整数"},
      {SettingType::kInteger, 1, 5, 0.0, k + "不能小于 1"},
      // Neither reads back as an integer.
      {SettingType::kInteger, -kInf, kInf, kInf, k + "应为整数"},
      {SettingType::kInteger, -kInf, kInf, kNaN, k + "不能是 NaN"},
      {SettingType::kNumberList, 0, 10, Numbers{}, ""},
      {SettingType::kNumberList, 0, 10, Numbers{1, 10}, ""},
      {SettingType::kNumberList, 0, 10, Numbers{1, 11}, k + "不能大于 10"},
      {SettingType::kNumberList, 0, 10, Numbers{-1, 11}, k + "不能小于 0"},
      {SettingType::kNumberList, 0, 10, Numbers{kNaN}, k + "不能是 NaN"},
      {SettingType::kNumberList, -kInf, kInf, Numbers{kNaN, -kInf}, ""},
      {SettingType::kMatrix, 0, 10, Matrix{}, ""},
      {SettingType::kMatrix, 0, 10, Matrix{2, 1, {1, 11}}, k + "不能大于 10"},
      {SettingType::kMatrix, -kInf, kInf, Matrix{1, 2, {kNaN, -kInf}}, ""},
      {SettingType::kChoice, -kInf, kInf, std::string("fast"), ""},
      {SettingType::kChoice, -kInf, kInf, std::string("Fast"), k + "应为其中之一：slow、fast"},
      {SettingType::kChoice, -kInf, kInf, std::string(""), k + "应为其中之一：slow、fast"},
      {SettingType::kText, -kInf, kInf, std::string("anything"), ""},
      {SettingType::kPath, -kInf, kInf, std::string(""), ""},
  };
  for (const Case& c : cases) {
    SettingDescription setting;
    setting.name = "k";
    setting.type = c.type;
    setting.label = "增益";
    setting.minimum = c.minimum;
    setting.maximum = c.maximum;
    // The first string of each pair is what a value must equal, case included, so "Fast" is
    // refused; the message lists these strings in this order.
    if (c.type == SettingType::kChoice) setting.choices = {{"slow", "慢"}, {"fast", "快"}};
    SCOPED_TRACE(Shown(c.value) + " in " + FormatSetting(SettingType::kNumber, c.minimum) + " … " +
                 FormatSetting(SettingType::kNumber, c.maximum));
    // Only the message is compared; an empty one stands for a value that fits.
    EXPECT_EQ(CheckLimits(setting, c.value).message(), c.message);
  }
}

// Guards every kind to come: its description and its class agree on each setting.
TEST(KindDescriptions, DefaultsAreWhatANewBlockHasAndOfTheirType) {
  for (const KindDescription* kind : Kinds()) {
    SCOPED_TRACE(kind->id);
    // Both lookups must return this very object, so pointers are compared. Two kinds sharing a
    // code or an id would fail here, since a lookup can return only one of them.
    EXPECT_EQ(FindKind(kind->code), kind);
    EXPECT_EQ(FindKindById(kind->id), kind);
    const auto block = CreateBlock(kind->code);
    const auto made = kind->make();
    // typeid applied to a reference to the base gives the class of the object behind it, so this
    // compares what the factory and the description's own make() really built.
    const TarnComponent& from_factory = *block;
    const TarnComponent& from_description = *made;
    EXPECT_EQ(typeid(from_factory), typeid(from_description));
    const std::vector<Setting> settings = block->Settings();
    // The loop below indexes kind->settings with the block's positions, so the counts must agree
    // before it starts.
    ASSERT_EQ(settings.size(), kind->settings.size());
    for (std::size_t i = 0; i < settings.size(); ++i) {
      const SettingDescription& described = kind->settings[i];
      SCOPED_TRACE(described.name);
      EXPECT_EQ(settings[i].name, described.name);
      // A block's setting points at its description instead of carrying a copy, and the order of
      // both lists is the same.
      EXPECT_EQ(settings[i].description, &described);
      EXPECT_TRUE(SameValue(settings[i].value, described.default_value))
          << Shown(settings[i].value);
      const SettingValue& value = described.default_value;
      // Ties each type to the variant alternative its default must hold: numbers and integers
      // share double, while choices, texts and paths share std::string. A new setting type needs a
      // case here, or its defaults go unchecked.
      switch (described.type) {
        case SettingType::kNumber:
        case SettingType::kInteger:
          EXPECT_TRUE(std::holds_alternative<double>(value));
          break;
        case SettingType::kFlag:
          EXPECT_TRUE(std::holds_alternative<bool>(value));
          break;
        case SettingType::kChoice:
        case SettingType::kText:
        case SettingType::kPath:
          EXPECT_TRUE(std::holds_alternative<std::string>(value));
          break;
        case SettingType::kNumberList:
          EXPECT_TRUE(std::holds_alternative<Numbers>(value));
          break;
        case SettingType::kMatrix:
          EXPECT_TRUE(std::holds_alternative<Matrix>(value));
          break;
      }
      // A default outside its own limits would give a new block a value that the limit check
      // refuses.
      EXPECT_TRUE(CheckLimits(described, value)) << CheckLimits(described, value).message();
      EXPECT_FALSE(described.label.empty());
      EXPECT_FALSE(described.help.empty());
    }
  }
}

// The values each type's form must carry through a file, on the ten kinds' settings.
TEST(SettingText, TheKindsSettingsSurviveSaveAndLoad) {
  // This pool of eight sets the number of rounds. The other fixed pools are shorter and wrap
  // around by the modulo below: in round 5 a number setting gets -inf, a flag the second value (5
  // % 2 = 1) and a list the third (5 % 3 = 2).
  std::vector<SettingValue> numbers = {0.1,  -0.0,  5e-324, 1.7976931348623157e308,
                                       kInf, -kInf, kNaN,   -1.0 / 3};
  std::vector<SettingValue> flags = {false, true};
  // XML turns a raw carriage return into a newline, and a raw tab or newline in an attribute into
  // a space, so these are the characters that a plain write would lose. Blanks at the ends and
  // markup characters are in for the same reason.
  std::vector<SettingValue> texts = {std::string(""), std::string(" lead and trail  "),
                                     std::string("tab\tline\nreturn\r."),
                                     std::string("结果 & <b> \"q\" 'a'.txt")};
  std::vector<SettingValue> lists = {Numbers{}, Numbers{0.1, -0.0}, Numbers{5e-324, kInf, kNaN}};
  std::vector<SettingValue> matrices = {Matrix{}, Matrix{1, 1, {-0.0}},
                                        Matrix{2, 3, {0.1, kInf, -kInf, kNaN, 5e-324, -1.0 / 3}},
                                        Matrix{3, 1, {1, 2, 3}}};
  auto samples = [&](const SettingDescription& setting) -> std::vector<SettingValue> {
    switch (setting.type) {
      // A choice takes its own ids as samples, because other text would not pass its limits.
      case SettingType::kChoice: {
        std::vector<SettingValue> ids;
        for (const SettingChoice& choice : setting.choices) ids.push_back(choice.id);
        return ids;
      }
      case SettingType::kFlag:
        return flags;
      case SettingType::kText:
      case SettingType::kPath:
        return texts;
      case SettingType::kNumberList:
        return lists;
      case SettingType::kMatrix:
        return matrices;
      // Numbers and integers both end here; samples that do not suit an integer are swapped out
      // later by the limit check.
      default:
        return numbers;
    }
  };
  RecordingFrontend frontend;
  for (std::size_t round = 0; round < numbers.size(); ++round) {
    SCOPED_TRACE(round);
    SimModel model;
    for (const KindDescription* kind : Kinds()) {
      TarnComponent& block = AddBlockOfKind(model, frontend, *kind, kind->id);
      std::vector<SettingValue> values;
      for (const SettingDescription& setting : kind->settings) {
        const std::vector<SettingValue> pool = samples(setting);
        // The pool must not be empty, or the modulo divides by zero: a choice setting needs at
        // least one choice.
        const SettingValue& value = pool[round % pool.size()];
        // Not every sample suits every setting: 0.1 fails for an integer, and OtherValue then
        // supplies the value instead. The values are collected in the order of the descriptions,
        // the order in which SetSettings gets them.
        values.push_back(CheckLimits(setting, value) ? value : OtherValue(setting));
      }
      block.SetSettings(values);
    }
    const std::string text = SavedText(model, {});
    SimModel loaded;
    SimSettings settings;
    // The streamed text is evaluated only when the assertion fails, so a good load does not call
    // back() on an empty message list.
    ASSERT_EQ(LoadModelText(frontend, text, loaded, settings), 1) << frontend.messages.back();
    // Blocks are paired by position, which holds only if the file keeps their order.
    for (std::size_t b = 0; b < model.components.size(); ++b) {
      const std::vector<Setting> before = model.components[b]->Settings();
      const std::vector<Setting> after = loaded.components[b]->Settings();
      ASSERT_EQ(before.size(), after.size());
      for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(SameValue(after[i].value, before[i].value))
            << model.components[b]->name() << "." << before[i].name << ": " << Shown(after[i].value)
            << " for " << Shown(before[i].value);
      }
    }
    // Saving what was loaded must give the same text byte for byte. The first save used default
    // simulation settings and this one uses those read from the file, so they have to survive as
    // well.
    EXPECT_EQ(SavedText(loaded, settings), text);
  }
}

}  // namespace
}  // namespace tarn::testing
