/*
 * Builds the program's per-user folder paths from an XDG variable or, failing that, a default
 * below the home folder; it only composes the strings and creates nothing on disk.
 */
#include "user_dirs.h"

#include <cstdlib>

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

namespace tarn {

namespace {

std::string HomeDir() {
  // An empty HOME counts as unset, so the password database is asked instead where there is one.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
#if !defined(_WIN32)
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
#endif
  return {};
}

std::string XdgDir(const char* variable, const char* fallback_below_home) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::string(value) + "/tarn";
  }
  const std::string home = HomeDir();
  if (home.empty()) return {};
  return home + "/" + fallback_below_home + "/tarn";
}

}  // namespace

std::string UserDataDir() {
  return XdgDir("XDG_DATA_HOME", ".local/share");
}

std::string UserCacheDir() {
  return XdgDir("XDG_CACHE_HOME", ".cache");
}

}  // namespace tarn
