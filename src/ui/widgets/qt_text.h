#pragma once

#include <QString>
#include <string>

namespace tarn {

// A text of the model layer (UTF-8) as Qt holds it.
inline QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace tarn
