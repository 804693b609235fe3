#pragma once

#include <cstddef>
#include <memory>

#include "palette/component_library.h"

class QMimeData;

namespace tarn {

// What a drag from the palette carries: the index of a library entry, under its own type.
inline constexpr const char* kEntryMimeType = "application/x-tarn-component";

std::unique_ptr<QMimeData> EntryMimeData(std::size_t entry);
// The entry of `library` that `mime` names; nothing for data of any other kind or an entry the
// library lacks. The model panel decodes drops with it.
const LibraryEntry* EntryFromMime(const ComponentLibrary& library, const QMimeData* mime);

}  // namespace tarn
