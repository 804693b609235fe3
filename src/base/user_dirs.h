#pragma once

#include <string>

namespace tarn {

// Per-user folders, read from the environment at each call (no Qt): $XDG_DATA_HOME/tarn
// (default ~/.local/share/tarn) and $XDG_CACHE_HOME/tarn (default ~/.cache/tarn). Relative
// XDG values are ignored, as the base directory rules say. Empty when no home is known.
std::string UserDataDir();
std::string UserCacheDir();

}  // namespace tarn
