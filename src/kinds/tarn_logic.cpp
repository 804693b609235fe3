/*
 * Checks the settings and ports of three decision blocks before a run and describes their kinds: a
 * relation between two inputs, a boolean operation, and a switch. A setting is kept as the id
 * string of a choice; Init turns it into an enum through ChoiceOf, and the stepping code then
 * branches on the enum without comparing strings. That works only while the choices in a kind's
 * description stand in the order of the matching enum. Init therefore has to succeed before the
 * first step, and it returns 0 after showing a message when it refuses.
 */
#include "tarn_logic.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_format.h"
#include "block_faces.h"
#include "model/component_type.h"
#include "model/frontend.h"

namespace tarn {

namespace {

// Where `id` stands among the choices of the block's setting `name`, which the kind's enum
// follows; nothing, once a message naming the block lists the choices, for an id not offered
// (a block made in code rather than read from a file or a dialog).
template <class Enum>
std::optional<Enum> ChoiceOf(const BuiltinComponent& block, Frontend& frontend,
                             std::string_view name, const std::string& id) {
  // The result of FindSetting is dereferenced unchecked, so `name` must be spelled exactly as in
  // the kind's description.
  const SettingDescription& setting = *FindSetting(*block.Description(), name);
  for (std::size_t i = 0; i < setting.choices.size(); ++i) {
    // The index itself becomes the enum value: "!=" is the fourth compare choice, index 3, which
    // is kNotEqual. Inserting or reordering choices without the same change in the enum would
    // silently select another operation.
    if (setting.choices[i].id == id) return static_cast<Enum>(i);
  }
  frontend.ShowMessage("模块" + block.name() + "的" + CheckLimits(setting, id).message());
  return std::nullopt;
}

// `count` inputs (in words, as the message says it) and one output.
bool HasInputsAndOneOutput(const TarnComponent& block, Frontend& frontend, std::size_t count,
                           const char* count_text) {
  // Step reads fixed positions of the input array, so the count must match exactly, not just reach
  // a minimum.
  if (block.inputs().size() == count && block.outputs().size() == 1) return true;
  frontend.ShowMessage(
      StrPrintf("模块%s只能有%s个输入和一个输出", block.name().c_str(), count_text));
  return false;
}

}  // namespace

int Tarn_logic_compare::Init(const RunContext& context) {
  if (!HasInputsAndOneOutput(*this, context.frontend, 2, "两")) return 0;
  const auto chosen = ChoiceOf<Operator>(*this, context.frontend, "operator", op);
  // ChoiceOf has already shown its message here; a second one would only repeat the refusal.
  if (!chosen) return 0;
  operator_ = *chosen;
  return 1;
}

int Tarn_logic_operation::Init(const RunContext& context) {
  Frontend& frontend = context.frontend;
  const auto chosen = ChoiceOf<Operator>(*this, frontend, "operator", op);
  if (!chosen) return 0;
  // Step loops over this stored count, so it has to be taken from the ports at each run's start.
  input_count_ = inputs().size();
  // With no inputs, "and" would hold, because zero true inputs equal a count of zero; the block is
  // refused instead of giving that 1.
  if (input_count_ == 0 || outputs().size() != 1) {
    frontend.ShowMessage(StrPrintf("模块%s至少要有一个输入，且只能有一个输出", name().c_str()));
    return 0;
  }
  // Step computes not as "no input is true". With two inputs that would be a nor, so more than one
  // input is refused.
  if (*chosen == Operator::kNot && input_count_ != 1) {
    frontend.ShowMessage(StrPrintf("模块%s的逻辑运算为非（not）时只能有一个输入，而模块有%zu个输入",
                                   name().c_str(), input_count_));
    return 0;
  }
  operator_ = *chosen;
  return 1;
}

int Tarn_logic_switch::Init(const RunContext& context) {
  Frontend& frontend = context.frontend;
  // The position survives from an earlier run in the same object, so it is put back before
  // anything can refuse. Until Accept first moves it, the switch passes u3.
  passes_first_ = false;
  if (!HasInputsAndOneOutput(*this, frontend, 3, "三")) return 0;
  const auto chosen = ChoiceOf<Criterion>(*this, frontend, "criterion", criterion);
  // The short circuit keeps an unknown criterion from also producing a threshold message. The
  // threshold is checked even for "u2!=0", which does not read it.
  if (!chosen || !IsFinite(frontend, "阈值", threshold)) return 0;
  criterion_ = *chosen;
  return 1;
}

namespace {

// Shared by the compare and logic kinds. The name "operator" is the one their Init functions pass
// to ChoiceOf, and `choices` must come in the order of the block's Operator enum.
SettingDescription OperatorSetting(std::string default_id, std::string help,
                                   std::vector<SettingChoice> choices) {
  return {.name = "operator",
          .type = SettingType::kChoice,
          .default_value = std::move(default_id),
          .label = "运算",
          .help = std::move(help),
          .choices = std::move(choices)};
}

}  // namespace

// The choices run parallel to Tarn_logic_compare::Operator, from "<" as kLess to ">" as kGreater.
// The default "<" agrees with the initial value of the member it is bound to.
const KindDescription kCompareKind{
    .code = kTypeCompare,
    .id = "Compare",
    .caption = "比较",
    .group = "逻辑与判断",
    .block_name = "Compare",
    .inputs = {2, 2, {{"u1", 0.0}, {"u2", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings = {Bound<&Tarn_logic_compare::op>(
        OperatorSetting("<", "u1 与 u2 的关系；成立时输出 1，否则输出 0",
                        {{"<", "u1 < u2"},
                         {"<=", "u1 ≤ u2"},
                         {"==", "u1 = u2"},
                         {"!=", "u1 ≠ u2"},
                         {">=", "u1 ≥ u2"},
                         {">", "u1 > u2"}}))},
    .equation =
        "y = 1 when u1 operator u2 holds (operator one of <, <=, ==, !=, >=, >), else 0; NaN "
        "makes every relation but != false.",
    .face = {.layout = FaceLayout::kText, .shows = {"operator"}},
    .make = &Make<Tarn_logic_compare>,
};

// The ids "and", "or", "not", "xor" follow Tarn_logic_operation::Operator. The description names
// two inputs, so choosing not requires removing one before the run starts.
const KindDescription kLogicKind{
    .code = kTypeLogic,
    .id = "Logic",
    .caption = "逻辑运算",
    .group = "逻辑与判断",
    .block_name = "Logic",
    .inputs = {1, 100, {{"u1", 0.0}, {"u2", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings = {Bound<&Tarn_logic_operation::op>(OperatorSetting(
        "and", "输入不为 0 即为真；非（not）只取一个输入，其余取任意多个",
        {{"and", "与（and）"}, {"or", "或（or）"}, {"not", "非（not）"}, {"xor", "异或（xor）"}}))},
    .equation =
        "An input other than 0 is true; y = 1 when the operator holds, else 0: and, all inputs "
        "true; or, one at least; xor, an odd number of them; not, its one input false (not takes "
        "exactly one input, the others any number).",
    .face = {.layout = FaceLayout::kText,
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   // A copy is changed, since the block's own string must stay in lower case to
                   // match the choice ids: "xor" is shown as "XOR".
                   std::string op = static_cast<const Tarn_logic_operation&>(block).op;
                   // toupper is defined only for EOF and values an unsigned char can hold, hence
                   // the parameter type.
                   std::transform(op.begin(), op.end(), op.begin(), [](unsigned char c) {
                     return static_cast<char>(std::toupper(c));
                   });
                   face.texts = {std::move(op)};
                 }},
    .make = &Make<Tarn_logic_operation>,
};

// The choices follow Tarn_logic_switch::Criterion. The picture has two leads on the left and an
// arm that runs from the right edge to (0.3, 0.15), close to the end of the first lead at (0.3,
// 0.1). It is fixed and does not follow the position during a run.
const KindDescription kSwitchKind{
    .code = kTypeSwitch,
    .id = "Switch",
    .caption = "开关",
    .group = "逻辑与判断",
    .block_name = "Switch",
    .inputs = {3, 3, {{"u1", 0.0}, {"u2", 0.0}, {"u3", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings =
        {
            Bound<&Tarn_logic_switch::criterion>(
                {.name = "criterion",
                 .type = SettingType::kChoice,
                 .default_value = std::string("u2>=threshold"),
                 .label = "接通条件",
                 .help = "控制输入 u2 满足它时输出 u1，否则输出 u3",
                 .choices = {{"u2>=threshold", "u2 ≥ 阈值"},
                             {"u2>threshold", "u2 > 阈值"},
                             {"u2!=0", "u2 ≠ 0"}}}),
            Bound<&Tarn_logic_switch::threshold>(
                {.name = "threshold",
                 .default_value = 0.0,
                 .label = "阈值",
                 .help = "与控制输入 u2 比较的值；条件为 u2 ≠ 0 时不用"}),
        },
    .equation =
        "y = u1 while the control input u2 meets the criterion (u2 >= threshold, u2 > threshold "
        "or u2 != 0), else u3. The choice is made at each accepted point (each step under list; "
        "each output time and accepted internal step of a solver) and held between; u2 does not "
        "feed through, u1 and u3 do.",
    .face = {.layout = FaceLayout::kPicture,
             .picture = {{{{0, 0.1f}, {0.3f, 0.1f}}},
                         {{{0, 0.9f}, {0.3f, 0.9f}}},
                         {{{1, 0.5f}, {0.7f, 0.5f}, {0.3f, 0.15f}}}},
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   const auto& s = static_cast<const Tarn_logic_switch&>(block);
                   const std::string threshold = FaceNumber(s.threshold);
                   // The face compares the setting's string, not criterion_, because the enum is
                   // brought up to date only by Init while the face describes the current setting.
                   // The three tests exclude one another, so at most one text is set.
                   if (s.criterion == "u2>=threshold") face.texts = {"u2≥" + threshold};
                   if (s.criterion == "u2>threshold") face.texts = {"u2>" + threshold};
                   if (s.criterion == "u2!=0") face.texts = {"u2≠0"};
                 }},
    .make = &Make<Tarn_logic_switch>,
};

}  // namespace tarn
