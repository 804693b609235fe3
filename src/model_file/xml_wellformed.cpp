#include "xml_wellformed.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include <expat.h>

// The loops of a start tag run fastest with the name and value steps in them.
#if defined(__GNUC__)
#define TARN_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TARN_ALWAYS_INLINE inline
#endif

namespace tarn {

namespace {

using Byte = unsigned char;

// Classes of ASCII bytes. Bytes from 0x80 up are in none: every loop stops at them to decode the
// character they begin.
enum : std::uint8_t {
  kSpace = 1,
  kNameStart = 2,  // letters, '_' and ':' (expat reads names without namespaces)
  kNameChar = 4,   // those, digits, '-' and '.'
  kChar = 8,       // tab, line feed, carriage return, U+0020 to U+007F
  kText = 16,      // a Char that character data may hold with no second look: not '<', '&', ']'
  kValue = 32,     // the same in an attribute value: not '<', '&', '"', '\''
};

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 0x80; ++c) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (c < 0x20 && !space) continue;
    std::uint8_t k = kChar;
    if (space) k |= kSpace;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter || c == '_' || c == ':') k |= kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') k |= kNameChar;
    if (c != '<' && c != '&' && c != ']') k |= kText;
    if (c != '<' && c != '&' && c != '"' && c != '\'') k |= kValue;
    classes[static_cast<std::size_t>(c)] = k;
  }
  return classes;
}
constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

inline bool Is(Byte b, std::uint8_t k) {
  return (kClasses[b] & k) != 0;
}

struct CodeRange {
  char16_t first, last;
};

// Name characters beyond ASCII as expat knows them: the letters, digits, combining characters
// and extenders that XML 1.0 listed before its fifth edition, all in the Basic Multilingual
// Plane (expat takes no character beyond it into a name). Sorted, disjoint.
constexpr CodeRange kNameStartRanges[] = {
    {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x0131}, {0x0134, 0x013E}, {0x0141, 0x0148},
    {0x014A, 0x017E}, {0x0180, 0x01C3}, {0x01CD, 0x01F0}, {0x01F4, 0x01F5}, {0x01FA, 0x0217},
    {0x0250, 0x02A8}, {0x02BB, 0x02C1}, {0x0386, 0x0386}, {0x0388, 0x038A}, {0x038C, 0x038C},
    {0x038E, 0x03A1}, {0x03A3, 0x03CE}, {0x03D0, 0x03D6}, {0x03DA, 0x03DA}, {0x03DC, 0x03DC},
    {0x03DE, 0x03DE}, {0x03E0, 0x03E0}, {0x03E2, 0x03F3}, {0x0401, 0x040C}, {0x040E, 0x044F},
    {0x0451, 0x045C}, {0x045E, 0x0481}, {0x0490, 0x04C4}, {0x04C7, 0x04C8}, {0x04CB, 0x04CC},
    {0x04D0, 0x04EB}, {0x04EE, 0x04F5}, {0x04F8, 0x04F9}, {0x0531, 0x0556}, {0x0559, 0x0559},
    {0x0561, 0x0586}, {0x05D0, 0x05EA}, {0x05F0, 0x05F2}, {0x0621, 0x063A}, {0x0641, 0x064A},
    {0x0671, 0x06B7}, {0x06BA, 0x06BE}, {0x06C0, 0x06CE}, {0x06D0, 0x06D3}, {0x06D5, 0x06D5},
    {0x06E5, 0x06E6}, {0x0905, 0x0939}, {0x093D, 0x093D}, {0x0958, 0x0961}, {0x0985, 0x098C},
    {0x098F, 0x0990}, {0x0993, 0x09A8}, {0x09AA, 0x09B0}, {0x09B2, 0x09B2}, {0x09B6, 0x09B9},
    {0x09DC, 0x09DD}, {0x09DF, 0x09E1}, {0x09F0, 0x09F1}, {0x0A05, 0x0A0A}, {0x0A0F, 0x0A10},
    {0x0A13, 0x0A28}, {0x0A2A, 0x0A30}, {0x0A32, 0x0A33}, {0x0A35, 0x0A36}, {0x0A38, 0x0A39},
    {0x0A59, 0x0A5C}, {0x0A5E, 0x0A5E}, {0x0A72, 0x0A74}, {0x0A85, 0x0A8B}, {0x0A8D, 0x0A8D},
    {0x0A8F, 0x0A91}, {0x0A93, 0x0AA8}, {0x0AAA, 0x0AB0}, {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9},
    {0x0ABD, 0x0ABD}, {0x0AE0, 0x0AE0}, {0x0B05, 0x0B0C}, {0x0B0F, 0x0B10}, {0x0B13, 0x0B28},
    {0x0B2A, 0x0B30}, {0x0B32, 0x0B33}, {0x0B36, 0x0B39}, {0x0B3D, 0x0B3D}, {0x0B5C, 0x0B5D},
    {0x0B5F, 0x0B61}, {0x0B85, 0x0B8A}, {0x0B8E, 0x0B90}, {0x0B92, 0x0B95}, {0x0B99, 0x0B9A},
    {0x0B9C, 0x0B9C}, {0x0B9E, 0x0B9F}, {0x0BA3, 0x0BA4}, {0x0BA8, 0x0BAA}, {0x0BAE, 0x0BB5},
    {0x0BB7, 0x0BB9}, {0x0C05, 0x0C0C}, {0x0C0E, 0x0C10}, {0x0C12, 0x0C28}, {0x0C2A, 0x0C33},
    {0x0C35, 0x0C39}, {0x0C60, 0x0C61}, {0x0C85, 0x0C8C}, {0x0C8E, 0x0C90}, {0x0C92, 0x0CA8},
    {0x0CAA, 0x0CB3}, {0x0CB5, 0x0CB9}, {0x0CDE, 0x0CDE}, {0x0CE0, 0x0CE1}, {0x0D05, 0x0D0C},
    {0x0D0E, 0x0D10}, {0x0D12, 0x0D28}, {0x0D2A, 0x0D39}, {0x0D60, 0x0D61}, {0x0E01, 0x0E2E},
    {0x0E30, 0x0E30}, {0x0E32, 0x0E33}, {0x0E40, 0x0E45}, {0x0E81, 0x0E82}, {0x0E84, 0x0E84},
    {0x0E87, 0x0E88}, {0x0E8A, 0x0E8A}, {0x0E8D, 0x0E8D}, {0x0E94, 0x0E97}, {0x0E99, 0x0E9F},
    {0x0EA1, 0x0EA3}, {0x0EA5, 0x0EA5}, {0x0EA7, 0x0EA7}, {0x0EAA, 0x0EAB}, {0x0EAD, 0x0EAE},
    {0x0EB0, 0x0EB0}, {0x0EB2, 0x0EB3}, {0x0EBD, 0x0EBD}, {0x0EC0, 0x0EC4}, {0x0F40, 0x0F47},
    {0x0F49, 0x0F69}, {0x10A0, 0x10C5}, {0x10D0, 0x10F6}, {0x1100, 0x1100}, {0x1102, 0x1103},
    {0x1105, 0x1107}, {0x1109, 0x1109}, {0x110B, 0x110C}, {0x110E, 0x1112}, {0x113C, 0x113C},
    {0x113E, 0x113E}, {0x1140, 0x1140}, {0x114C, 0x114C}, {0x114E, 0x114E}, {0x1150, 0x1150},
    {0x1154, 0x1155}, {0x1159, 0x1159}, {0x115F, 0x1161}, {0x1163, 0x1163}, {0x1165, 0x1165},
    {0x1167, 0x1167}, {0x1169, 0x1169}, {0x116D, 0x116E}, {0x1172, 0x1173}, {0x1175, 0x1175},
    {0x119E, 0x119E}, {0x11A8, 0x11A8}, {0x11AB, 0x11AB}, {0x11AE, 0x11AF}, {0x11B7, 0x11B8},
    {0x11BA, 0x11BA}, {0x11BC, 0x11C2}, {0x11EB, 0x11EB}, {0x11F0, 0x11F0}, {0x11F9, 0x11F9},
    {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9}, {0x1F00, 0x1F15}, {0x1F18, 0x1F1D}, {0x1F20, 0x1F45},
    {0x1F48, 0x1F4D}, {0x1F50, 0x1F57}, {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D},
    {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE}, {0x1FC2, 0x1FC4},
    {0x1FC6, 0x1FCC}, {0x1FD0, 0x1FD3}, {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4},
    {0x1FF6, 0x1FFC}, {0x2126, 0x2126}, {0x212A, 0x212B}, {0x212E, 0x212E}, {0x2180, 0x2182},
    {0x3007, 0x3007}, {0x3021, 0x3029}, {0x3041, 0x3094}, {0x30A1, 0x30FA}, {0x3105, 0x312C},
    {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}};

constexpr CodeRange kNameOnlyRanges[] = {
    {0x00B7, 0x00B7}, {0x02D0, 0x02D1}, {0x0300, 0x0345}, {0x0360, 0x0361}, {0x0387, 0x0387},
    {0x0483, 0x0486}, {0x0591, 0x05A1}, {0x05A3, 0x05B9}, {0x05BB, 0x05BD}, {0x05BF, 0x05BF},
    {0x05C1, 0x05C2}, {0x05C4, 0x05C4}, {0x0640, 0x0640}, {0x064B, 0x0652}, {0x0660, 0x0669},
    {0x0670, 0x0670}, {0x06D6, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x06F0, 0x06F9},
    {0x0901, 0x0903}, {0x093C, 0x093C}, {0x093E, 0x094D}, {0x0951, 0x0954}, {0x0962, 0x0963},
    {0x0966, 0x096F}, {0x0981, 0x0983}, {0x09BC, 0x09BC}, {0x09BE, 0x09C4}, {0x09C7, 0x09C8},
    {0x09CB, 0x09CD}, {0x09D7, 0x09D7}, {0x09E2, 0x09E3}, {0x09E6, 0x09EF}, {0x0A02, 0x0A02},
    {0x0A3C, 0x0A3C}, {0x0A3E, 0x0A42}, {0x0A47, 0x0A48}, {0x0A4B, 0x0A4D}, {0x0A66, 0x0A71},
    {0x0A81, 0x0A83}, {0x0ABC, 0x0ABC}, {0x0ABE, 0x0AC5}, {0x0AC7, 0x0AC9}, {0x0ACB, 0x0ACD},
    {0x0AE6, 0x0AEF}, {0x0B01, 0x0B03}, {0x0B3C, 0x0B3C}, {0x0B3E, 0x0B43}, {0x0B47, 0x0B48},
    {0x0B4B, 0x0B4D}, {0x0B56, 0x0B57}, {0x0B66, 0x0B6F}, {0x0B82, 0x0B83}, {0x0BBE, 0x0BC2},
    {0x0BC6, 0x0BC8}, {0x0BCA, 0x0BCD}, {0x0BD7, 0x0BD7}, {0x0BE7, 0x0BEF}, {0x0C01, 0x0C03},
    {0x0C3E, 0x0C44}, {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D}, {0x0C55, 0x0C56}, {0x0C66, 0x0C6F},
    {0x0C82, 0x0C83}, {0x0CBE, 0x0CC4}, {0x0CC6, 0x0CC8}, {0x0CCA, 0x0CCD}, {0x0CD5, 0x0CD6},
    {0x0CE6, 0x0CEF}, {0x0D02, 0x0D03}, {0x0D3E, 0x0D43}, {0x0D46, 0x0D48}, {0x0D4A, 0x0D4D},
    {0x0D57, 0x0D57}, {0x0D66, 0x0D6F}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E46, 0x0E4E},
    {0x0E50, 0x0E59}, {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EB9}, {0x0EBB, 0x0EBC}, {0x0EC6, 0x0EC6},
    {0x0EC8, 0x0ECD}, {0x0ED0, 0x0ED9}, {0x0F18, 0x0F19}, {0x0F20, 0x0F29}, {0x0F35, 0x0F35},
    {0x0F37, 0x0F37}, {0x0F39, 0x0F39}, {0x0F3E, 0x0F3F}, {0x0F71, 0x0F84}, {0x0F86, 0x0F8B},
    {0x0F90, 0x0F95}, {0x0F97, 0x0F97}, {0x0F99, 0x0FAD}, {0x0FB1, 0x0FB7}, {0x0FB9, 0x0FB9},
    {0x20D0, 0x20DC}, {0x20E1, 0x20E1}, {0x3005, 0x3005}, {0x302A, 0x302F}, {0x3031, 0x3035},
    {0x3099, 0x309A}, {0x309D, 0x309E}, {0x30FC, 0x30FE}};

bool InRanges(const CodeRange* begin, const CodeRange* end, char32_t code) {
  const CodeRange* after = std::upper_bound(
      begin, end, code, [](char32_t c, const CodeRange& range) { return c < range.first; });
  return after != begin && code <= after[-1].last;
}

bool IsNameStartCode(char32_t code) {
  return InRanges(std::begin(kNameStartRanges), std::end(kNameStartRanges), code);
}

bool IsNameCode(char32_t code) {
  return IsNameStartCode(code) ||
         InRanges(std::begin(kNameOnlyRanges), std::end(kNameOnlyRanges), code);
}

// Length of the UTF-8 sequence at `p` (whose first byte is 0x80 or more) when it is the
// shortest form of a Char, else 0: no surrogates, U+FFFE, U+FFFF or anything above U+10FFFF.
// `code` gets the character.
inline std::size_t CharAt(const Byte* p, const Byte* end, char32_t& code) {
  const std::size_t left = static_cast<std::size_t>(end - p);
  const unsigned lead = p[0];
  const auto trail = [&](std::size_t i) { return (p[i] & 0xC0) == 0x80; };
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) {
    if (left < 2 || !trail(1)) return 0;
    code = ((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    return 2;
  }
  if (lead < 0xF0) {
    if (left < 3 || !trail(1) || !trail(2)) return 0;
    code = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF) || code >= 0xFFFE) return 0;
    return 3;
  }
  if (lead < 0xF5) {
    if (left < 4 || !trail(1) || !trail(2) || !trail(3)) return 0;
    code = ((lead & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    if (code < 0x10000 || code > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

inline const Byte* SkipSpace(const Byte* p, const Byte* end) {
  while (p != end && Is(*p, kSpace)) ++p;
  return p;
}

inline bool IsAsciiLetter(Byte b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// The XML declaration's pseudo-attributes, read as expat reads them.
struct PseudoAttribute {
  bool found = false;
  std::string_view name;
  std::string_view value;
};

std::string_view View(const Byte* begin, const Byte* end) {
  return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

// Reads white space, a name, '=' and a quoted value of letters, digits, '.', '-' and '_' from
// `p`; `found` stays false when only white space is left before `end`.
bool ReadPseudoAttribute(const Byte*& p, const Byte* end, PseudoAttribute& attribute) {
  attribute.found = false;
  if (p == end) return true;
  if (!Is(*p, kSpace)) return false;
  p = SkipSpace(p, end);
  if (p == end) return true;
  const Byte* const name = p;
  const Byte* name_end = nullptr;
  for (;;) {
    if (p == end || *p >= 0x80) return false;
    if (*p == '=') {
      name_end = p;
      break;
    }
    if (Is(*p, kSpace)) {
      name_end = p;
      p = SkipSpace(p, end);
      if (p == end || *p != '=') return false;
      break;
    }
    ++p;
  }
  if (name_end == name) return false;
  p = SkipSpace(p + 1, end);
  if (p == end || (*p != '"' && *p != '\'')) return false;
  const Byte quote = *p++;
  const Byte* const value = p;
  for (;; ++p) {
    if (p == end) return false;
    if (*p == quote) break;
    const bool allowed =
        IsAsciiLetter(*p) || (*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '_';
    if (!allowed) return false;
  }
  attribute = {true, View(name, name_end), View(value, p)};
  ++p;
  return true;
}

// The XML declaration between "<?xml" and "?>": version, then optionally encoding and
// standalone, in that order. expat takes any version and, reading the text as UTF-8, any
// encoding name that starts with a letter.
bool IsXmlDeclaration(const Byte* p, const Byte* end) {
  PseudoAttribute attribute;
  if (!ReadPseudoAttribute(p, end, attribute) || !attribute.found || attribute.name != "version") {
    return false;
  }
  if (!ReadPseudoAttribute(p, end, attribute)) return false;
  if (!attribute.found) return true;
  if (attribute.name == "encoding") {
    if (attribute.value.empty() || !IsAsciiLetter(static_cast<Byte>(attribute.value[0]))) {
      return false;
    }
    if (!ReadPseudoAttribute(p, end, attribute)) return false;
    if (!attribute.found) return true;
  }
  if (attribute.name != "standalone" || (attribute.value != "yes" && attribute.value != "no")) {
    return false;
  }
  return SkipSpace(p, end) == end;
}

// Reads a document in one pass. Each step takes the position it starts at and returns the one
// after what it read, or null when the document is not well-formed there (failed_at_ says where).
class Checker {
 public:
  explicit Checker(std::string_view text)
      : begin_(reinterpret_cast<const Byte*>(text.data())), end_(begin_ + text.size()) {}

  bool Document();
  std::size_t FailedAt() const { return static_cast<std::size_t>(failed_at_ - begin_); }

 private:
  struct Span {
    const Byte* data;
    std::size_t size;
  };

  // Skips the bytes of class `k` from `p`. Up to the last '<' of the text, which is in no class,
  // the loop needs no test for the end.
  template <std::uint8_t k>
  const Byte* Skip(const Byte* p) const {
    static_assert((kClasses['<'] & k) == 0);
    if (p <= guard_) {
      for (;; p += 4) {
        if (!Is(p[0], k)) return p;
        if (!Is(p[1], k)) return p + 1;
        if (!Is(p[2], k)) return p + 2;
        if (!Is(p[3], k)) return p + 3;
      }
    }
    while (p != end_ && Is(*p, k)) ++p;
    return p;
  }
  const Byte* Fail(const Byte* at) {
    failed_at_ = at;
    return nullptr;
  }
  bool Has(const Byte* p, std::size_t n) const { return static_cast<std::size_t>(end_ - p) >= n; }
  bool StartsWith(const Byte* p, std::string_view s) const {
    return Has(p, s.size()) && std::memcmp(p, s.data(), s.size()) == 0;
  }
  const Byte* Name(const Byte* p);
  const Byte* Element(const Byte* p);
  const Byte* StartTag(const Byte* p);
  const Byte* EndTag(const Byte* p);
  bool UniqueAttributes(std::size_t count);
  const Byte* AttributeValue(const Byte* p);
  const Byte* CharacterData(const Byte* p);
  const Byte* Reference(const Byte* p);
  const Byte* CharacterReference(const Byte* p);
  const Byte* SkipCharsTo(const Byte* p, Byte stop);
  const Byte* Comment(const Byte* p);
  const Byte* CdataSection(const Byte* p);
  const Byte* ProcessingInstruction(const Byte* p, bool at_start);
  const Byte* DocumentType(const Byte* p);

  const Byte* const begin_;
  const Byte* const end_;
  const Byte* failed_at_ = nullptr;
  const Byte* guard_ = nullptr;  // the last '<'
  std::vector<Span> open_;       // names of the open elements
  static constexpr std::size_t kFewAttributes = 16;
  Span few_[kFewAttributes];      // names of the first attributes of the start tag being read
  std::vector<Span> attributes_;  // all of them when there are more
};

// Whether the names at `a` and `b` are the same; `end` ends the text both are in.
inline bool SameName(const Byte* a, const Byte* b, std::size_t size, const Byte* end) {
  if constexpr (std::endian::native == std::endian::little) {
    // Names of up to 16 bytes compare as two words, without a loop, where the text lets.
    if (size <= 16 && end - a >= 16 && end - b >= 16) {
      std::uint64_t words[4];
      std::memcpy(&words[0], a, 16);
      std::memcpy(&words[2], b, 16);
      const auto low_bytes = [](std::size_t n) {
        return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
      };
      const std::uint64_t differ = ((words[0] ^ words[2]) & low_bytes(size)) |
                                   ((words[1] ^ words[3]) & low_bytes(size < 8 ? 0 : size - 8));
      return differ == 0;
    }
  }
  return std::memcmp(a, b, size) == 0;
}

bool Checker::Document() {
  failed_at_ = begin_;
  const Byte* last = end_;
  while (last != begin_ && last[-1] != '<') --last;
  if (last == begin_) return false;  // no element
  guard_ = last - 1;
  const Byte* p = begin_;
  if (StartsWith(p, "\xEF\xBB\xBF")) p += 3;
  const Byte* const start = p;
  bool had_doctype = false;
  for (;;) {  // the prolog
    p = Skip<kSpace>(p);
    if (!Has(p, 2) || *p != '<') return Fail(p);
    if (p[1] == '?') {
      p = ProcessingInstruction(p, p == start);
    } else if (StartsWith(p, "<!--")) {
      p = Comment(p);
    } else if (p[1] == '!') {
      p = !had_doctype && StartsWith(p, "<!DOCTYPE") ? DocumentType(p) : Fail(p);
      had_doctype = true;
    } else {
      break;
    }
    if (p == nullptr) return false;
  }
  if ((p = Element(p)) == nullptr) return false;
  for (;;) {  // after the root only comments, processing instructions and white space
    p = Skip<kSpace>(p);
    if (p == end_) return true;
    if (!Has(p, 2) || *p != '<') return Fail(p);
    if (p[1] == '?') {
      p = ProcessingInstruction(p, false);
    } else {
      p = StartsWith(p, "<!--") ? Comment(p) : Fail(p);
    }
    if (p == nullptr) return false;
  }
}

// The end of the Name at `p`. A character beyond ASCII that is no name character may not touch a
// name anywhere.
TARN_ALWAYS_INLINE const Byte* Checker::Name(const Byte* p) {
  char32_t code = 0;
  if (p == end_) return Fail(p);
  if (Is(*p, kNameStart)) {
    ++p;
  } else {
    const std::size_t length = *p >= 0x80 ? CharAt(p, end_, code) : 0;
    if (length == 0 || !IsNameStartCode(code)) return Fail(p);
    p += length;
  }
  for (;;) {
    p = Skip<kNameChar>(p);
    if (p == end_ || *p < 0x80) return p;
    const std::size_t length = CharAt(p, end_, code);
    if (length == 0 || !IsNameCode(code)) return Fail(p);
    p += length;
  }
}

// The root element and all it holds, from its '<'.
const Byte* Checker::Element(const Byte* p) {
  open_.clear();
  if ((p = StartTag(p)) == nullptr) return nullptr;
  while (!open_.empty()) {
    if ((p = CharacterData(p)) == nullptr) return nullptr;
    if (p == end_) return Fail(p);
    if (*p == '&') {
      p = Reference(p);
    } else if (!Has(p, 2)) {
      return Fail(p);
    } else if (p[1] == '/') {
      p = EndTag(p);
    } else if (p[1] == '?') {
      p = ProcessingInstruction(p, false);
    } else if (p[1] == '!') {
      p = StartsWith(p, "<!--")        ? Comment(p)
          : StartsWith(p, "<![CDATA[") ? CdataSection(p)
                                       : Fail(p);
    } else {
      p = StartTag(p);
    }
    if (p == nullptr) return nullptr;
  }
  return p;
}

const Byte* Checker::StartTag(const Byte* p) {
  const Byte* const name = p + 1;
  if ((p = Name(name)) == nullptr) return nullptr;
  const Span tag{name, static_cast<std::size_t>(p - name)};
  // The attributes' names, kept on the stack while they are few. One bit of a hash per name
  // tells which may be the same and need comparing.
  std::size_t count = 0;
  std::uint64_t hashes = 0;
  bool meet = false;
  for (;;) {
    const Byte* const before = p;
    p = Skip<kSpace>(p);
    if (p == end_) return Fail(p);
    if (*p == '>') {
      open_.push_back(tag);
      ++p;
      break;
    }
    if (*p == '/') {
      if (!Has(p, 2) || p[1] != '>') return Fail(p);
      p += 2;
      break;
    }
    if (p == before) return Fail(p);  // attributes are set apart by white space
    const Byte* const attribute = p;
    if ((p = Name(p)) == nullptr) return nullptr;
    const auto size = static_cast<std::size_t>(p - attribute);
    if (count < kFewAttributes) {
      few_[count] = {attribute, size};
    } else {
      if (count == kFewAttributes) attributes_.assign(few_, few_ + kFewAttributes);
      attributes_.push_back({attribute, size});
    }
    ++count;
    const std::uint64_t bit = std::uint64_t{1} << ((size * 7 + attribute[0] * 3u + p[-1]) & 63);
    meet |= (hashes & bit) != 0;
    hashes |= bit;
    if (p == end_ || *p != '=') {
      p = Skip<kSpace>(p);
      if (p == end_ || *p != '=') return Fail(p);
    }
    ++p;
    if (p == end_ || (*p != '"' && *p != '\'')) {
      p = Skip<kSpace>(p);
      if (p == end_ || (*p != '"' && *p != '\'')) return Fail(p);
    }
    if ((p = AttributeValue(p)) == nullptr) return nullptr;
  }
  if (meet && !UniqueAttributes(count)) return Fail(name);
  return p;
}

bool Checker::UniqueAttributes(std::size_t count) {
  const auto same = [&](const Span& a, const Span& b) {
    return a.size == b.size && SameName(a.data, b.data, a.size, end_);
  };
  if (count <= kFewAttributes) {
    for (std::size_t i = 1; i < count; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (same(few_[i], few_[j])) return false;
      }
    }
    return true;
  }
  // Sorted, many attributes take O(n log n) however hostile the tag.
  std::sort(attributes_.begin(), attributes_.end(), [](const Span& a, const Span& b) {
    return View(a.data, a.data + a.size) < View(b.data, b.data + b.size);
  });
  return std::adjacent_find(attributes_.begin(), attributes_.end(), same) == attributes_.end();
}

// An end tag, from "</". Its name must be the open element's, which is a Name already: the bytes
// compare equal and what follows ends a name.
const Byte* Checker::EndTag(const Byte* p) {
  const Byte* const name = p + 2;
  const Span& open = open_.back();
  if (!Has(name, open.size + 1) || !SameName(name, open.data, open.size, end_)) return Fail(name);
  p = name + open.size;
  if (*p != '>') {
    if (!Is(*p, kSpace)) return Fail(name);  // a longer name, or no name
    p = Skip<kSpace>(p);
    if (p == end_ || *p != '>') return Fail(p);
  }
  open_.pop_back();
  return p + 1;
}

// A quoted attribute value, from its opening quote.
TARN_ALWAYS_INLINE const Byte* Checker::AttributeValue(const Byte* p) {
  const Byte quote = *p++;
  for (;;) {
    p = Skip<kValue>(p);
    if (p == end_) return Fail(p);
    const Byte b = *p;
    if (b == quote) return p + 1;
    if (b == '"' || b == '\'') {
      ++p;
    } else if (b == '&') {
      if ((p = Reference(p)) == nullptr) return nullptr;
    } else if (b >= 0x80) {
      char32_t code = 0;
      const std::size_t length = CharAt(p, end_, code);
      if (length == 0) return Fail(p);
      p += length;
    } else {
      return Fail(p);  // '<' or a control character
    }
  }
}

// Character data up to the next markup or reference, or the end.
const Byte* Checker::CharacterData(const Byte* p) {
  for (;;) {
    p = Skip<kText>(p);
    if (p == end_ || *p == '<' || *p == '&') return p;
    if (*p == ']') {
      if (Has(p, 3) && p[1] == ']' && p[2] == '>') return Fail(p);
      ++p;
    } else if (*p >= 0x80) {
      char32_t code = 0;
      const std::size_t length = CharAt(p, end_, code);
      if (length == 0) return Fail(p);
      p += length;
    } else {
      return Fail(p);  // a control character
    }
  }
}

// An entity or character reference, from its '&'. Without entity declarations only the five
// predefined entities exist.
const Byte* Checker::Reference(const Byte* p) {
  if (Has(p, 2) && p[1] == '#') return CharacterReference(p);
  for (const std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
    if (StartsWith(p, entity)) return p + entity.size();
  }
  return Fail(p);
}

const Byte* Checker::CharacterReference(const Byte* p) {
  const Byte* const reference = p;
  p += 2;
  const bool hex = p != end_ && *p == 'x';
  if (hex) ++p;
  const Byte* const digits = p;
  std::uint32_t value = 0;
  for (; p != end_; ++p) {
    std::uint32_t digit = 0;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (hex && (*p | 0x20) >= 'a' && (*p | 0x20) <= 'f') {
      digit = (*p | 0x20) - 'a' + 10;
    } else {
      break;
    }
    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
  }
  if (p == digits || p == end_ || *p != ';') return Fail(p);
  const bool is_char = value == 0x9 || value == 0xA || value == 0xD ||
                       (value >= 0x20 && value <= 0xD7FF) || (value >= 0xE000 && value <= 0xFFFD) ||
                       (value >= 0x10000 && value <= 0x10FFFF);
  return is_char ? p + 1 : Fail(reference);
}

// Skips Chars up to the first `stop` byte or the end; null at a byte that is no Char.
const Byte* Checker::SkipCharsTo(const Byte* p, Byte stop) {
  for (;;) {
    while (p != end_ && Is(*p, kChar) && *p != stop) ++p;
    if (p == end_ || *p == stop) return p;
    char32_t code = 0;
    const std::size_t length = *p >= 0x80 ? CharAt(p, end_, code) : 0;
    if (length == 0) return Fail(p);
    p += length;
  }
}

// A comment, from "<!--": no "--" inside, and so none just before the closing "-->".
const Byte* Checker::Comment(const Byte* p) {
  p += 4;
  for (;;) {
    if ((p = SkipCharsTo(p, '-')) == nullptr) return nullptr;
    if (!Has(p, 2)) return Fail(p);
    if (p[1] == '-') return Has(p, 3) && p[2] == '>' ? p + 3 : Fail(p);
    ++p;
  }
}

const Byte* Checker::CdataSection(const Byte* p) {
  p += 9;
  for (;;) {
    if ((p = SkipCharsTo(p, ']')) == nullptr) return nullptr;
    if (p == end_) return Fail(p);
    if (Has(p, 3) && p[1] == ']' && p[2] == '>') return p + 3;
    ++p;
  }
}

// A processing instruction, from "<?". A target of "xml" in any letter case is no processing
// instruction: in lower case it is the XML declaration, which only the very start may hold.
const Byte* Checker::ProcessingInstruction(const Byte* p, bool at_start) {
  const Byte* const begin = p;
  const Byte* const target = p + 2;
  if ((p = Name(target)) == nullptr) return nullptr;
  const bool xml = p - target == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                   (target[2] | 0x20) == 'l';
  if (xml && (!at_start || std::memcmp(target, "xml", 3) != 0)) return Fail(begin);
  const Byte* const data = p;
  if (p == end_) return Fail(p);
  if (Is(*p, kSpace)) {
    for (++p;; ++p) {
      if ((p = SkipCharsTo(p, '?')) == nullptr) return nullptr;
      if (!Has(p, 2)) return Fail(p);
      if (p[1] == '>') break;
    }
  } else if (*p != '?' || !Has(p, 2) || p[1] != '>') {
    return Fail(p);
  }
  if (xml && !IsXmlDeclaration(data, p)) return Fail(begin);
  return p + 2;
}

// "<!DOCTYPE", white space, the root's name, optional white space and '>': all that a document
// type declaration may be here.
const Byte* Checker::DocumentType(const Byte* p) {
  p += 9;
  if (p == end_ || !Is(*p, kSpace)) return Fail(p);
  if ((p = Name(Skip<kSpace>(p))) == nullptr) return nullptr;
  p = Skip<kSpace>(p);
  return p != end_ && *p == '>' ? p + 1 : Fail(p);
}

struct ExpatRun {
  XML_Parser parser = nullptr;
  std::size_t skipped = 0;  // bytes fed before the text
  std::string_view text;
  bool doctype_refused = false;
  std::size_t doctype_offset = 0;
};

std::size_t TextOffset(const ExpatRun& run) {
  const auto index =
      static_cast<std::size_t>(std::max<XML_Index>(XML_GetCurrentByteIndex(run.parser), 0));
  return std::min(index - std::min(index, run.skipped), run.text.size());
}

// A document type declaration may name the root element and nothing more: entity declarations
// can make a small file expand without bound, and pugixml would honour neither them nor an
// external DTD nor attribute defaults.
void XMLCALL OnDoctype(void* data, const XML_Char* /*name*/, const XML_Char* system_id,
                       const XML_Char* public_id, int has_internal_subset) {
  auto& run = *static_cast<ExpatRun*>(data);
  if (system_id == nullptr && public_id == nullptr && has_internal_subset == 0) return;
  const std::size_t here = TextOffset(run);
  const std::size_t at = run.text.substr(0, here + 1).rfind("<!DOCTYPE");
  run.doctype_refused = true;
  run.doctype_offset = at == std::string_view::npos ? here : at;
  XML_StopParser(run.parser, XML_FALSE);
}

}  // namespace

bool IsWellFormedXml(std::string_view text, std::size_t* stopped_at) {
  Checker checker(text);
  if (checker.Document()) return true;
  if (stopped_at != nullptr) *stopped_at = checker.FailedAt();
  return false;
}

ExpatVerdict CheckWithExpat(std::string_view text) {
  ExpatVerdict verdict;
  const std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
      XML_ParserCreate("UTF-8"), XML_ParserFree);
  if (!parser) {
    verdict.error = XML_ERROR_NO_MEMORY;
    return verdict;
  }
  ExpatRun run{parser.get(), 0, text};
  XML_SetUserData(parser.get(), &run);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);
  // expat would take a start of 0xFE 0xFF, 0xFF 0xFE or a zero byte for UTF-16 in spite of the
  // encoding it is given; a byte order mark first keeps it to UTF-8.
  static constexpr std::string_view kByteOrderMark("\xEF\xBB\xBF");
  XML_Status status = XML_STATUS_OK;
  if (!text.starts_with(kByteOrderMark)) {
    run.skipped = kByteOrderMark.size();
    status = XML_Parse(parser.get(), kByteOrderMark.data(), static_cast<int>(kByteOrderMark.size()),
                       XML_FALSE);
  }
  constexpr std::size_t kChunk = std::size_t{1} << 30;  // XML_Parse takes an int length
  std::size_t done = 0;
  while (status == XML_STATUS_OK) {
    const std::size_t length = std::min(kChunk, text.size() - done);
    const bool last = done + length == text.size();
    status = XML_Parse(parser.get(), text.data() + done, static_cast<int>(length), last);
    done += length;
    if (last) break;
  }
  if (status == XML_STATUS_OK) {
    verdict.accepted = true;
    return verdict;
  }
  if (run.doctype_refused) {
    verdict.doctype_refused = true;
    verdict.offset = run.doctype_offset;
    return verdict;
  }
  verdict.error = XML_GetErrorCode(parser.get());
  verdict.offset = TextOffset(run);
  return verdict;
}

}  // namespace tarn
