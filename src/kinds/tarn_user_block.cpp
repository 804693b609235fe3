#include "tarn_user_block.h"

#include <filesystem>

#include "base/text_format.h"
#include "base/user_dirs.h"
#include "kinds.h"
#include "model/frontend.h"

namespace tarn {

std::string Tarn_user_block::LibraryFolder(const std::string& app_dir) const {
  const std::string bundled = app_dir + "/components";
  // The user's own folder comes second, so it cannot replace a bundled library.
  std::error_code ec;
  if (std::filesystem::exists(bundled + "/" + dll_path, ec)) return bundled;
  if (const std::string user = UserDataDir(); !user.empty()) {
    std::string own = user + "/components";
    if (std::filesystem::exists(own + "/" + dll_path, ec)) return own;
  }
  return bundled;
}

int Tarn_user_block::Init(const RunContext& context) {
  library_handle_.Close();
  step_function_ = nullptr;
  // A built-in kind of a later version: no library to look for, and the code says why.
  if (IsReservedKindCode(type) && dll_path.empty()) {
    context.frontend.ShowMessage(StrPrintf(
        "组件%s的类型%d是此版本不认识的内置组件类型，可能来自更新的版本，请用更新的版本运行此模型",
        name().c_str(), static_cast<int>(type)));
    return 0;
  }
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
  std::string reason;
  step_function_ = reinterpret_cast<StepFunction>(library_handle_.Function(function_name, reason));
  if (step_function_ == nullptr) {
    context.frontend.ShowMessage(
        StrPrintf("加载模块%s对应的动态链接库%s的%s函数出错，请确认dll文件是否符合要求",
                  name().c_str(), dll_path.c_str(), function_name.c_str()) +
        (reason.empty() ? "" : "\n" + reason));
    library_handle_.Close();
    return 0;
  }
  return 1;
}

int Tarn_user_block::Step(double time, double step, double* inputs, double* outputs) {
  if (step_function_ == nullptr) return 0;
  step_function_(time, step, inputs, outputs);
  return 1;
}

int Tarn_user_block::Release() {
  EndRun();
  return 1;
}

void Tarn_user_block::EndRun() {
  step_function_ = nullptr;
  library_handle_.Close();
}

std::optional<BlockProperties> Tarn_user_block::AskProperties(Frontend& frontend) {
  const auto result =
      frontend.EditComponentDefinition({name(), dll_path, function_name, comment}, *this);
  if (!result) return std::nullopt;
  BlockProperties properties = Properties();
  properties.name = result->name;
  properties.dll_path = result->dll_path;
  properties.function_name = result->function_name;
  properties.comment = result->comment;
  return properties;
}

}  // namespace tarn
