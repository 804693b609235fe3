#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tarn {

// A file name as the system spells it.
std::string LocalPath(const QString& path);

// Replaces the file at `path` with `data`, whole or not at all; false with the system's reason.
bool WriteWhole(const QString& path, std::string_view data, QString& reason);

}  // namespace tarn
