/*
 * Path helpers that work on the text without resolving links, plus a whole-file reader that
 * reports failure through Status.
 */
#include "file_path.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tarn {

std::string PathInFolder(std::string_view folder, const std::string& path) {
  const bool relative = !path.empty() && path[0] != '/';
  if (!relative || folder.empty()) return path;
  std::string joined(folder);
  if (joined.back() != '/') joined += '/';
  return joined + path;
}

std::string FolderOfFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  // For a bare name such as "a.msm" parent_path alone would be empty; made absolute in /w it gives
  // "/w".
  return (ec ? fs::path(path) : absolute).lexically_normal().parent_path().string();
}

Status ReadWholeFile(const std::string& path, std::string& contents) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return Status::Failure("不是文件：" + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Failure("无法打开文件：" + path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // An empty file sets failbit on buffer, not on in, so it still succeeds, with empty contents.
  if (in.bad()) return Status::Failure("读取文件出错：" + path);
  contents = buffer.str();
  return {};
}

}  // namespace tarn
