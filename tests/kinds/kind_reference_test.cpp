/*
 * Describes one invented block kind that uses every form of port, state and setting the test is
 * after, turns it into reference text and looks for the expected pieces. The pieces are searched
 * for one by one, so their order in the text is not checked. The description never goes through
 * the factory, which keeps the test independent of the real kinds.
 */
#include "kinds/kind_reference.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tarn::testing {
namespace {

// The forms the built-in kinds do not use yet: limits, a choice, a list, matrices, a fixed
// number of inputs, discrete states and states that follow the settings, a text that would break
// the table.
TEST(KindReference, WritesEveryFormOfPortAndSetting) {
  // An infinite limit counts as no limit on that side: tau, from 0 to inf, prints as ≥ 0, and
  // poles, from -inf to 0, as each ≤ 0.
  const double inf = std::numeric_limits<double>::infinity();
  // Designated initializers have to follow the order in which the members are declared, so
  // reordering the struct's members means reordering this as well.
  const KindDescription kind{
      .code = 10001,
      .id = "Filter",
      .caption = "滤波器",
      .group = "连续系统",
      .block_name = "Filter",
      .inputs = {2, 2, {{"u", 0.0}, {"gain", -1.5}}},
      .outputs = {1, 3, {{"y"}}},
      .settings =
          {
              {.name = "order",
               .type = SettingType::kInteger,
               .default_value = 2.0,
               .label = "阶数",
               .minimum = 1,
               .maximum = 8,
               .help = "a|b"},
              {.name = "tau", .default_value = 0.5, .minimum = 0, .maximum = inf, .unit = "s"},
              {.name = "poles",
               .type = SettingType::kNumberList,
               .default_value = std::vector<double>{-1, 0.25},
               .minimum = -inf,
               .maximum = 0},
              {.name = "kind",
               .type = SettingType::kChoice,
               .default_value = std::string("low"),
               .choices = {{"low", "低通"}, {"high", "高通"}}},
              {.name = "note", .type = SettingType::kText, .default_value = std::string()},
              {.name = "gains",
               .type = SettingType::kMatrix,
               .default_value = Matrix{2, 2, {1, 0, 0, 1}},
               .minimum = 0},
              {.name = "weights", .type = SettingType::kMatrix, .default_value = Matrix{}},
          },
      .equation = "y = u filtered.",
      .continuous_states = 2,
      .discrete_states = 1,
      .direct_feedthrough = false,
      .follows_settings = true,
  };
  // The bar in the help text a|b would end a table cell early, so it has to come out escaped.
  const std::string text = KindReference(kind);
  for (const char* line : {
           "### 滤波器 (`Filter`)\n\ny = u filtered.\n\n",
           "- Type code: `10001`\n",
           "- Inputs: `u` (default 0) and `gain` (default -1.5)\n",
           "- Outputs: 1 to 3; a new block has `y`\n",
           "- States: 2 continuous and 1 discrete (a new block's; the settings decide)\n",
           "- Direct feedthrough: no, the inputs reach the outputs only through the states (a new "
           "block's; the settings decide)\n",
           "| `order` | 阶数 | integer | `2` | 1 to 8 |  | a\\|b |\n",
           "| `tau` |  | number | `0.5` | ≥ 0 | s |  |\n",
           "| `poles` |  | number list | `-1 0.25` | each ≤ 0 |  |  |\n",
           "| `kind` |  | choice | `low` | `low` 低通, `high` 高通 |  |  |\n",
           "| `note` |  | text | (empty) |  |  |  |\n",
           "| `gains` |  | matrix | `1 0; 0 1` | each ≥ 0 |  |  |\n",
           "| `weights` |  | matrix | (none) | any |  |  |\n",
       }) {
    // Each piece ends in a newline, so a row with extra text after its last cell is not found.
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
}

}  // namespace
}  // namespace tarn::testing
