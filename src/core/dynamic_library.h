#pragma once

#include <string>

namespace tarn {

// A loaded shared library; unloaded when closed or destroyed.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

  // Closes what was open, then loads `path`. An empty path loads nothing.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  // The address of `name` when the opened library itself defines it; null for a symbol that
  // only a library it depends on provides.
  void* Symbol(const std::string& name) const;
  // Loader's text for the last failed Open, for diagnostics.
  const std::string& LastError() const { return last_error_; }

 private:
  void* handle_ = nullptr;
  std::string last_error_;
};

}  // namespace tarn
