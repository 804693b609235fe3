/*
 * Gives a test a folder of its own on disk, plus helpers that read and write whole files as raw
 * bytes. The constructor makes the folder, File turns a bare name into a path in it, and the
 * destructor deletes the tree, so those paths hold while the object lives.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace tarn::testing {

// A fresh folder for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // GoogleTest gives no info outside a running test, so create the object within one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised tests have slashes in their names, which would nest folders.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    // Test runs of two checkouts, or two folders of one test, may meet in the same place.
    static int made = 0;
    name += "_" + std::to_string(getpid()) + "_" + std::to_string(made++);
    path_ = std::filesystem::temp_directory_path() / ("tarn_test_" + name);
    // Process ids come round again, so leftovers are cleared first.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With an error code a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace tarn::testing
