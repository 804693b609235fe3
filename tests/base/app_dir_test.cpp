/*
 * Checks how the application folder and the user's data folder are found. The first test builds
 * each layout in a temporary folder, asks FindAppDir from its bin folder and compares paths as
 * strings. The second creates no files: it sets HOME and XDG_DATA_HOME and compares what
 * UserDataDir returns.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/app_dir.h"
#include "base/user_dirs.h"
#include "config/tarn_config.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

// The unnamed stream closes at the end of its statement, so the file is complete before a lookup
// runs.
void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "<componentLibs/>";
}

TEST(AppDir, BesideTheExecutablesOrInTheInstalledPrivateFolder) {
  struct Case {
    const char* layout;
    bool beside;              // bin/components/Components.xml
    bool installed;           // the installed application folder's components/Components.xml
    bool bare_folder_beside;  // bin/components without a library file
    const char* expected;     // "bin" or "installed"
  };
  const Case cases[] = {
      {"build tree", true, false, false, "bin"},
      {"installed", false, true, false, "installed"},
      {"both: the build tree wins", true, true, false, "bin"},
      {"a components folder without its file", false, true, true, "installed"},
      // Reported against the folder of the executables, as before.
      {"neither", false, false, false, "bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    // A new folder for each case keeps one layout's files out of the next.
    TempDir dir;
    const fs::path bin = dir.path() / "prefix" / "bin";
    fs::create_directories(bin);
    // kInstalledAppDir starts with "..", so prefix/bin/../X becomes prefix/X, still inside the
    // temporary folder. The comparison below is textual, so FindAppDir must return this collapsed
    // form too.
    const fs::path installed = (bin / kInstalledAppDir).lexically_normal();
    if (c.beside) Touch(bin / "components" / "Components.xml");
    if (c.installed) Touch(installed / "components" / "Components.xml");
    if (c.bare_folder_beside) fs::create_directories(bin / "components");
    const fs::path expected = std::string(c.expected) == "bin" ? bin : installed;
    EXPECT_EQ(FindAppDir(bin.string()), expected.string());
  }
  // The installed folder lies below the prefix, not beside or above it.
  const fs::path relative(kInstalledAppDir);
  // One leading ".." climbs from bin to the prefix; a second would leave the prefix.
  EXPECT_EQ(relative.begin()->string(), "..");
  EXPECT_NE(std::next(relative.begin())->string(), "..");
}

TEST(AppDir, UserDataFolderFollowsXdgDataHomeOrDefaultsBelowHome) {
  struct Case {
    // nullopt stands for an unset variable, a separate case from one set to empty.
    std::optional<std::string> xdg_data_home;
    std::string expected;
  };
  const Case cases[] = {
      {"/data/of/user", "/data/of/user/tarn"},
      {std::nullopt, "/home/someone/.local/share/tarn"},
      {"", "/home/someone/.local/share/tarn"},
      // Relative values are not to be used.
      {"relative/data", "/home/someone/.local/share/tarn"},
  };
  const ScopedEnv home("HOME", "/home/someone");
  for (const Case& c : cases) {
    const ScopedEnv data("XDG_DATA_HOME", c.xdg_data_home);
    EXPECT_EQ(UserDataDir(), c.expected) << c.xdg_data_home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace tarn::testing
