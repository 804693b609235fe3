#pragma once

#include <cstddef>
#include <string_view>

namespace tarn {

// Whether UTF-8 `text` (after at most one byte order mark) is a well-formed XML 1.0 document
// whose document type declaration, if it has one, names the root element and nothing more:
// exactly the documents CheckWithExpat accepts, in one pass over the bytes. On refusal
// `stopped_at`, when given, gets the byte offset where the document stopped being well-formed.
bool IsWellFormedXml(std::string_view text, std::size_t* stopped_at = nullptr);

// expat's verdict on UTF-8 `text`, read as UTF-8 whatever its first bytes look like, with
// document type declarations limited as above.
struct ExpatVerdict {
  bool accepted = false;
  bool doctype_refused = false;  // a DOCTYPE with an external identifier or an internal subset
  int error = 0;                 // expat's XML_Error otherwise
  std::size_t offset = 0;        // where expat stopped, or where that DOCTYPE begins
};
ExpatVerdict CheckWithExpat(std::string_view text);

}  // namespace tarn
