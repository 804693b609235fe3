#pragma once

#include <string>
#include <string_view>

#include "status.h"

namespace tarn {

// `path` as given when it is absolute or `folder` is empty (the current folder), else below
// `folder`.
std::string PathInFolder(std::string_view folder, const std::string& path);

// The folder of the file at `path`, made absolute, so that it stays the same folder whatever
// the process's current folder becomes.
std::string FolderOfFile(const std::string& path);

// Reads a whole file into `contents`; a failure says why.
Status ReadWholeFile(const std::string& path, std::string& contents);

}  // namespace tarn
