#pragma once

#include <string>

namespace tarn {

// The folder of the running program: where /proc/self/exe points, else `argv0` made absolute.
// Empty when neither is known.
std::string ExecutableDir(const char* argv0);

// The application folder of programs in `exe_dir`, the one whose "components" folder holds the
// bundled library: `exe_dir` itself in the build tree, the private folder below the prefix in
// the installed layout. `exe_dir` when neither holds a Components.xml, so that what is missing
// is reported against the usual place.
std::string FindAppDir(const std::string& exe_dir);

}  // namespace tarn
