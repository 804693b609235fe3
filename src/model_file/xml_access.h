#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "atomic_file_writer.h"
#include "base/file_path.h"
#include "base/geometry.h"
#include "base/status.h"
#include "base/text_format.h"

namespace tarn {

// Conversions of attribute texts, accepting what the files may hold: decimal integers, reals in
// decimal or exponent notation with a point, flags as true/false in any letter case or as
// numbers (non-zero is true). Surrounding white space is ignored. Reals: ParseReal.
std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<bool> ParseFlag(std::string_view text);
// A line's bends as a file holds them: points "x,y" separated by single spaces, each coordinate
// a decimal integer within the coordinate range. Nothing for any other text.
std::optional<std::vector<Point>> ParsePoints(std::string_view text);
std::string PointsText(const std::vector<Point>& points);

// Parses a document from memory: UTF-8, UTF-16 or UTF-32 by their byte order marks, otherwise
// the encoding the XML declaration names (UTF-8 when none), decoded with iconv. Only encodings in
// which the markup characters are ASCII are read (UTF-16 and UTF-32 aside), so that no markup
// hides from tools that read the bytes. Anything that is not well-formed XML is refused, and so
// is a document type declaration with more than the root's name. A failure says why, with the
// line and column.
Status ParseXml(pugi::xml_document& document, std::string_view text);
// What a pugixml parse status means, in the words of the user interface.
const char* ParseStatusText(pugi::xml_parse_status status);

// The first element named `name` in document order, or an empty node.
pugi::xml_node FindFirstElement(const pugi::xml_node& root, const char* name);
// The concatenated text of every text node below `node`.
std::string TextContent(const pugi::xml_node& node);

// The document as UTF-8 text, indented with two spaces; carriage returns, tabs and line feeds
// that a reader would normalise are written as character references.
std::string SaveXmlToString(const pugi::xml_document& document);

// Writes `data` to a temporary file in the folder of `path` and renames it over `path`, so an
// existing file is either replaced whole or left as it was, and a killed write leaves nothing.
// A failure's message is the system's reason.
Status WriteFileAtomically(const std::string& path, std::string_view data,
                           WrittenFile kind = WrittenFile::Shared);

}  // namespace tarn
