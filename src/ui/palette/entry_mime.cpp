/*
 * Writes a library entry's index as decimal digits into drag data and reads it back, giving null
 * for anything but digits within the library's range.
 */
#include "ui/palette/entry_mime.h"

#include <QMimeData>

namespace tarn {

std::unique_ptr<QMimeData> EntryMimeData(std::size_t entry) {
  auto mime = std::make_unique<QMimeData>();
  mime->setData(kEntryMimeType, QByteArray::number(static_cast<qulonglong>(entry)));
  return mime;
}

const LibraryEntry* EntryFromMime(const ComponentLibrary& library, const QMimeData* mime) {
  if (mime == nullptr || !mime->hasFormat(kEntryMimeType)) return nullptr;
  const QByteArray data = mime->data(kEntryMimeType);
  // Nineteen digits fit an unsigned 64-bit number, so the conversion below cannot overflow.
  if (data.isEmpty() || data.size() > 19) return nullptr;
  for (const char c : data) {
    if (c < '0' || c > '9') return nullptr;
  }
  const qulonglong index = data.toULongLong();
  if (index >= library.entries.size()) return nullptr;
  return &library.entries[static_cast<std::size_t>(index)];
}

}  // namespace tarn
