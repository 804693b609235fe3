/*
 * Runs a block whose computation lives in a dynamic library. Init opens the library and binds
 * either a block description or, failing that, a plain step function. For a description,
 * BindDescription checks it, copies it into type_ and fills handle_, which every library function
 * of the description then receives. Derivatives, Update and Outputs pass their results through
 * Succeeded, which turns a non-zero code into a message for the user. EndRun undoes all of this
 * and closes the library, so the bound pointers hold only between a successful Init and EndRun.
 */
#include "tarn_user_block.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "base/text_format.h"
#include "base/user_dirs.h"
#include "kinds.h"
#include "model/frontend.h"

namespace tarn {

namespace {

// The function a library exports to describe the block of a function name.
const std::string kDescribePrefix = "tarn_block_";

// Joins all the names into one message, so "gain" and "bias" appear as "gain、bias".
std::string UndeclaredMessage(const Tarn_user_block& block, const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : "、") + name;
  return StrPrintf("模块%s的参数%s未在动态链接库%s中声明", block.name().c_str(), list.c_str(),
                   block.dll_path.c_str());
}

}  // namespace

std::string Tarn_user_block::LibraryFolder(const std::string& app_dir) const {
  const std::string bundled = app_dir + "/components";
  // The user's own folder comes second, so it cannot replace a bundled library.
  std::error_code ec;
  // The error_code overload makes a file system error count as "not there" instead of throwing.
  if (std::filesystem::exists(bundled + "/" + dll_path, ec)) return bundled;
  if (const std::string user = UserDataDir(); !user.empty()) {
    std::string own = user + "/components";
    if (std::filesystem::exists(own + "/" + dll_path, ec)) return own;
  }
  // With the library in neither folder, the bundled one still gives the loader a path to try, and
  // its failure becomes the message in Init.
  return bundled;
}

Tarn_user_block::~Tarn_user_block() {
  EndRun();
}

// Negates the condition under which Init refuses an unknown built-in kind; keep the two in step.
bool Tarn_user_block::TakesParameters() const {
  return !(IsReservedKindCode(type) && dll_path.empty());
}

// Returns 1 when the block can run and 0 after showing why it cannot. The leading EndRun ends an
// earlier run, so Init may be called again without a Release between.
int Tarn_user_block::Init(const RunContext& context) {
  EndRun();
  // A built-in kind of a later version: no library to look for, and the code says why.
  if (IsReservedKindCode(type) && dll_path.empty()) {
    context.frontend.ShowMessage(StrPrintf(
        "组件%s的类型%d是此版本不认识的内置组件类型，可能来自更新的版本，请用更新的版本运行此模型",
        name().c_str(), static_cast<int>(type)));
    return 0;
  }
  // Type 0 opens dll_path as it stands; other types look for it in a components folder.
  const bool opened = type == 0
                          ? library_handle_.Open(dll_path)
                          : library_handle_.OpenInFolder(LibraryFolder(context.app_dir), dll_path);
  if (!opened) {
    // The loader's reason tells a missing file from a broken or foreign one.
    context.frontend.ShowMessage(
        StrPrintf("加载模块%s对应的动态链接库%s出错，请检查路径设置是否正确", name().c_str(),
                  dll_path.c_str()) +
        "\n" + library_handle_.LastError());
    return 0;
  }
  // Set before binding, because Succeeded needs it to report a failing init.
  frontend_ = &context.frontend;
  // A description is looked for first: a library may keep a step function of the same name
  // for older versions of tarn.
  std::string reason;
  // The function name "pid" is looked up as "tarn_block_pid".
  const std::string describe_name = kDescribePrefix + function_name;
  const auto describe =
      reinterpret_cast<DescribeFunction>(library_handle_.Function(describe_name, reason));
  if (describe != nullptr) {
    if (BindDescription(context.frontend, describe)) return 1;
    // If the library's init was reached, even one that failed gets its terminate here, because
    // initialised_ is set before the call.
    EndRun();
    return 0;
  }
  const auto unbound = [&](const std::string& missing, const std::string& why) {
    context.frontend.ShowMessage(
        StrPrintf("加载模块%s对应的动态链接库%s的%s函数出错，请确认dll文件是否符合要求",
                  name().c_str(), dll_path.c_str(), missing.c_str()) +
        (why.empty() ? "" : "\n" + why));
    EndRun();
    return 0;
  };
  // A null description with a reason is an error and is reported. Only a null without a reason
  // falls back to the step function.
  if (!reason.empty()) return unbound(describe_name, reason);
  step_function_ = reinterpret_cast<StepFunction>(library_handle_.Function(function_name, reason));
  if (step_function_ == nullptr) return unbound(function_name, reason);
  // A step function declares no parameters.
  if (!parameters.empty()) {
    std::vector<std::string> names;
    for (const BlockParameter& parameter : parameters) names.push_back(parameter.name);
    context.frontend.ShowMessage(UndeclaredMessage(*this, names));
    EndRun();
    return 0;
  }
  return 1;
}

std::string Tarn_user_block::Where() const {
  return StrPrintf("模块%s的动态链接库%s", name().c_str(), dll_path.c_str());
}

// All checks come before type_ and initialised_ are set, so a refused description gets no
// terminate call from EndRun. The refuse helper returns false, which lets each check report and
// leave in one statement.
bool Tarn_user_block::BindDescription(Frontend& frontend, DescribeFunction describe) {
  const auto refuse = [&](const std::string& text) {
    frontend.ShowMessage(Where() + text);
    return false;
  };
  const tarn_block_type* found = describe();
  if (found == nullptr) {
    return refuse("的" + kDescribePrefix + function_name + "函数没有返回模块描述");
  }
  // The version first: a newer header may lay out the rest otherwise.
  const int version = found->api_version;
  if (version > TARN_BLOCK_API_VERSION) {
    return refuse(
        StrPrintf("按模块接口版本%d编写，此版本的tarn只支持到版本%d，请用更新的版本运行此模型",
                  version, TARN_BLOCK_API_VERSION));
  }
  if (version < 1) return refuse(StrPrintf("的模块描述给出的接口版本%d无效", version));
  // Copied only after the version is accepted, since the copy reads the whole struct by the layout
  // this build knows.
  const tarn_block_type type = *found;
  // Negative counts must be stopped here: the later casts to size_t would turn -1 into a huge
  // number.
  const auto within = [&](int count, int maximum, const char* what) {
    if (count >= 0 && count <= maximum) return true;
    return refuse(StrPrintf("声明了%d个%s，应在0到%d之间", count, what, maximum));
  };
  if (!within(type.continuous_states, TARN_BLOCK_MAX_STATES, "连续状态") ||
      !within(type.discrete_states, TARN_BLOCK_MAX_STATES, "离散状态") ||
      !within(type.number_parameter_count, TARN_BLOCK_MAX_PARAMETERS, "数值参数") ||
      !within(type.text_parameter_count, TARN_BLOCK_MAX_PARAMETERS, "文本参数")) {
    return false;
  }
  // A sample time of 0 is accepted only without discrete states. Two discrete states with 0 are
  // refused, and with 0.01 they pass; a negative, infinite or NaN time is refused in either case.
  if (!std::isfinite(type.sample_time) || type.sample_time < 0 ||
      (type.discrete_states > 0 && type.sample_time == 0)) {
    return refuse("给出的采样时间" + FormatGeneral(type.sample_time, 6) +
                  (type.discrete_states > 0 ? "无效，离散状态需要大于0的采样时间" : "无效"));
  }
  const std::size_t input_count = inputs().size();
  feeds_through_.assign(input_count, 1);
  switch (type.feedthrough) {
    case TARN_FEEDTHROUGH_ALL:
      break;
    case TARN_FEEDTHROUGH_NONE:
      feeds_through_.assign(input_count, 0);
      break;
    // The table may be longer than the inputs but not shorter: for three inputs, two entries are
    // refused, and of four the last is ignored.
    case TARN_FEEDTHROUGH_PER_INPUT:
      if (type.input_feedthrough == nullptr || type.input_feedthrough_count < 0 ||
          static_cast<std::size_t>(type.input_feedthrough_count) < input_count) {
        return refuse(
            StrPrintf("的直通表有%d项，少于模块的%d个输入",
                      type.input_feedthrough == nullptr ? 0 : type.input_feedthrough_count,
                      static_cast<int>(input_count)));
      }
      for (std::size_t i = 0; i < input_count; ++i) {
        feeds_through_[i] = type.input_feedthrough[i] != 0 ? 1 : 0;
      }
      break;
    default:
      return refuse(StrPrintf("给出的直通方式%d无效", type.feedthrough));
  }
  if (type.outputs == nullptr) return refuse("的模块描述缺少outputs函数");
  // Derivatives and Update call these pointers without a check of their own, so a description with
  // states must not get past here without them.
  if (type.continuous_states > 0 && type.derivatives == nullptr) {
    return refuse("的模块描述有连续状态，但缺少derivatives函数");
  }
  if (type.discrete_states > 0 && type.update == nullptr) {
    return refuse("的模块描述有离散状态，但缺少update函数");
  }
  if (!BindParameters(frontend, type)) return false;

  // From here on the block counts as described. BindParameters has to be done first, because
  // handle_ takes the addresses of the buffers it fills.
  type_ = type;
  described_ = true;
  // handle_.name points into this copy, so the pointer stays valid for the run even if the block
  // is renamed.
  run_name_ = name();
  handle_ = tarn_block{};
  handle_.name = run_name_.c_str();
  handle_.input_count = static_cast<int>(input_count);
  handle_.output_count = static_cast<int>(outputs().size());
  handle_.numbers = numbers_.data();
  handle_.texts = text_pointers_.data();
  // Zeros are the starting states when the description has no init or its init leaves some
  // untouched.
  initial_states_.assign(static_cast<std::size_t>(type.continuous_states), 0.0);
  initial_discrete_.assign(static_cast<std::size_t>(type.discrete_states), 0.0);
  // Set before init is called, and also when there is none, so that EndRun calls terminate in
  // either case.
  initialised_ = true;
  if (type.init == nullptr) return true;
  return Succeeded(type.init(&handle_, initial_states_.data(), initial_discrete_.data()), "init",
                   std::nullopt);
}

// Works in three passes: collect the declared names, reject block parameters outside them, then
// build the values in declared order. That order matters because the library receives plain arrays
// without names.
bool Tarn_user_block::BindParameters(Frontend& frontend, const tarn_block_type& type) {
  const auto count = [](int n) { return static_cast<std::size_t>(n); };
  if ((type.number_parameter_count > 0 && type.number_parameters == nullptr) ||
      (type.text_parameter_count > 0 && type.text_parameters == nullptr)) {
    frontend.ShowMessage(Where() + "声明了参数，却没有给出参数表");
    return false;
  }
  std::vector<std::string> declared;
  // Number and text parameters share one list of names, so a number "k" and a text "k" are refused
  // as a repeat.
  const auto declare = [&](const char* parameter, std::size_t index, const char* what) {
    if (parameter == nullptr || *parameter == '\0') {
      frontend.ShowMessage(Where() +
                           StrPrintf("的第%d个%s没有名称", static_cast<int>(index + 1), what));
      return false;
    }
    if (std::find(declared.begin(), declared.end(), parameter) != declared.end()) {
      frontend.ShowMessage(Where() + "重复声明了参数" + parameter);
      return false;
    }
    declared.emplace_back(parameter);
    return true;
  };
  for (std::size_t i = 0; i < count(type.number_parameter_count); ++i) {
    if (!declare(type.number_parameters[i].name, i, "数值参数")) return false;
  }
  for (std::size_t i = 0; i < count(type.text_parameter_count); ++i) {
    if (!declare(type.text_parameters[i].name, i, "文本参数")) return false;
  }
  // Gathers every undeclared name first, so the user sees them all in one message.
  std::vector<std::string> undeclared;
  for (const BlockParameter& parameter : parameters) {
    if (std::find(declared.begin(), declared.end(), parameter.name) == declared.end()) {
      undeclared.push_back(parameter.name);
    }
  }
  if (!undeclared.empty()) {
    frontend.ShowMessage(UndeclaredMessage(*this, undeclared));
    return false;
  }
  // Returns a pointer into the block's own parameters, or null when the block leaves the value to
  // the default.
  const auto given = [&](const std::string& parameter) -> const std::string* {
    for (const BlockParameter& p : parameters) {
      if (p.name == parameter) return &p.value;
    }
    return nullptr;
  };
  numbers_.clear();
  for (std::size_t i = 0; i < count(type.number_parameter_count); ++i) {
    const tarn_number_parameter& declaration = type.number_parameters[i];
    const std::string* text = given(declaration.name);
    if (text == nullptr) {
      numbers_.push_back(declaration.default_value);
      continue;
    }
    // A value that is given but does not parse stops the run instead of falling back to the
    // default. With gain (default 1) and offset declared, and only offset given as "2.5", numbers_
    // becomes {1, 2.5}.
    const std::optional<double> number = ParseReal(*text);
    if (!number) {
      frontend.ShowMessage(StrPrintf("模块%s的数值参数%s的值不是数值：“%s”", name().c_str(),
                                     declaration.name, text->c_str()));
      return false;
    }
    numbers_.push_back(*number);
  }
  texts_.clear();
  for (std::size_t i = 0; i < count(type.text_parameter_count); ++i) {
    const tarn_text_parameter& declaration = type.text_parameters[i];
    const std::string* text = given(declaration.name);
    // A null default becomes an empty string, so the library gets a valid pointer for each text.
    texts_.emplace_back(text != nullptr                        ? *text
                        : declaration.default_value != nullptr ? declaration.default_value
                                                               : "");
  }
  // Pointers are taken only once texts_ is complete: growing the vector moves its strings and
  // could leave earlier c_str() pointers dangling.
  text_pointers_.clear();
  for (const std::string& text : texts_) text_pointers_.push_back(text.c_str());
  return true;
}

// The library signals success with 0, while the int methods of this class return 1 for it; callers
// convert the bool.
bool Tarn_user_block::Succeeded(int result, const char* function,
                                std::optional<double> time) const {
  if (result == 0) return true;
  // Ends the text even if the library filled the whole buffer, since it is read as a C string
  // below.
  handle_.message[TARN_BLOCK_MESSAGE_SIZE - 1] = '\0';
  std::string text = "模块" + name() + "的" + function + "函数";
  if (time) text += "在t=" + FormatGeneral(*time, 6) + "处";
  text += "返回" + std::to_string(result);
  if (handle_.message[0] != '\0') text += std::string("：") + handle_.message;
  if (frontend_ != nullptr) frontend_->ShowMessage(text);
  return false;
}

// A described block gets null for both state arrays on this path, and step is not passed on. A
// plain step function returns nothing, so its call counts as a success; with nothing bound the
// result is 0.
int Tarn_user_block::Step(double time, double step, double* inputs, double* outputs) {
  if (described_) return Outputs(time, nullptr, nullptr, inputs, outputs);
  if (step_function_ == nullptr) return 0;
  step_function_(time, step, inputs, outputs);
  return 1;
}

int Tarn_user_block::Release() {
  EndRun();
  return 1;
}

// Can be called repeatedly, as initialised_ is cleared after the first terminate. The order
// matters: terminate needs type_, handle_ and the loaded library, so the library closes last.
void Tarn_user_block::EndRun() {
  if (initialised_ && type_.terminate != nullptr) {
    handle_.message[0] = '\0';
    type_.terminate(&handle_);
  }
  initialised_ = false;
  described_ = false;
  // An empty description brings the state counts and the sample time back to 0.
  type_ = tarn_block_type{};
  handle_ = tarn_block{};
  feeds_through_.clear();
  step_function_ = nullptr;
  frontend_ = nullptr;
  library_handle_.Close();
}

std::size_t Tarn_user_block::ContinuousStateCount() const {
  return static_cast<std::size_t>(type_.continuous_states);
}

// The array must have room for ContinuousStateCount() values.
void Tarn_user_block::InitialStates(double* x) const {
  std::copy(initial_states_.begin(), initial_states_.end(), x);
}

// Needs a bound description with continuous states, as the function pointer is not tested here.
// Clearing the message first keeps text from an earlier call out of this one's error.
int Tarn_user_block::Derivatives(double time, const double* x, const double* inputs,
                                 double* dx) const {
  handle_.message[0] = '\0';
  return Succeeded(type_.derivatives(&handle_, time, x, inputs, dx), "derivatives", time) ? 1 : 0;
}

std::size_t Tarn_user_block::DiscreteStateCount() const {
  return static_cast<std::size_t>(type_.discrete_states);
}

double Tarn_user_block::SampleTime() const {
  return type_.sample_time;
}

void Tarn_user_block::InitialDiscreteStates(double* xd) const {
  std::copy(initial_discrete_.begin(), initial_discrete_.end(), xd);
}

// The library changes the caller's xd in place.
int Tarn_user_block::Update(double time, double* xd, const double* inputs) {
  handle_.message[0] = '\0';
  return Succeeded(type_.update(&handle_, time, xd, inputs), "update", time) ? 1 : 0;
}

int Tarn_user_block::Outputs(double time, const double* x, const double* xd, const double* inputs,
                             double* outputs) const {
  handle_.message[0] = '\0';
  return Succeeded(type_.outputs(&handle_, time, x, xd, inputs, outputs), "outputs", time) ? 1 : 0;
}

// An index beyond the table counts as feeding through, which covers a block with nothing bound.
// With the table {1, 0}, input 0 gives true, 1 gives false and 2 gives true.
bool Tarn_user_block::DirectFeedthrough(std::size_t index) const {
  return index >= feeds_through_.size() || feeds_through_[index] != 0;
}

// Starts from Properties() so that whatever the dialog does not edit, such as the kind's settings,
// is carried over. The edited values are returned, not written to the block here; no result from
// the dialog gives nullopt.
std::optional<BlockProperties> Tarn_user_block::AskProperties(Frontend& frontend) {
  const auto result = frontend.EditComponentDefinition(
      {name(), dll_path, function_name, comment, parameters}, *this);
  if (!result) return std::nullopt;
  BlockProperties properties = Properties();
  properties.name = result->name;
  properties.dll_path = result->dll_path;
  properties.function_name = result->function_name;
  properties.comment = result->comment;
  properties.parameters = result->parameters;
  return properties;
}

}  // namespace tarn
