/*
 * Finds the program's own folder, then picks the application folder by testing for
 * components/Components.xml there first and at kInstalledAppDir relative to it second.
 */
#include "app_dir.h"

#include <filesystem>

#include "config/tarn_config.h"

namespace tarn {

namespace {

bool HoldsComponents(const std::filesystem::path& dir) {
  std::error_code ec;
  // With the error_code overload, a missing or unreadable path counts as not holding the
  // components instead of throwing.
  return std::filesystem::is_regular_file(dir / "components" / "Components.xml", ec);
}

}  // namespace

std::string ExecutableDir(const char* argv0) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path().string();
  const auto path = std::filesystem::absolute(argv0, ec);
  return ec ? std::string() : path.parent_path().string();
}

std::string FindAppDir(const std::string& exe_dir) {
  if (exe_dir.empty() || HoldsComponents(exe_dir)) return exe_dir;
  const std::filesystem::path installed =
      (std::filesystem::path(exe_dir) / kInstalledAppDir).lexically_normal();
  if (HoldsComponents(installed)) return installed.string();
  return exe_dir;
}

}  // namespace tarn
