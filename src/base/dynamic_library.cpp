#include "dynamic_library.h"

#include <filesystem>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace tarn {

namespace {

bool EscapesFolder(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  if (path.size() >= 2 && path[1] == ':') return true;  // drive letter
  if (std::filesystem::path(path).is_absolute()) return true;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find_first_of("/\\", begin);
    if (end == std::string::npos) end = path.size();
    if (path.compare(begin, end - begin, "..") == 0) return true;
    begin = end + 1;
  }
  return false;
}

constexpr const char* kOutsideFolder = "组件库的动态链接库必须在 components 文件夹内";

}  // namespace

DynamicLibrary::~DynamicLibrary() {
  Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), last_error_(std::move(other.last_error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    last_error_ = std::move(other.last_error_);
  }
  return *this;
}

bool DynamicLibrary::Open(const std::string& path) {
  Close();
  last_error_.clear();
  // An empty name would give the main program's handle and expose its symbols.
  if (path.empty()) {
    last_error_ = "未指定动态链接库";
    return false;
  }
#if defined(_WIN32)
  handle_ = static_cast<void*>(LoadLibraryA(path.c_str()));
  if (handle_ == nullptr)
    last_error_ = "LoadLibrary failed, error " + std::to_string(GetLastError());
#else
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* error = dlerror();
    last_error_ = error != nullptr ? error : "dlopen failed";
  }
#endif
  return handle_ != nullptr;
}

bool DynamicLibrary::OpenInFolder(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  if (name.empty()) return Open(name);
  Close();
  last_error_.clear();
  if (EscapesFolder(name)) {
    last_error_ = kOutsideFolder;
    return false;
  }
  const std::string path = folder + "/" + name;
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) {
    // In the loader's words, as when it is handed a file it cannot open.
    last_error_ = path + ": cannot open shared object file: " + ec.message();
    return false;
  }
  // A link inside the folder may lead anywhere; the folder itself may be reached through one.
  const fs::path real_folder = fs::canonical(folder, ec);
  const fs::path inner = ec ? fs::path() : real.lexically_relative(real_folder);
  if (inner.empty() || *inner.begin() == ".." || inner == ".") {
    last_error_ = std::string(kOutsideFolder) + "（它实际位于 " + real.string() + "）";
    return false;
  }
  return Open(real.string());
}

void DynamicLibrary::Close() {
  if (handle_ == nullptr) return;
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
  handle_ = nullptr;
}

void* DynamicLibrary::Function(const std::string& name, std::string& reason) const {
  reason.clear();
  if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
#else
  void* address = dlsym(handle_, name.c_str());
  if (address == nullptr) return nullptr;
  // dlsym also searches the libraries this one depends on (libc among them); only a symbol
  // that the opened library defines itself may be handed out.
  link_map* own = nullptr;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return nullptr;
  Dl_info info{};
  link_map* defining = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&defining), RTLD_DL_LINKMAP) == 0 ||
      defining != own) {
    return nullptr;
  }
  // Calling exported data would crash the run.
  void* entry = nullptr;
  const bool found = dladdr1(address, &info, &entry, RTLD_DL_SYMENT) != 0 && entry != nullptr &&
                     info.dli_saddr == address;
  // The type bits are the same in both ELF classes.
  const unsigned kind =
      found ? ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(entry)->st_info) : STT_NOTYPE;
  if (kind == STT_FUNC || kind == STT_GNU_IFUNC) return address;
  reason = "导出的 " + name + " 不是函数";
  return nullptr;
#endif
}

}  // namespace tarn
