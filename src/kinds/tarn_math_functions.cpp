/*
 * Implements the gain, divide, function, expression and min/max blocks and describes their kinds.
 * Init checks ports and settings and prepares what Step needs: a function pointer, a compiled
 * expression, or a count and a direction. Step then does only the arithmetic, leaving results such
 * as infinity and NaN to pass on as values. The expression block is the one with more state: its
 * parser reads variables from a buffer that Step refills, and it lives from a successful Init
 * until EndRun.
 */
#include "tarn_math_functions.h"

#include <muParser.h>

#include <array>
#include <cmath>
#include <numbers>

#include "base/text_format.h"
#include "block_faces.h"
#include "model/component_type.h"
#include "model/frontend.h"

namespace tarn {

namespace {

// One row serves both sides: FunctionChoices offers `id` and `caption` to the user, and
// Tarn_math_function::Init looks up `id` to get `apply`. A function added to the table thus
// becomes selectable and runnable together.
struct NamedFunction {
  const char* id;
  const char* caption;
  double (*apply)(double);
};

// A zero (and NaN) is its own sign.
double Sign(double u) {
  if (u > 0) return 1.0;
  return u < 0 ? -1.0 : u;
}

// The math function block's choices, in the dialog's order.
constexpr std::array<NamedFunction, 19> kFunctions{{
    {"sqrt", "sqrt 平方根", [](double u) { return std::sqrt(u); }},
    {"exp", "exp 指数", [](double u) { return std::exp(u); }},
    {"log", "log 自然对数", [](double u) { return std::log(u); }},
    {"log10", "log10 常用对数", [](double u) { return std::log10(u); }},
    {"sin", "sin 正弦", [](double u) { return std::sin(u); }},
    {"cos", "cos 余弦", [](double u) { return std::cos(u); }},
    {"tan", "tan 正切", [](double u) { return std::tan(u); }},
    {"asin", "asin 反正弦", [](double u) { return std::asin(u); }},
    {"acos", "acos 反余弦", [](double u) { return std::acos(u); }},
    {"atan", "atan 反正切", [](double u) { return std::atan(u); }},
    {"sinh", "sinh 双曲正弦", [](double u) { return std::sinh(u); }},
    {"cosh", "cosh 双曲余弦", [](double u) { return std::cosh(u); }},
    {"tanh", "tanh 双曲正切", [](double u) { return std::tanh(u); }},
    {"abs", "abs 绝对值", [](double u) { return std::fabs(u); }},
    {"sign", "sign 符号", &Sign},
    {"floor", "floor 向下取整", [](double u) { return std::floor(u); }},
    {"ceil", "ceil 向上取整", [](double u) { return std::ceil(u); }},
    {"round", "round 四舍五入", [](double u) { return std::round(u); }},
    {"square", "square 平方", [](double u) { return u * u; }},
}};

// A name the parser can take for a variable, and the reader of the expression can tell from
// numbers and operators.
bool IsIdentifier(const std::string& name) {
  // Plain ASCII ranges keep the answer independent of the locale. "u1" and "_x" pass; "1u", "-u1"
  // and names with Chinese characters do not.
  const auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  if (name.empty() || !letter(name[0])) return false;
  for (const char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool IsBlank(const std::string& text) {
  // An empty string also finds no other character, so it counts as blank.
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The parser's refusal of the block's expression, with its position where it gives one.
std::string ParserRefusal(const std::string& block, const mu::Parser::exception_type& error) {
  // A negative position means the parser gave none, so the message leaves it out.
  if (error.GetPos() >= 0) {
    return StrPrintf("模块%s的表达式（expression）在位置%d有误：%s", block.c_str(), error.GetPos(),
                     error.GetMsg().c_str());
  }
  return StrPrintf("模块%s的表达式（expression）有误：%s", block.c_str(), error.GetMsg().c_str());
}

// Used by both Init and RefuseSettings, so the dialog and the run's start word the refusal alike.
std::string EmptyRefusal(const std::string& block) {
  return StrPrintf("模块%s的表达式（expression）为空", block.c_str());
}

}  // namespace

int Tarn_math_gain::Init(const RunContext& context) {
  // The gain is looked at only once the ports are right, so a block with both problems reports the
  // ports first.
  return HasOneInputAndOutput(context.frontend) && IsFinite(context.frontend, "增益K", K) ? 1 : 0;
}

int Tarn_math_gain::Step(double, double, double* inputs_array, double* outputs_array) {
  outputs_array[0] = K * inputs_array[0];
  return 1;
}

// Only the ports are checked. A divisor of 0 is no reason to refuse, as Step gives the IEEE
// quotient: 1 / 0 is infinity and 0 / 0 is NaN.
int Tarn_math_divide::Init(const RunContext& context) {
  if (inputs().size() == 2 && outputs().size() == 1) return 1;
  context.frontend.ShowMessage(StrPrintf("模块%s只能有两个输入和一个输出", name().c_str()));
  return 0;
}

int Tarn_math_divide::Step(double, double, double* inputs_array, double* outputs_array) {
  outputs_array[0] = inputs_array[0] / inputs_array[1];
  return 1;
}

int Tarn_math_function::Init(const RunContext& context) {
  if (!HasOneInputAndOutput(context.frontend)) return 0;
  // The name is resolved once per run, and Step calls through the stored pointer. An id that is
  // not in the table leaves apply_ as it was and returns 0, so stepping must depend on Init having
  // succeeded.
  for (const NamedFunction& f : kFunctions) {
    if (function == f.id) {
      apply_ = f.apply;
      return 1;
    }
  }
  context.frontend.ShowMessage(
      StrPrintf("模块%s的函数（function）%s不可用", name().c_str(), function.c_str()));
  return 0;
}

int Tarn_math_function::Step(double, double, double* inputs_array, double* outputs_array) {
  outputs_array[0] = apply_(inputs_array[0]);
  return 1;
}

Tarn_math_expression::Tarn_math_expression() : BuiltinComponent(1, 100, 1, 1) {}
// Defined here, where muParser's header makes mu::Parser a complete type, as deleting the parser
// that parser_ owns requires.
Tarn_math_expression::~Tarn_math_expression() = default;

// Builds the parser in stages, from input names to blank text, variables, a trial evaluation and
// the number of results. The new parser stays in a local until the last check has passed, so a
// refusal leaves parser_ empty.
int Tarn_math_expression::Init(const RunContext& context) {
  Frontend& frontend = context.frontend;
  // The old parser holds addresses inside values_, so it is dropped before the buffer is
  // reassigned below.
  parser_.reset();
  const std::size_t count = inputs().size();
  for (const ComVariable& input : inputs()) {
    if (!IsIdentifier(input.name)) {
      frontend.ShowMessage(
          StrPrintf("模块%s的输入名“%s”不是标识符：须以字母或下划线开头，只含字母、数字和下划线",
                    name().c_str(), input.name.c_str()));
      return 0;
    }
    // The time takes the name t as a variable of its own, so an input of that name would make the
    // expression ambiguous.
    if (input.name == "t") {
      frontend.ShowMessage(StrPrintf("模块%s的输入名t与时间t重名", name().c_str()));
      return 0;
    }
  }
  if (IsBlank(expression)) {
    frontend.ShowMessage(EmptyRefusal(name()));
    return 0;
  }
  auto parser = std::make_unique<mu::Parser>();
  // The library's own _pi stops after 12 decimals.
  parser->DefineConst("_pi", std::numbers::pi);
  // One slot per input and a last one for the time: with u1 and u2, slots 0 and 1 are the inputs
  // and slot 2 is t. The size has to be final here, because DefineVar keeps the address of a slot
  // and a later reallocation would leave the parser reading freed memory.
  values_.assign(count + 1, 0.0);
  // Tells the handler what failed: while it points to a name, the parser rejected that input's
  // name; once it is null again, the error belongs to the expression.
  const std::string* defining = nullptr;
  try {
    for (std::size_t i = 0; i < count; ++i) {
      defining = &inputs()[i].name;
      parser->DefineVar(*defining, &values_[i]);
    }
    defining = nullptr;
    parser->DefineVar("t", &values_[count]);
    parser->SetExpr(expression);
    // The first evaluation parses, so every error shows here rather than in a step.
    parser->Eval();
  } catch (const mu::Parser::exception_type& error) {
    if (defining != nullptr) {
      frontend.ShowMessage(StrPrintf("模块%s的输入名“%s”不可用：%s", name().c_str(),
                                     defining->c_str(), error.GetMsg().c_str()));
    } else {
      frontend.ShowMessage(ParserRefusal(name(), error));
    }
    return 0;
  }
  // muParser accepts a comma-separated list at the top level, so "u1, t" evaluates without an
  // error but yields two values. The count is known only after the evaluation above.
  if (const int results = parser->GetNumResults(); results != 1) {
    frontend.ShowMessage(
        StrPrintf("模块%s的表达式（expression）给出%d个值，只能给出一个", name().c_str(), results));
    return 0;
  }
  // Moving the pointer does not move the parser or values_, so the addresses bound above stay
  // valid.
  parser_ = std::move(parser);
  // Step receives no context, so the frontend is kept for its error message and must outlive the
  // run's steps.
  frontend_ = &frontend;
  return 1;
}

// Feeds the parser by overwriting the slots it was bound to. For "u1*u2 + t" with inputs 2 and 3
// at time 0.5, the slots become 2, 3, 0.5 and the output is 6.5.
int Tarn_math_expression::Step(double time, double, double* inputs_array, double* outputs_array) {
  // The last slot is the time, so the inputs number one fewer than the slots. This relies on Init
  // having sized the buffer.
  const std::size_t count = values_.size() - 1;
  for (std::size_t i = 0; i < count; ++i) values_[i] = inputs_array[i];
  values_[count] = time;
  try {
    outputs_array[0] = parser_->Eval();
  } catch (const mu::Parser::exception_type& error) {
    // Init has parsed the expression; an evaluation fails only if the library changes its mind.
    frontend_->ShowMessage(StrPrintf("模块%s的表达式（expression）无法计算：%s", name().c_str(),
                                     error.GetMsg().c_str()));
    return 0;
  }
  return 1;
}

// Only the syntax: the names may be inputs the user adds or renames afterwards, which the run's
// start checks.
std::string Tarn_math_expression::RefuseSettings(const std::vector<SettingValue>& values) const {
  // The expression is the kind's only setting, hence index 0; it is read from the proposed values,
  // not from the member, which may still hold the old text.
  const std::string& text = std::get<std::string>(values.at(0));
  if (IsBlank(text)) return EmptyRefusal(name());
  try {
    mu::Parser parser;
    parser.SetExpr(text);
    // GetUsedVar makes the parser go through the text while collecting names it does not know,
    // where Eval would throw for them. "u1 + u9" therefore passes here even without an input u9,
    // but "u1 +" is refused.
    parser.GetUsedVar();
  } catch (const mu::Parser::exception_type& error) {
    return ParserRefusal(name(), error);
  }
  // An empty string means the settings are accepted.
  return {};
}

// After this there is nothing to evaluate until Init has built a new parser.
void Tarn_math_expression::EndRun() {
  parser_.reset();
}

int Tarn_math_min_max::Init(const RunContext& context) {
  // Step starts from the first input without testing the count, so at least one must exist.
  if (inputs().empty()) {
    context.frontend.ShowMessage(StrPrintf("模块%s没有输入", name().c_str()));
    return 0;
  }
  count_ = inputs().size();
  // The direction is decided once here, so Step compares no strings.
  max_ = function == "max";
  return 1;
}

// Takes the first input as the result so far and lets later ones replace it. For max, the inputs
// 2, 5, 3 give 5; 2, NaN, 5 give NaN.
int Tarn_math_min_max::Step(double, double, double* inputs_array, double* outputs_array) {
  double y = inputs_array[0];
  // A NaN taken stays: no comparison with it holds.
  if (max_) {
    for (std::size_t i = 1; i < count_; ++i) {
      const double u = inputs_array[i];
      // `u != u` is true only for NaN, which the ordering test alone would pass over.
      if (u > y || u != u) y = u;
    }
  } else {
    for (std::size_t i = 1; i < count_; ++i) {
      const double u = inputs_array[i];
      if (u < y || u != u) y = u;
    }
  }
  outputs_array[0] = y;
  return 1;
}

}  // namespace tarn

namespace tarn {

namespace {

// Keeps the table's order, and takes the ids from the same rows that Init searches, so the choices
// offered here are ones it can find.
std::vector<SettingChoice> FunctionChoices() {
  std::vector<SettingChoice> choices;
  for (const NamedFunction& f : kFunctions) choices.push_back({f.id, f.caption});
  return choices;
}

}  // namespace

// The default of 1 makes a new block pass its input through unchanged.
const KindDescription kGainKind{
    .code = kTypeGain,
    .id = "Gain",
    .caption = "增益",
    .group = "数学运算",
    .block_name = "Gain",
    .inputs = {1, 1, {{"u", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings = {Bound<&Tarn_math_gain::K>({.name = "K",
                                            .default_value = 1.0,
                                            .label = "增益",
                                            .help = "输出为输入乘以 K；须为有限数"})},
    .equation = "y = K u.",
    .face = {.layout = FaceLayout::kTriangle,
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   face.texts = {FaceNumber(static_cast<const Tarn_math_gain&>(block).K)};
                 }},
    .make = &Make<Tarn_math_gain>,
};

// The divisor defaults to 1 and the dividend to 0, so a block with neither input connected gives
// 0, not NaN.
const KindDescription kDivideKind{
    .code = kTypeDivide,
    .id = "Divide",
    .caption = "除法",
    .group = "数学运算",
    .block_name = "Divide",
    .inputs = {2, 2, {{"u1", 0.0}, {"u2", 1.0}}},
    .outputs = {1, 1, {{"y"}}},
    .equation =
        "y = u1 / u2; for u2 = 0 the IEEE quotient, as the product and reciprocal give "
        "it: ±inf, or NaN for 0 / 0.",
    .face = {.layout = FaceLayout::kFraction,
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   // Gives the names in port order, dividend first, so a renamed input appears
                   // under its new name.
                   for (const ComVariable& input : block.inputs()) face.texts.push_back(input.name);
                 }},
    .make = &Make<Tarn_math_divide>,
};

const KindDescription kMathFunctionKind{
    .code = kTypeMathFunction,
    .id = "MathFunction",
    .caption = "数学函数",
    .group = "数学运算",
    .block_name = "Function",
    .inputs = {1, 1, {{"u", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings = {Bound<&Tarn_math_function::function>({.name = "function",
                                                       .type = SettingType::kChoice,
                                                       .default_value = std::string("sqrt"),
                                                       .label = "函数",
                                                       .help = "对输入施加的函数",
                                                       .choices = FunctionChoices()})},
    .equation =
        "y = f(u) for the chosen f; outside a function's domain the IEEE result (sqrt(-1), "
        "log(-1), asin(2) give NaN, log(0) gives -inf); sign(0) = 0; round takes halves away "
        "from zero (round(2.5) = 3, round(-2.5) = -3); square is u².",
    .face = {.layout = FaceLayout::kText,
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   const std::string& f = static_cast<const Tarn_math_function&>(block).function;
                   // The square is written as a power, the others as a call: "sin" is shown as
                   // "sin(u)".
                   face.texts = {f == "square" ? std::string("u²") : f + "(u)"};
                 }},
    .make = &Make<Tarn_math_function>,
};

// The default expression "u1" names the one default input, so a new block is valid and passes that
// input through. Renaming the input without editing the expression makes Init refuse the block, as
// u1 is then unknown.
const KindDescription kExpressionKind{
    .code = kTypeExpression,
    .id = "Expression",
    .caption = "表达式",
    .group = "数学运算",
    .block_name = "Expression",
    .inputs = {1, 100, {{"u1", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings = {Bound<&Tarn_math_expression::expression>(
        {.name = "expression",
         .type = SettingType::kText,
         .default_value = std::string("u1"),
         .label = "表达式",
         .help = "y 的表达式，用各输入的名字和时间 t，如 sin(u1)*u2 + t"})},
    .equation =
        "y = the expression, in the inputs by their names (identifiers; t is the time), parsed "
        "by muparser at the run's start: operators + - * / ^, comparisons, && ||, ?:; functions "
        "sin cos tan asin acos atan sinh cosh tanh asinh acosh atanh exp ln log (natural) log10 "
        "log2 sqrt abs sign rint min max sum avg; constants _pi _e. A name that is no input "
        "nor t is refused with the parser's message and position.",
    .face = {.layout = FaceLayout::kText, .shows = {"expression"}},
    .make = &Make<Tarn_math_expression>,
};

// The id "max" must match the string Init compares with. Both inputs default to 0, and such a
// default takes part in the comparison like a connected value.
const KindDescription kMinMaxKind{
    .code = kTypeMinMax,
    .id = "MinMax",
    .caption = "最小最大",
    .group = "数学运算",
    .block_name = "MinMax",
    .inputs = {1, 100, {{"u1", 0.0}, {"u2", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings = {Bound<&Tarn_math_min_max::function>(
        {.name = "function",
         .type = SettingType::kChoice,
         .default_value = std::string("min"),
         .label = "取值",
         .help = "输出各输入中的最小值或最大值",
         .choices = {{"min", "最小值"}, {"max", "最大值"}}})},
    .equation = "y = min(u1, u2, ...) or max(u1, u2, ...); a NaN input gives NaN.",
    .face = {.layout = FaceLayout::kText,
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   face.texts = {static_cast<const Tarn_math_min_max&>(block).function};
                 }},
    .make = &Make<Tarn_math_min_max>,
};

}  // namespace tarn
