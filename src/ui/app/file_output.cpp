#include "ui/app/file_output.h"

#include <QFile>

#include "model_file/atomic_file_writer.h"

namespace tarn {

std::string LocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

bool WriteWhole(const QString& path, std::string_view data, QString& reason) {
  AtomicFileWriter writer(LocalPath(path));
  if (writer.Open()) {
    // A failed write is reported by Commit.
    writer.Write(data);
    if (writer.Commit()) return true;
  }
  reason = QString::fromStdString(writer.reason());
  return false;
}

}  // namespace tarn
