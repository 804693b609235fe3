/*
 * Converts Qt file names to the system's encoding and replaces whole files through an atomic
 * writer, passing its error text back as a QString.
 */
#include "ui/app/file_output.h"

#include <QFile>

#include "model_file/xml_access.h"

namespace tarn {

std::string LocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

bool WriteWhole(const QString& path, std::string_view data, QString& reason) {
  const Status written = WriteFileAtomically(LocalPath(path), data);
  if (!written) reason = QString::fromStdString(written.message());
  return written.ok();
}

}  // namespace tarn
