/*
 * Loads a shared library with LoadLibrary or dlopen and looks up symbols in it, the handle alone
 * telling whether one is open. Open first drops the library held before, so a failed Open leaves
 * none loaded. Addresses from Symbol are valid only while the library stays loaded.
 */
#include "dynamic_library.h"

#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace tarn {

DynamicLibrary::~DynamicLibrary() {
  Close();
}

// The source keeps a null handle, so its destructor does not unload the library now owned here.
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
  if (handle_ == nullptr) last_error_ = "LoadLibrary failed, error " + std::to_string(GetLastError());
#else
  // RTLD_NOW makes unresolvable functions fail here, not at their first call; RTLD_LOCAL keeps
  // these symbols from serving libraries loaded later.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* error = dlerror();
    last_error_ = error != nullptr ? error : "dlopen failed";
  }
#endif
  return handle_ != nullptr;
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

void* DynamicLibrary::Symbol(const std::string& name) const {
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
  // Here 0 means failure, whereas dlinfo above signals it with a nonzero result.
  if (dladdr1(address, &info, reinterpret_cast<void**>(&defining), RTLD_DL_LINKMAP) == 0) {
    return nullptr;
  }
  // Each loaded object has its own link map: `malloc` found through libc gives libc's map, so the
  // result is null.
  return defining == own ? address : nullptr;
#endif
}

}  // namespace tarn
