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
  // As Open for `name` inside `folder`, but only when the file's real path (links resolved) lies
  // inside the folder's real path; a name that is absolute or contains ".." is refused. The
  // real path is what gets loaded, so the check holds for the file the loader opens.
  bool OpenInFolder(const std::string& folder, const std::string& name);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  // The address of the function `name` when the opened library itself defines it; null for a
  // symbol that only a library it depends on provides, and for one that is not a function, which
  // `reason` then describes (otherwise it is left empty).
  void* Function(const std::string& name, std::string& reason) const;
  // Why the last Open or OpenInFolder failed, for diagnostics.
  const std::string& LastError() const { return last_error_; }

 private:
  void* handle_ = nullptr;
  std::string last_error_;
};

}  // namespace tarn
